/*
 * Tests GlobalOptionsSettingsDialog by driving its widgets. UiSeam handlers replace the message
 * boxes and the folder picker, so each request is recorded in boxes instead of blocking the test.
 * init installs these handlers before each test and cleanup removes them afterwards. Data-driven
 * tests check each spin box's range and the signal sent when a user types a value. Other tests
 * cover turning auto-save on and off, the refusal when no folder is set, and page switching with
 * the tool buttons.
 */
#include "common/uiseam.h"
#include "mainwindow/globaloptionssettingsdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

class TestGlobalOptions : public QObject
{
    Q_OBJECT

private:
    // Every box or folder request seen by the handlers, stored as "title|text" or
    // "folder:caption|dir", in the order they happened.
    QStringList boxes;
    // What the fake folder picker returns. It is empty unless a test sets it first.
    QString chosenFolder;

    // Finds a child widget by object name. If it is missing, qFatal stops the whole run, so later
    // calls never use a null pointer.
    template<typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("missing widget %s", name);
        return c;
    }

    // Types a value the way a user does and presses Enter.
    static void typeInto(QSpinBox *spin, const QString &text)
    {
        spin->setFocus();
        // Select-all and Delete clear the old text, so the typed digits replace the value rather
        // than adding to it.
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

private slots:
    void init()
    {
        boxes.clear();
        chosenFolder.clear();
        // Every box is answered with Yes, so code that asks for confirmation always goes ahead.
        UiSeam::setBoxHandler([this](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            return QMessageBox::Yes;
        });
        UiSeam::setFileHandler([this](const UiSeam::FileRequest &r) {
            boxes << "folder:" + r.caption + "|" + r.dir;
            return chosenFolder;
        });
    }
    void cleanup()
    {
        // Passing nullptr removes the lambdas, which capture this, so nothing calls them after the
        // test object is gone.
        UiSeam::setBoxHandler(nullptr);
        UiSeam::setFileHandler(nullptr);
    }

    void spinBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("initial");
        // Rows list the object name, then minimum, maximum, step and the value in a newly built
        // dialog.
        QTest::newRow("wavelength decimals") << "spinBoxExportWavelengthDecimals" << 0 << 3 << 1 << 3;
        QTest::newRow("spectrum decimals") << "spinBoxExportMeasurementDecimals" << 0 << 3 << 1 << 3;
        QTest::newRow("auto-save period") << "spinBoxSaveSpectraPeriodicallyAutoSavePeriod" << 10 << 100000 << 1 << 1000;
        QTest::newRow("cycle interval") << "spinBoxCycleTime" << 10 << 9999 << 10 << 10;
        QTest::newRow("maximum count") << "spinBoxTargetCycleTime" << 0 << 9999999 << 1 << 0;
    }
    void spinBoxes()
    {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, initial);
        GlobalOptionsSettingsDialog dialog;
        auto *spin = dialog.findChild<QSpinBox *>(name);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->singleStep(), step);
        QCOMPARE(spin->value(), initial);
    }

    void editsAreSignalled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        // "sent" is the value the signal's first argument must carry after the typed text and
        // Enter. It is 1234 for typed 123456 on the 10..9999 box, and 3 for typed 7 on the 0..3
        // box.
        QTest::newRow("interval") << "spinBoxCycleTime" << QByteArray(SIGNAL(cycleSpanceTimeChanged(int))) << "250" << 250;
        QTest::newRow("interval beyond range") << "spinBoxCycleTime" << QByteArray(SIGNAL(cycleSpanceTimeChanged(int))) << "123456" << 1234;
        QTest::newRow("count") << "spinBoxTargetCycleTime" << QByteArray(SIGNAL(cycleStopTimeChanged(int))) << "2" << 2;
        QTest::newRow("wavelength decimals") << "spinBoxExportWavelengthDecimals"
                                             << QByteArray(SIGNAL(wavelengthNumberPrecisionChanged(int))) << "1" << 1;
        QTest::newRow("spectrum decimals") << "spinBoxExportMeasurementDecimals"
                                           << QByteArray(SIGNAL(spectrumNumberPrecisionChanged(int))) << "0" << 0;
        QTest::newRow("decimals beyond range") << "spinBoxExportMeasurementDecimals"
                                               << QByteArray(SIGNAL(spectrumNumberPrecisionChanged(int))) << "7" << 3;
    }
    void editsAreSignalled()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, signal);
        QFETCH(QString, typed);
        QFETCH(int, sent);
        GlobalOptionsSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *spin = dialog.findChild<QSpinBox *>(name);
        QVERIFY(spin);
        // Bring the spin box's page up so it can take the keys.
        auto *stack = child<QStackedWidget>(dialog, "stackedWidget");
        // Finds the page that contains the spin box and makes it current, since a widget on a
        // hidden page cannot take keyboard focus.
        for (int i = 0; i < stack->count(); ++i) {
            if (stack->widget(i)->isAncestorOf(spin))
                stack->setCurrentIndex(i);
        }
        QSignalSpy spy(&dialog, signal.constData());
        typeInto(spin, typed);
        // At least one emission is enough, since typing can emit more than once; the last one
        // carries the final value.
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).toInt(), sent);
    }

    void intervalArrowsStepByTen()
    {
        GlobalOptionsSettingsDialog dialog;
        auto *spin = child<QSpinBox>(dialog, "spinBoxCycleTime");
        // The step is 10, so 10 + 1 step = 20. Then 20 − 5 steps = −30, which is clamped to the
        // minimum of 10. Finally 9995 + 10 = 10005, clamped to the maximum of 9999.
        spin->stepBy(1);
        QCOMPARE(spin->value(), 20);
        spin->stepBy(-5);
        QCOMPARE(spin->value(), 10);
        spin->setValue(9995);
        spin->stepBy(1);
        QCOMPARE(spin->value(), 9999);
    }

    void autoSaveSendsCheckPeriodAndFolder()
    {
        GlobalOptionsSettingsDialog dialog;
        QSignalSpy spy(&dialog, &GlobalOptionsSettingsDialog::autoSaveSpectraPeriodicallyChanged);
        // Setting the path emits nothing; only a click on the checkbox does.
        dialog.setSavePath("/lab/Run/data/");
        QCOMPARE(spy.count(), 0);

        auto *check = child<QCheckBox>(dialog, "checkBoxSaveSpectraPeriodicallyAutoSave");
        // Turning the checkbox on sends checked = true, the default period of 1000, and the path
        // that was set.
        check->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(0).at(1).toInt(), 1000);
        QCOMPARE(spy.at(0).at(2).toString(), QString("/lab/Run/data/"));

        // Later edits of period and folder wait for the next click.
        child<QSpinBox>(dialog, "spinBoxSaveSpectraPeriodicallyAutoSavePeriod")->setValue(500);
        chosenFolder = "/lab/elsewhere";
        child<QToolButton>(dialog, "toolButtonSaveSpectraPeriodicallyBrowsePath")->click();
        // The browse button opens the picker at the current path, then writes the returned folder
        // into the line edit without emitting.
        QCOMPARE(boxes, QStringList{"folder:选择文件夹|/lab/Run/data/"});
        QCOMPARE(child<QLineEdit>(dialog, "lineEditSaveSpectraPeriodicallySavePath")->text(),
                 QString("/lab/elsewhere"));
        QCOMPARE(spy.count(), 1);

        // Turning it off sends false with the values read at click time: period 500 and the newly
        // chosen folder.
        check->click();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(1).toInt(), 500);
        QCOMPARE(spy.at(1).at(2).toString(), QString("/lab/elsewhere"));
    }

    void autoSaveRefusedWithoutFolder()
    {
        GlobalOptionsSettingsDialog dialog;
        QSignalSpy spy(&dialog, &GlobalOptionsSettingsDialog::autoSaveSpectraPeriodicallyChanged);
        // With an empty path, the click is refused. No signal is sent, the checkbox goes back to
        // unchecked, and one warning box is raised.
        dialog.setSavePath(QString());
        auto *check = child<QCheckBox>(dialog, "checkBoxSaveSpectraPeriodicallyAutoSave");
        check->click();
        QCOMPARE(spy.count(), 0);
        QVERIFY(!check->isChecked());
        QCOMPARE(boxes, QStringList{"警告|请先选择保存文件夹"});
    }

    void pagesAndButtons()
    {
        GlobalOptionsSettingsDialog dialog;
        auto *stack = child<QStackedWidget>(dialog, "stackedWidget");
        // A new dialog opens on page 1, the export page. The save and system buttons are hidden.
        QCOMPARE(stack->currentIndex(), 1);
        QVERIFY(child<QToolButton>(dialog, "toolButtonGlobalSave")->isHidden());
        QVERIFY(child<QToolButton>(dialog, "toolButtonGlobalSystem")->isHidden());
        QVERIFY(!child<QToolButton>(dialog, "toolButtonGlobalExport")->isHidden());
        QCOMPARE(dialog.size(), QSize(784, 345));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Each button's page index in the stack. After a click, that button stays both down and
        // checked.
        const struct
        {
            const char *button;
            int page;
        } pages[] = {{"toolButtonSaveSpectraPeriodically", 2}, {"toolButtonGlobalMeasure", 3},
                     {"toolButtonGlobalExport", 1}};
        for (const auto &p : pages) {
            auto *b = child<QToolButton>(dialog, p.button);
            b->click();
            QCOMPARE(stack->currentIndex(), p.page);
            QVERIFY(b->isDown());
            QVERIFY(b->isChecked());
        }
        // Once the export button is clicked, the measure button is no longer down.
        QVERIFY(!child<QToolButton>(dialog, "toolButtonGlobalMeasure")->isDown());

        // Close only hides; the next opening starts on the export page, values kept.
        child<QToolButton>(dialog, "toolButtonGlobalMeasure")->click();
        child<QSpinBox>(dialog, "spinBoxCycleTime")->setValue(300);
        child<QToolButton>(dialog, "toolButtonClose")->click();
        QVERIFY(!dialog.isVisible());
        // Close hides the dialog with an Accepted result, but keeps the widgets and their values.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        dialog.show();
        QCOMPARE(stack->currentIndex(), 1);
        QVERIFY(child<QToolButton>(dialog, "toolButtonGlobalExport")->isDown());
        QVERIFY(!child<QToolButton>(dialog, "toolButtonGlobalMeasure")->isDown());
        QCOMPARE(child<QSpinBox>(dialog, "spinBoxCycleTime")->value(), 300);

        // A click on the dialog itself keeps the shown page's button highlighted.
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, dialog.height() - 5));
        QVERIFY(child<QToolButton>(dialog, "toolButtonGlobalExport")->isDown());
    }
};

QTEST_MAIN(TestGlobalOptions)
#include "tst_globaloptions.moc"
