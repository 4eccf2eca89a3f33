/*
 * Checks installQtTranslation, which loads Qt's own translation so that standard dialogs are not
 * in English. While the first test tries an empty folder, a message handler collects warnings; the
 * second installs from the default location and inspects the button texts of a non-native file
 * dialog and a message box. The tests depend on running in declaration order, because the
 * translation installed by the second is not removed.
 */
#include "app/qttranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
// Keeps each warning and still forwards every message to the handler that was installed before.
void collect(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

// Qt's own dialogs speak Chinese like the rest of the program.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, while no translation is installed yet.
    void missingFileLeavesEnglishAndSaysSoOnce()
    {
        QTemporaryDir empty;
        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
        const bool installed = installQtTranslation(empty.path());
        // The earlier handler is restored straight away so that later output is not collected.
        qInstallMessageHandler(g_previous);
        QVERIFY(!installed);
        QCOMPARE(g_warnings.size(), 1);
        QVERIFY(g_warnings[0].contains(QStringLiteral("qtbase_zh_CN")));
        QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok);
        // & is the mnemonic marker and is stripped before comparing.
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    }

    void fileDialogAndBoxesSpeakChinese()
    {
        QVERIFY(installQtTranslation());
        QFileDialog dialog(nullptr, "open");
        // The non-native dialog builds its buttons from Qt widgets, which findChild can reach and
        // whose texts come from the installed translation.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        const QString accept = buttons->button(QDialogButtonBox::Open)->text();
        QVERIFY2(accept != QLatin1String("Open") && accept != QLatin1String("&Open"), qPrintable(accept));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')).startsWith("Cancel"), false);

        QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok);
        QVERIFY(!box.button(QMessageBox::Ok)->text().contains(QLatin1String("OK")));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
