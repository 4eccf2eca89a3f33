/*
 * Runs the panel and a serial worker against a real Modbus unit process over a linked
 * pseudo-terminal pair: refused addresses, coil switching seen on the lamps, a status read and an
 * exception reply, and an address nobody answers. initTestCase starts socat, waits for both link
 * paths to appear, then starts modbus_unit on one end with address 17 and waits for its ready
 * line; the tests open the other end. Debug output is captured in a global list so the worker's
 * diagnostics can be matched, and cleanupTestCase stops both processes and restores the handler.
 */
#include "instruments/indicatorlabel.h"
#include "instruments/probedeviceform.h"
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
QStringList debugLines;
QtMessageHandler previousHandler = nullptr;
// Records debug messages and passes every message on to the handler installed before, so output
// still reaches the console.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
    if (previousHandler)
        previousHandler(type, context, msg);
}
} // namespace

// The panel against Debian's libmodbus serving eight coils at unit 17, over a linked
// pseudo-terminal pair made with socat.
class TestProbeModbus : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QProcess socat;
    QProcess unit;
    QString unitEnd;
    QString panelEnd;

    // Drains the unit's standard output and returns one entry per frame line, skipping blank lines
    // and the ready line; each call sees only what arrived since the previous read.
    QStringList unitFrames()
    {
        QStringList frames;
        for (const QByteArray &line : unit.readAllStandardOutput().split('\n'))
            if (!line.isEmpty() && line != "ready")
                frames << QString::fromLatin1(line);
        return frames;
    }

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(capture);
        unitEnd = dir.filePath("unit");
        panelEnd = dir.filePath("panel");
        // raw,echo=0 makes both ends pass bytes unchanged and echo nothing back; the links are
        // created in the temporary directory after socat starts, hence the wait below.
        socat.start("socat", {"pty,raw,echo=0,link=" + unitEnd, "pty,raw,echo=0,link=" + panelEnd});
        QVERIFY(socat.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(unitEnd) && QFileInfo::exists(panelEnd), 5000);
        // The unit's ready line is read before any test, so the first frame cannot arrive before
        // the unit is listening.
        unit.start(QCoreApplication::applicationDirPath() + "/modbus_unit", {unitEnd, "17", "20"});
        QVERIFY(unit.waitForStarted(5000));
        QVERIFY2(unit.waitForReadyRead(5000), qPrintable(unit.readAllStandardError() + unit.errorString()));
        QVERIFY(unit.readAllStandardOutput().contains("ready"));
    }
    void cleanupTestCase()
    {
        unit.kill();
        unit.waitForFinished(2000);
        socat.terminate();
        if (!socat.waitForFinished(2000)) {
            socat.kill();
            socat.waitForFinished(2000);
        }
        // The handler is restored last, after both processes have ended.
        qInstallMessageHandler(previousHandler);
    }

    void refusedAddressesSendNothing()
    {
        ProbeDeviceForm panel;
        QSignalSpy log(&panel, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
        auto *ports = panel.findChild<QComboBox *>("comboBoxProbeSerialPorts");
        ports->addItem(panelEnd);
        ports->setCurrentText(panelEnd);
        // Each of the five bad addresses must log one bad-address line, and the unit's output
        // staying empty after 200 ms shows none of them reached the line.
        for (const char *bad : {"0", "256", "-2", "abc", ""}) {
            panel.findChild<QLineEdit *>("lineEditProbeDeviceID")->setText(bad);
            panel.findChild<QToolButton *>("toolButtonSerialOpen")->click();
        }
        QCOMPARE(log.size(), 5);
        for (const QList<QVariant> &a : log)
            QCOMPARE(a.at(2).toString(), ProbeDeviceForm::badAddressText());
        QTest::qWait(200);
        QCOMPARE(unitFrames(), QStringList());
    }

    void switchesAndShowsTheCoils()
    {
        ProbeDeviceForm panel;
        QSignalSpy log(&panel, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
        auto *ports = panel.findChild<QComboBox *>("comboBoxProbeSerialPorts");
        ports->addItem(panelEnd);
        ports->setCurrentText(panelEnd);
        panel.findChild<QLineEdit *>("lineEditProbeDeviceID")->setText("17");
        panel.findChild<QToolButton *>("toolButtonSerialOpen")->click();
        QCOMPARE(log.value(0).value(2).toString(), QStringLiteral("设备已连接"));
        auto lamps = [&] {
            int bits = 0;
            for (int i = 1; i <= 8; ++i)
                bits |= (panel.findChild<IndicatorLabel *>(QStringLiteral("labelProbe_%1").arg(i))->state() == 1) << (i - 1);
            return bits;
        };
        // The open switches everything off, so the lamps settle at 0 before any selection.
        QTRY_COMPARE(lamps(), 0);
        panel.setProbe("3");
        QTRY_COMPARE_WITH_TIMEOUT(lamps(), 0x04, 3000);
        panel.setProbe("全开");
        QTRY_COMPARE_WITH_TIMEOUT(lamps(), 0xFF, 3000);
        panel.setProbe("全关");
        QTRY_COMPARE_WITH_TIMEOUT(lamps(), 0x00, 3000);
        panel.setProbe("全开");
        QTRY_COMPARE_WITH_TIMEOUT(lamps(), 0xFF, 3000);

        log.clear();
        panel.findChild<QToolButton *>("toolButtonSerialClose")->click();
        // The lamps are read right after the click, so the close turns them off before it returns.
        QCOMPARE(lamps(), 0);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("串口已关闭"));

        // The coils are off: read them with a worker of our own; then a coil that does
        // not exist gets the unit's exception reply.
        SeariWrapper serial;
        QVERIFY(serial.open(panelEnd.toUtf8().constData(), 9600));
        // The panel has released panelEnd, so this worker can open the same end and talk to unit
        // 17 directly.
        ProbeSerialWorker worker(&serial, panelEnd);
        int status = -1;
        QVERIFY(worker.probeStatus(17, &status));
        QCOMPARE(status, 0);
        debugLines.clear();
        QVERIFY(!worker.setProbeEnable(17, 8, true));
        QVERIFY(debugLines.contains(QStringLiteral("地址或功能码错误,17-17-133")));
        // The wrapper closes the port so the panel's reopen below can take it again.
        serial.close(panelEnd.toUtf8().constData());

        log.clear();
        panel.findChild<QToolButton *>("toolButtonSerialOpen")->click();
        QCOMPARE(log.value(0).value(2).toString(), QStringLiteral("设备已连接"));
    }

    // Last: libmodbus takes a while to listen again after a frame for another unit.
    void nobodyAnswersAtAnotherAddress()
    {
        ProbeDeviceForm panel;
        QSignalSpy log(&panel, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
        auto *ports = panel.findChild<QComboBox *>("comboBoxProbeSerialPorts");
        ports->addItem(panelEnd);
        ports->setCurrentText(panelEnd);
        panel.findChild<QLineEdit *>("lineEditProbeDeviceID")->setText("18");
        panel.findChild<QToolButton *>("toolButtonSerialOpen")->click();
        QCOMPARE(log.value(0).value(2).toString(), QStringLiteral("未发现设备"));
        QVERIFY(!panel.station());
    }

};

QTEST_MAIN(TestProbeModbus)
#include "tst_probemodbus.moc"
