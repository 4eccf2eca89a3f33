/*
 * Checks the resources and small helpers that start-up depends on: readStyleSheet on embedded and
 * temporary files, every image the style sheets name, the embedded qt.conf, and the window title
 * text from AppInfo. The data function reads each sheet once to collect image paths, and the test
 * then opens and parses one image per row.
 */
#include "app/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtTest>

// The resources are compiled into every executable; these are the ones start-up
// and the main window rely on.
class TestAppResources : public QObject
{
    Q_OBJECT

private slots:
    void applicationStyleSheetOpensAndDrawsTheStates()
    {
        bool ok = false;
        // readStyleSheet reports success through ok rather than through an empty result.
        const QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/stylesheet.qss"), &ok);
        QVERIFY(ok);
        // The measure and hide buttons are styled through a dynamic state property, so a selector
        // for each state must be present.
        QVERIFY(sheet.contains(QStringLiteral("QToolButton#toolButtonMeasure[state=\"start\"]")));
        QVERIFY(sheet.contains(QStringLiteral("QToolButton#toolButtonMeasure[state=\"stop\"]")));
        QVERIFY(sheet.contains(QStringLiteral("QToolButton#MainHideBtn[state=\"false\"]")));
        // Qt accepts the sheet as a whole (a parse error leaves the style unchanged).
        qApp->setStyleSheet(sheet);
        QCOMPARE(qApp->styleSheet(), sheet);
        // Reset so that later tests run without the program's sheet.
        qApp->setStyleSheet(QString());
    }

    // Every image a style sheet of the program names exists and is a valid SVG.
    void everyReferencedImageExists_data()
    {
        QTest::addColumn<QString>("image");
        QSet<QString> seen;
        const QStringList sheets{"stylesheet.qss", "treeview_default.qss", "toolbutton_default.qss",
                                 "stackedwidget_default.qss", "checkbox_default.qss"};
        // Captures the resource path inside url(...), for example :/images/a.svg from
        // url(:/images/a.svg).
        const QRegularExpression url(QStringLiteral("url\\((:/images/[^)]+)\\)"));
        for (const QString &name : sheets) {
            bool ok = false;
            const QString text = readStyleSheet(QStringLiteral(":/stylesheet/") + name, &ok);
            QVERIFY2(ok, qPrintable(name));
            auto it = url.globalMatch(text);
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                // seen keeps one row per path when several sheets name the same image; the row
                // name is the path itself.
                if (!seen.contains(path)) {
                    seen.insert(path);
                    QTest::newRow(qPrintable(path)) << path;
                }
            }
        }
        // Further icons are added to the rows unless a sheet already named them.
        for (const char *icon : {":/images/application_spectrum.svg", ":/images/application_time_series.svg",
                                 ":/images/application_eqe.svg", ":/images/application_led_life_test.svg",
                                 ":/images/experiment_new.svg", ":/images/experiment_open.svg",
                                 ":/images/info.svg", ":/images/calculation.svg",
                                 ":/images/pure_mode.svg", ":/images/normal_mode.svg",
                                 ":/images/book_mode.svg"}) {
            if (!seen.contains(QLatin1String(icon)))
                QTest::newRow(icon) << QString::fromLatin1(icon);
        }
    }
    void everyReferencedImageExists()
    {
        QFETCH(QString, image);
        QVERIFY2(QFile::exists(image), qPrintable(image));
        // isValid fails for a file that exists but does not parse as SVG.
        QSvgRenderer renderer(image);
        QVERIFY(renderer.isValid());
    }

    void readStopsAtTheFirstNul()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        // 30 bytes: the 22-character rule, a NUL, then 7 bytes of garbage; only the part before
        // the NUL may come back.
        f.write(QByteArray("QLabel { color: red; }\0garbage", 30));
        f.close();
        bool ok = false;
        QCOMPARE(readStyleSheet(f.fileName(), &ok), QStringLiteral("QLabel { color: red; }"));
        QVERIFY(ok);
        // A missing file must clear ok.
        readStyleSheet(f.fileName() + QStringLiteral(".missing"), &ok);
        QVERIFY(!ok);
    }

    void qtConfIsWhereQtLooks()
    {
        // Qt looks for its built-in qt.conf at this resource path, so the file must sit exactly
        // there; the comparison is byte for byte, CRLF line ends included.
        QFile f(QStringLiteral(":/qt/etc/qt.conf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Platforms]\r\nWindowsArguments = dpiawareness = 1\r\n"));
    }

    void windowTitle()
    {
        QCOMPARE(AppInfo::windowTitle(), QStringLiteral("Tavimor(定制) 1.7.1"));
        // The suffix carries its own leading hyphen and is appended directly to the title.
        QCOMPARE(AppInfo::windowTitle() + AppInfo::noDeviceSuffix(),
                 QStringLiteral("Tavimor(定制) 1.7.1-无设备"));
    }
};

QTEST_MAIN(TestAppResources)
#include "tst_appresources.moc"
