#include <QApplication>
#include <QLabel>

// Placeholder entry; the real start-up sequence replaces it.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Tavimor"));
    label.show();
    return app.exec();
}
