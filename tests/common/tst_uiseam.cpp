/*
 * Tests the message-box seam. buildMessageBox turns a BoxRequest into a real QMessageBox, answerOf
 * reads which standard button was chosen, and setBoxHandler replaces showing a box with a
 * callback. realBoxButtons compares the built box's buttons, through the boxButtons test helper,
 * and its default button. It then clicks each button in a fresh box during exec and checks that
 * the answer maps back to a requested standard button. aHandlerSeesTheLabels installs a handler,
 * calls messageBox, and checks that the request reached the handler with its labels.
 */
#include "common/uiseam.h"
#include "tests/common/boxbuttons.h"

#include <QPushButton>
#include <QtTest>

// BoxButtons needs a metatype to be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(UiSeam::BoxButtons)

// The real box the seam shows: labels, roles, the default button and the answer
// a click gives.
class TestUiSeam : public QObject
{
    Q_OBJECT

private slots:
    void realBoxButtons_data()
    {
        using UiSeam::BoxButtons;
        // Buttons and the default button travel as ints and are cast back when the request is
        // built.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<BoxButtons>("labels");
        // The expected "text|role" entries follow the box's own order, which is not the order of
        // the labels in the request.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("defaultText");
        QTest::newRow("relabelled standard buttons")
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
            << BoxButtons{{QMessageBox::Ok, "确 定"}, {QMessageBox::Cancel, "取 消"}}
            << QStringList{"取 消|reject", "确 定|accept"} << "取 消";
        QTest::newRow("buttons by role, added first")
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
            << BoxButtons{{QMessageBox::Ok, "确定", QMessageBox::AcceptRole},
                          {QMessageBox::Cancel, "取消", QMessageBox::RejectRole}}
            << QStringList{"取消|reject", "确定|accept"} << "取消";
        // Only Yes is relabelled and No keeps Qt's own text. With NoButton as the default, no
        // default button is expected, so defaultText is empty.
        QTest::newRow("one label among unlabelled")
            << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::NoButton)
            << BoxButtons{{QMessageBox::Yes, "是的"}} << QStringList{"&No|6", "是的|5"} << QString();
    }
    void realBoxButtons()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(UiSeam::BoxButtons, labels);
        QFETCH(QStringList, shown);
        QFETCH(QString, defaultText);
        // The fields are set by position: kind, parent, title, text, buttons, default button and
        // labels.
        const UiSeam::BoxRequest request{UiSeam::BoxKind::Warning, nullptr, "t", "x",
                                         QMessageBox::StandardButtons(buttons),
                                         QMessageBox::StandardButton(defaultButton), labels};
        QCOMPARE(boxButtons(request), shown);
        QScopedPointer<QMessageBox> box(UiSeam::buildMessageBox(request));
        QCOMPARE(box->defaultButton() ? box->defaultButton()->text() : QString(), defaultText);
        // Each button answers as the standard button it stands for.
        for (QAbstractButton *b : box->buttons()) {
            // A fresh box is built for each button because a box gives one answer. The button is
            // matched by text, since pointers differ between boxes.
            QScopedPointer<QMessageBox> again(UiSeam::buildMessageBox(request));
            QAbstractButton *same = nullptr;
            for (QAbstractButton *c : again->buttons())
                if (c->text() == b->text())
                    same = c;
            QVERIFY(same);
            // The zero-delay shot fires once exec's event loop is running; the click then closes
            // the box and exec returns.
            QTimer::singleShot(0, same, &QAbstractButton::click);
            again->exec();
            QMessageBox::StandardButton expected = QMessageBox::NoButton;
            // A labelled button answers as the standard button named in its label; unlabelled
            // buttons fall back to Qt's own mapping.
            for (const UiSeam::BoxButton &l : labels)
                if (l.text == b->text())
                    expected = l.button;
            if (expected == QMessageBox::NoButton)
                expected = again->standardButton(same);
            QCOMPARE(UiSeam::answerOf(*again), expected);
            // Whatever is answered must be one of the buttons requested.
            QVERIFY(QMessageBox::StandardButtons(buttons) & expected);
        }
    }

    void aHandlerSeesTheLabels()
    {
        // Value-initialised, so its labels stay empty unless the handler runs.
        UiSeam::BoxRequest seen{};
        // The handler captures seen by reference and answers Ok without showing anything.
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            seen = r;
            return QMessageBox::Ok;
        });
        QCOMPARE(UiSeam::messageBox(UiSeam::BoxKind::Question, nullptr, "t", "x", QMessageBox::Ok,
                                    QMessageBox::Ok, {{QMessageBox::Ok, "确 定"}}),
                 QMessageBox::Ok);
        // Cleared before the checks, because a failing QCOMPARE returns early and would leave the
        // handler installed for later tests.
        UiSeam::setBoxHandler(nullptr);
        QCOMPARE(seen.labels.size(), 1);
        QCOMPARE(boxButtons(seen), QStringList{"确 定|accept"});
    }
};

QTEST_MAIN(TestUiSeam)
#include "tst_uiseam.moc"
