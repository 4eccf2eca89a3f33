/*
 * Tests two shared widgets through their real UI: the file-name dialog and the spinning wait
 * overlay. DialogFixture builds a dialog with a fixed default name and prefix, shows it, finds its
 * child widgets by object name, and records every fileNameChanged emission so each test can
 * compare the names sent with what it expected. The dialog tests type or paste text, finish with a
 * click, Enter, Cancel or a close, and then check the emitted names, the error label, visibility
 * and the OK button. The overlay tests drive its timer slot by hand, set its text directly and
 * through a queued call, compare renders at two sizes, and move it with synthetic mouse events.
 */
#include "common/filenamedialog.h"
#include "common/xprogresswait.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

struct DialogFixture
{
    // The name comes first and the prefix second; the label is expected to read
    // "ABC123-spectrum01", with the prefix joined in front of the name.
    FileNameDialog dialog{"spectrum01", "ABC123-"};
    // Members are built in declaration order, so the spy connects to a dialog that already exists.
    QSignalSpy spy{&dialog, &FileNameDialog::fileNameChanged};
    // A lookup by object name gives null if the form renames a widget; dialogStartsWithDefault
    // checks all four before the other tests rely on them.
    QLineEdit *edit = dialog.findChild<QLineEdit *>("lineEditFileName");
    QLabel *label = dialog.findChild<QLabel *>("label");
    QLabel *error = dialog.findChild<QLabel *>("labelError");
    QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>("buttonBox");

    DialogFixture()
    {
        // Showing the dialog and waiting for exposure lets key and mouse events reach the widgets
        // and makes isVisible report a real state.
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QPushButton *ok() const { return box->button(QDialogButtonBox::Ok); }
    // Takes the first argument of each recorded emission, in order, so one accepted answer gives a
    // one-element list and no emission gives an empty list.
    QStringList emitted() const
    {
        QStringList out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).toString();
        return out;
    }
};

} // namespace

class TestSharedWidgets : public QObject
{
    Q_OBJECT
private slots:
    void dialogStartsWithDefault()
    {
        DialogFixture f;
        QVERIFY(f.edit && f.label && f.box && f.error);
        // The field starts empty; the default shows only in the label, so OK with an untouched
        // field sends the prefix plus the default name.
        QCOMPARE(f.edit->text(), QString());
        QCOMPARE(f.edit->placeholderText(), QString("请输入文件名称,否则使用下方默认名称"));
        QCOMPARE(f.label->text(), QString("ABC123-spectrum01"));
        QVERIFY(f.error->isHidden());
    }

