/*
 * Tests for the external-devices page of the main window, built through MainWindowFixture. A
 * message handler installed for the whole test case records debug output so a test can count log
 * lines. Each test gets a fresh fixture and checks a different part: where the SMU and probe
 * panels are placed, what happens when a panel is absent, how panel warnings are labelled, and how
 * many connections carry SMU readings.
 */
#include "eqe/spectrumeqeform.h"
#include "instruments/externaldevicesform.h"
#include "instruments/probedeviceform.h"
#include "instruments/smudeviceform.h"
#include "lifetest/ledlifetestform.h"
#include "mainwindowfixture.h"

#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QStackedWidget>

namespace {
// Holds the text of every debug message sent while capture is installed;
// readingReachesEachPageOnce clears it and counts the lines with a given prefix.
QStringList debugLines;
QtMessageHandler previousHandler = nullptr;
// Records debug-level messages, then passes every message on to the handler it replaced, so the
// normal output still appears.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
    if (previousHandler)
        previousHandler(type, context, msg);
}
} // namespace

class TestExternalDevicesPage : public QObject
{
    Q_OBJECT
private slots:
    // Installed once for the whole test case, with the handler it replaces kept so cleanupTestCase
    // can put it back.
    void initTestCase() { previousHandler = qInstallMessageHandler(capture); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void pageHoldsBothPanelsInFixedColumns()
    {
        MainWindowFixture f;
        QCOMPARE(f.window->findChildren<SMUDeviceForm *>().size(), 0); // no Qt parent yet
        auto *stack = f.window->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetApp"));
        const int pages = stack->count();
        f.button("toolButtonExternalDevices")->click();
        ExternalDevicesForm *page = f.window->externalDevicesPage();
        QVERIFY(page);
        f.button("toolButtonSpectrum")->click();
        f.button("toolButtonExternalDevices")->click();
        QCOMPARE(stack->count(), pages + 1);
        QCOMPARE(f.window->externalDevicesPage(), page);
        QCOMPARE(f.window->currentPage(), static_cast<QWidget *>(page));

        auto *smuFrame = page->findChild<QFrame *>(QStringLiteral("frameSMUDevice"));
        auto *probeFrame = page->findChild<QFrame *>(QStringLiteral("frameProbeDevice"));
        QCOMPARE(f.window->smuDeviceForm()->parentWidget(), static_cast<QWidget *>(smuFrame));
        QCOMPARE(f.window->probeDeviceForm()->parentWidget(), static_cast<QWidget *>(probeFrame));
        for (QFrame *frame : {smuFrame, probeFrame}) {
            QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
            QCOMPARE(frame->frameShadow(), QFrame::Raised);
            QCOMPARE(frame->layout()->count(), 2); // the panel and a stretch below it
            QCOMPARE(frame->layout()->contentsMargins(), QMargins());
        }
        // The window is wide enough that each frame has room to spare, yet both stay at a fixed
        // 300 px, sit left to right, and end before x = 700.
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
        QCOMPARE(smuFrame->width(), 300);
        QCOMPARE(probeFrame->width(), 300);
        QVERIFY(smuFrame->x() < probeFrame->x());
        QVERIFY(probeFrame->geometry().right() < 700);
    }

    void unsetPanelsLeaveTheirFramesEmpty()
    {
        MainWindowFixture f;
        // After the window handles an accepted close event it no longer holds a probe panel, as
        // the next line checks. A page built now has nothing to embed in that frame.
        QCloseEvent accepted;
        QCoreApplication::sendEvent(f.window.get(), &accepted);
        QVERIFY(!f.window->probeDeviceForm());
        ExternalDevicesForm page(f.window.get(), QStringLiteral("外部设备"));
        page.embedDeviceForms();
        auto *probeFrame = page.findChild<QFrame *>(QStringLiteral("frameProbeDevice"));
        // With no panel, the frame gets no layout and no width limit, unlike the 300 px frames in
        // the previous test.
        QVERIFY(!probeFrame->layout());
        QCOMPARE(probeFrame->maximumWidth(), QWIDGETSIZE_MAX);
        QCOMPARE(page.size(), QSize(789, 472));
    }

    void panelWarningsReachTheLogUnderTheirSource()
    {
        MainWindowFixture f;
        // Cleared so index 0 below is the first box raised by this test.
        f.boxes.clear();
        // With the port list empty, clicking open finds no device. The warning is logged under the
        // panel's source label and is shown in a box with that label in brackets before the text.
        f.window->smuDeviceForm()->findChild<QComboBox *>(QStringLiteral("comboBoxSerialPorts"))->clear();
        f.window->smuDeviceForm()->findChild<QToolButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
        QCOMPARE(f.logLines(QStringLiteral("源表")).value(0), QStringLiteral("未发现设备"));
        QCOMPARE(f.boxes.value(0).text, QStringLiteral("[源表]\n未发现设备"));
        f.window->probeDeviceForm()->findChild<QComboBox *>(QStringLiteral("comboBoxProbeSerialPorts"))->clear();
        f.window->probeDeviceForm()->findChild<QToolButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
        QCOMPARE(f.logLines(QStringLiteral("探针台")).value(0), QStringLiteral("未发现串口设备"));
    }

    void readingReachesEachPageOnce()
    {
        MainWindowFixture f;
        f.button("toolButtonExternalDevices")->click();
        // Cleared after the page switch so that only the lines caused by this one reading are
        // counted.
        debugLines.clear();
        emit f.window->smuDeviceForm()->retVoltageAndCurrent(1.5, 2e-3);
        QCOMPARE(f.window->lifeTestPage()->voltageReading(), 1.5);
        int lifeTestLines = 0;
        for (const QString &l : debugLines)
            lifeTestLines += l.startsWith(QStringLiteral("寿命测试--->")) ? 1 : 0;
        QCOMPARE(lifeTestLines, 1);
        // Exactly one connection to the EQE page: the first disconnect finds it, the second none.
        const char *signal = SIGNAL(retVoltageAndCurrent(double, double));
        const char *slot = SLOT(onRetVoltageAndCurrent(double, double));
        QVERIFY(QObject::disconnect(f.window->smuDeviceForm(), signal, f.window->eqePage(), slot));
        QVERIFY(!QObject::disconnect(f.window->smuDeviceForm(), signal, f.window->eqePage(), slot));
        // The same check for the life-test page.
        QVERIFY(QObject::disconnect(f.window->smuDeviceForm(), signal, f.window->lifeTestPage(), slot));
        QVERIFY(!QObject::disconnect(f.window->smuDeviceForm(), signal, f.window->lifeTestPage(), slot));
    }
};

QTEST_MAIN(TestExternalDevicesPage)
#include "tst_externaldevicespage.moc"
