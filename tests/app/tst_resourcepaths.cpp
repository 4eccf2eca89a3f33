/*
 * Checks the program's resources from outside. Every ":/" path named in its sources, forms and
 * style sheets must open, and SVG, PNG and ICO files must also decode. Each listed style sheet
 * must be ASCII and parse without a Qt warning. The listed images must meet a minimum size and
 * carry alpha. The lamp sheet must colour a label by its "status" property. Each data function
 * builds the QtTest rows for the test of the same name. The style-sheet test routes Qt's messages
 * through collect, which fills g_warnings, and puts the previous handler back before it checks the
 * result.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Every ":/..." path written in the program's own sources, forms and style sheets,
// with the files that name it. Read from the tree at run time, so pages landed
// later are checked too. The tests folder is left out: tests may name absent paths.
QMap<QString, QStringList> namedResourcePaths()
{
    // The source root comes from a compile-time macro the build must define, and the scan walks
    // every folder below it.
    const QString root = QStringLiteral(TAVIMOR_SOURCE_DIR);
    // The lookbehind rejects a match preceded by a word character, and an optional "qrc" prefix is
    // dropped from the capture. An extension is required. For example, "qrc:/images/logo.png"
    // yields ":/images/logo.png", "a:/x.png" yields nothing, and ":/images" without an extension
    // is not matched.
    const QRegularExpression path(QStringLiteral("(?<![\\w])(?:qrc)?(:/\\w[\\w./-]*\\.\\w+)"));
    QMap<QString, QStringList> found;
    // Only files with these four suffixes are read, in every subfolder.
    QDirIterator it(root, {"*.cpp", "*.h", "*.ui", "*.qss"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(root).relativeFilePath(file);
        // The first segment of the relative path decides the skip. For example, "tests/app/x.cpp"
        // gives "tests". For a file directly in the root, it gives the file's own name.
        const QString top = rel.section(QLatin1Char('/'), 0, 0);
        // Tests, hidden folders, folders starting with "build", and any top-level folder holding a
        // CMakeCache.txt are skipped, so build trees of any name are left out.
        if (top == QLatin1String("tests") || top.startsWith(QLatin1Char('.')) || top.startsWith(QLatin1String("build"))
            || QFile::exists(root + QLatin1Char('/') + top + QStringLiteral("/CMakeCache.txt")))
            continue;
        QFile f(file);
        // A file that cannot be opened is skipped without a failure.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The whole file is decoded as UTF-8, and each match is looked for in it. The character
        // class stops at whitespace and quotes, so a match never spans lines.
        auto m = path.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) {
            const QString p = m.next().captured(1);
            // A file is listed once per path, however often it names that path. QMap keeps the
            // paths sorted, so the rows come out in path order.
            if (!found[p].contains(rel))
                found[p].append(rel);
        }
    }
    return found;
}

// Collects the warnings Qt writes while it parses style sheets.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
// Only warnings are kept, but every message is still passed on to the previous handler, so normal
// output is unchanged.
void collect(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg)
        g_warnings.append(msg);
    if (g_previous)
        g_previous(type, ctx, msg);
}

// An empty array stands for both a file that cannot be opened and an empty file; callers fail on
// either.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestResourcePaths : public QObject
{
    Q_OBJECT

private slots:
    void everyNamedPathOpens_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("namedIn");
        const auto found = namedResourcePaths();
        // The scan itself must work: the application sheet and its icons are always named.
        QVERIFY(found.contains(QStringLiteral(":/stylesheet/stylesheet.qss")));
        QVERIFY(found.contains(QStringLiteral(":/images/start_test.svg")));
        // There is one row per path, named after the path itself. The files that name it are
        // joined with ", " for the failure message.
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value().join(QStringLiteral(", "));
    }
    void everyNamedPathOpens()
    {
        QFETCH(QString, path);
        QFETCH(QString, namedIn);
        // QFile resolves ":/" paths into the compiled-in resources, so a path that was never added
        // reads as empty.
        const QByteArray bytes = readAll(path);
        QVERIFY2(!bytes.isEmpty(), qPrintable(path + QStringLiteral(" is missing or empty; named in ") + namedIn));
        // SVGs are parsed from the bytes already read, and PNG and ICO files are decoded from
        // their path. Any other type, such as .qss, passes once it is non-empty.
        if (path.endsWith(QLatin1String(".svg"))) {
            QSvgRenderer renderer(bytes);
            QVERIFY2(renderer.isValid(), qPrintable(path));
        } else if (path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".ico"))) {
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        }
    }

    void styleSheetsByName_data()
    {
        QTest::addColumn<QString>("name");
        // Each name becomes a row and is read from under ":/stylesheet/".
        for (const char *name :
             {"stylesheet.qss", "checkbox_default.qss", "combobox_default.qss", "customplot_default.qss",
              "frame_default.qss", "groupbox_default.qss", "groupbox_large.qss", "groupbox_mini.qss",
              "groupbox_small.qss", "label_default.qss", "label_mini.qss", "label_no_text_default.qss",
              "lineedit_default.qss", "menu_default.qss", "pushbutton_default.qss", "pushbutton_large.qss",
              "pushbutton_mini.qss", "pushbutton_small.qss", "radiobutton_default.qss", "radiobutton_large.qss",
              "radiobutton_mini.qss", "radiobutton_small.qss", "spinbox_default.qss", "stackedwidget_default.qss",
              "tabwidget_default.qss", "toolbutton_default.qss", "toolbutton_large.qss", "toolbutton_menu_mini.qss",
              "toolbutton_mini.qss", "toolbutton_small.qss", "treeview_default.qss"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Each sheet exists, is plain ASCII (some pages decode them as Latin-1) and
    // parses: Qt warns "Could not parse stylesheet" and drops a sheet it cannot read.
    void styleSheetsByName()
    {
        QFETCH(QString, name);
        const QByteArray bytes = readAll(QStringLiteral(":/stylesheet/") + name);
        QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        // The sheet is checked byte by byte. The first byte at 0x80 or above fails the row and
        // names the sheet.
        for (char c : bytes)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, qPrintable(name + QStringLiteral(" is not ASCII")));

        // The host holds one widget of each kind, so type selectors in the sheet have something to
        // match. The host owns the layout and the children, which are deleted with it.
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        const QList<QWidget *> kids{new QToolButton, new QPushButton(QStringLiteral("x")), new QLabel(QStringLiteral("x")),
                                    new QLineEdit, new QComboBox, new QSpinBox, new QCheckBox, new QRadioButton,
                                    new QGroupBox(QStringLiteral("x")), new QTabWidget, new QFrame};
        for (QWidget *w : kids)
            layout->addWidget(w);
        // The list is cleared so that warnings from an earlier row cannot fail this one.
        g_warnings.clear();
        g_previous = qInstallMessageHandler(collect);
        // The sheet is decoded as Latin-1, which matches the ASCII check above.
        host.setStyleSheet(QString::fromLatin1(bytes));
        // Polishing the host and each child makes Qt parse and apply the rules now rather than at
        // some later show.
        host.ensurePolished();
        for (QWidget *w : kids)
            w->ensurePolished();
        // Grabbing paints the widgets, so rules that only take effect at paint time are exercised
        // too.
        host.grab();
        // The old handler is restored before the check, because a failing QVERIFY returns at once
        // and would otherwise leave collect installed.
        qInstallMessageHandler(g_previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void imagesByName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("minimumSize");
        // The second value is the smallest size accepted for that image.
        QTest::newRow("logo.png") << ":/images/logo.png" << QSize(64, 64);
        QTest::newRow("logo.ico") << ":/images/logo.ico" << QSize(16, 16);
        QTest::newRow("status_enable.png") << ":/images/status_enable.png" << QSize(16, 16);
        QTest::newRow("status_disenable.png") << ":/images/status_disenable.png" << QSize(16, 16);
    }
    void imagesByName()
    {
        QFETCH(QString, path);
        QFETCH(QSize, minimumSize);
        // A QImageReader is used rather than a QImage so that its errorString can go into the
        // failure message.
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + QLatin1Char(' ') + reader.errorString()));
        QVERIFY(image.width() >= minimumSize.width() && image.height() >= minimumSize.height());
        QVERIFY(image.hasAlphaChannel());
    }

    // The lamp label: its "status" property picks a lit green or an unlit grey lamp
    // and its text stays hidden.
    void statusLampFollowsTheProperty()
    {
        QLabel label(QStringLiteral("WWWWWW"));
        label.setStyleSheet(QString::fromLatin1(readAll(QStringLiteral(":/stylesheet/label_no_text_default.qss"))));
        label.setScaledContents(true);
        label.resize(40, 32);
        // The lambda sets the property, then unpolishes and polishes the label, because Qt only
        // re-evaluates property selectors on a repolish. It then grabs the label and samples the
        // centre pixel; at 40 by 32 that pixel is (20, 16).
        const auto centre = [&](const QVariant &status) {
            label.setProperty("status", status);
            label.style()->unpolish(&label);
            label.style()->polish(&label);
            const QImage shot = label.grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        const QColor on = centre(true);
        // A lit lamp needs green to exceed both red and blue by more than 60. For example, (40,
        // 200, 60) passes.
        QVERIFY2(on.green() > on.red() + 60 && on.green() > on.blue() + 60, qPrintable(on.name()));
        // Both false and an unset QVariant must give grey, with neighbouring channels within 30.
        // For example, (128, 130, 125) passes.
        for (const QVariant &off : {QVariant(false), QVariant()}) {
            const QColor c = centre(off);
            QVERIFY2(qAbs(c.red() - c.green()) < 30 && qAbs(c.green() - c.blue()) < 30, qPrintable(c.name()));
        }
        // The test never sets a maximum width, so this limit must come from the sheet.
        QVERIFY(label.maximumWidth() <= 64);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets here need.
QTEST_MAIN(TestResourcePaths)
#include "tst_resourcepaths.moc"