    // Keys typed into the name field, then how the dialog is left.
    void dialogAnswers_data()
    {
        // Backspaces are pressed after typing; finish is "ok", "enter", "cancel", or anything else
        // for a close; refused means the test expects the dialog to stay open with the error
        // showing.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("OK at once") << "" << 0 << "ok" << QStringList{"ABC123-spectrum01"} << false;
        QTest::newRow("typed name") << "x" << 0 << "ok" << QStringList{"ABC123-x"} << false;
        // Typing one character and deleting it leaves an empty field, yet the expected name is the
        // bare prefix, so an emptied field does not bring back the default.
        QTest::newRow("typed then deleted") << "x" << 1 << "ok" << QStringList{"ABC123-"} << false;
        QTest::newRow("Enter key") << "run 2" << 0 << "enter" << QStringList{"ABC123-run 2"} << false;
        QTest::newRow("Chinese name") << "样品" << 0 << "ok" << QStringList{"ABC123-样品"} << false;
        QTest::newRow("cancel") << "x" << 0 << "cancel" << QStringList{} << false;
        QTest::newRow("closed") << "x" << 0 << "close" << QStringList{} << false;
        QTest::newRow("slash") << "../etc/x" << 0 << "ok" << QStringList{} << true;
        QTest::newRow("backslash") << "a\\b" << 0 << "enter" << QStringList{} << true;
        QTest::newRow("dot dot") << ".." << 0 << "ok" << QStringList{} << true;
        QTest::newRow("control character") << "a\tb" << 0 << "ok" << QStringList{} << true;
        // Two backspaces remove "b" and "/", leaving "a", which is accepted as ABC123-a with the
        // error hidden again.
        QTest::newRow("mended after refusal") << "a/b" << 2 << "ok" << QStringList{"ABC123-a"} << false;
    }
    void dialogAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(QString, finish);
        QFETCH(QStringList, emitted);
        QFETCH(bool, refused);
        DialogFixture f;
        // Printable ASCII runs from 0x20 to 0x7e and can be typed key by key. Anything else, such
        // as the tab (0x09) in "a\tb" or Chinese text, goes through the clipboard and Ctrl+V.
        bool plainAscii = true;
        for (const QChar c : typed)
            plainAscii = plainAscii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (plainAscii) {
            QTest::keyClicks(f.edit, typed);
        } else {
            // pasted, as a user would bring in control characters or non-Latin text
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
        }
        // Confirms that the text arrived whole before finishing, so a later failure concerns the
        // dialog and not the input path.
        QCOMPARE(f.edit->text(), typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(f.edit, Qt::Key_Backspace);
        if (finish == "ok")
            QTest::mouseClick(f.ok(), Qt::LeftButton);
        else if (finish == "enter")
            QTest::keyClick(f.edit, Qt::Key_Return);
        else if (finish == "cancel")
            QTest::mouseClick(f.box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        else
            f.dialog.close();
        QCOMPARE(f.emitted(), emitted);
        // The error label is shown exactly when the row expects a refusal.
        QCOMPARE(!f.error->isHidden(), refused);
        // The dialog stays visible only when refused; every other finish, cancel and close
        // included, must hide it.
        QCOMPARE(f.dialog.isVisible(), refused);
        if (refused) {
            QVERIFY(!f.ok()->isEnabled());
            QVERIFY(!f.error->text().isEmpty());
        } else if (finish == "ok" || finish == "enter") {
            // Only accepting finishes check the result code; cancel and close are checked just
            // through visibility and the empty emission list.
            QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        }
    }

    // A name set without an edit (a caller's default) is still checked before it is sent.
    void badDefaultRefused()
    {
        // An empty prefix with an unsafe default: clicking OK without typing anything must still
        // send nothing and leave the dialog open.
        FileNameDialog d("../up", "");
        QSignalSpy spy(&d, &FileNameDialog::fileNameChanged);
        d.show();
        QTest::mouseClick(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        QVERIFY(d.isVisible());
    }

    void overlayTurnsAndOwnsItsTimer()
    {
        // Allocated on the heap so the test can delete it and watch its timer go with it.
        auto *w = new XProgressWait;
        QCOMPARE(w->text(), QString("请稍后..."));
        QCOMPARE(w->angle(), 0);
        QTimer *timer = w->findChild<QTimer *>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 80);
        QVERIFY(timer->isActive());
        // With the timer stopped, only the explicit calls below move the angle.
        timer->stop();
        QList<int> angles;
        for (int i = 0; i < 12; ++i) {
            // Called by name through the meta-object, so updateValue must be a slot or invokable.
            // Each call adds 30, and the twelfth wraps to 0 rather than reaching 360.
            QMetaObject::invokeMethod(w, "updateValue");
            angles << w->angle();
        }
        QCOMPARE(angles, (QList<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 0}));
        // QPointer clears itself when the timer is destroyed, which shows that the overlay is the
        // timer's parent.
        QPointer<QTimer> guard(timer);
        delete w;
        QVERIFY(guard.isNull());
    }

    void overlayTextProperty()
    {
        XProgressWait w;
        // setProperty returns true only when "text" is a declared property that can be written.
        QVERIFY(w.setProperty("text", QString("初始化光谱仪设备\n请稍等...")));
        QCOMPARE(w.text(), QString("初始化光谱仪设备\n请稍等..."));
        // set from another thread as the device manager does: a queued call
        QMetaObject::invokeMethod(&w, "setText", Qt::QueuedConnection, Q_ARG(QString, "x"));
        QCOMPARE(w.text(), QString("初始化光谱仪设备\n请稍等..."));
        QCoreApplication::processEvents();
        QCOMPARE(w.text(), QString("x"));
    }

    // A wider overlay draws the same picture, scaled by the smaller side, centred.
    void overlayScalesFromSmallerSide()
    {
        // Neither widget is shown; grab renders them off screen.
        XProgressWait square, wide;
        square.resize(300, 300);
        wide.resize(600, 300);
        const QImage a = square.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = wide.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The 600x300 picture's middle 300 columns, from x = 150, must match the square render
        // pixel for pixel: the drawing uses the 300 px side and is offset by (600 - 300) / 2.
        QCOMPARE(b.copy(150, 0, 300, 300), a);
        // the ring reaches 100 of 150 units: 200 px across at this size
        const QColor ringEdge = a.pixelColor(150 - 99, 150);
        QVERIFY(ringEdge != a.pixelColor(150 - 103, 150));
    }

    void overlayDrag()
    {
        XProgressWait w;
        w.setWindowFlags(Qt::FramelessWindowHint);
        w.resize(300, 300);
        w.move(100, 100);
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        const QPoint start = w.pos();
        // The press is at local (10, 10) and the move at local (50, 30), a shift of (40, 20),
        // which the overlay is expected to follow exactly.
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(10, 10), start + QPoint(10, 10),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        // For a drag move the changing button is NoButton while the held buttons include
        // LeftButton, as Qt reports a real drag.
        QMouseEvent move(QEvent::MouseMove, QPoint(50, 30), start + QPoint(50, 30), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QCOMPARE(w.pos(), start + QPoint(40, 20));
        // moving without the button does nothing
        QMouseEvent hover(QEvent::MouseMove, QPoint(90, 90), start + QPoint(130, 130),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &hover);
        QCOMPARE(w.pos(), start + QPoint(40, 20));
    }
};

QTEST_MAIN(TestSharedWidgets)
#include "tst_sharedwidgets.moc"
