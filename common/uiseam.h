#ifndef UISEAM_H
#define UISEAM_H

#include <QFileDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// Every blocking box, file dialog and popup menu of the program goes through
// here, so headless tests can answer them instead of a person.
namespace UiSeam {

enum class BoxKind { Information, Warning, Critical, Question };

struct BoxRequest
{
    BoxKind kind;
    QWidget *parent;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// Texts are shown as plain text: they often carry device or file names.
QMessageBox::StandardButton messageBox(BoxKind kind, QWidget *parent, const QString &title,
                                       const QString &text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

inline QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text)
{
    return messageBox(BoxKind::Warning, parent, title, text);
}
inline QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text)
{
    return messageBox(BoxKind::Information, parent, title, text);
}
inline QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text)
{
    return messageBox(BoxKind::Critical, parent, title, text);
}
inline QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons
                                            = QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    return messageBox(BoxKind::Question, parent, title, text, buttons, defaultButton);
}

enum class FileKind { Open, Save, Directory };

struct FileRequest
{
    FileKind kind;
    QWidget *parent;
    QString caption;
    QString dir;
    QString filter;
};

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// Runs a popup menu at a global position; returns the chosen action or null.
QAction *execMenu(QMenu *menu, const QPoint &globalPos);

// Test hooks: while a handler is set, it answers instead of the real widget.
using BoxHandler = std::function<QMessageBox::StandardButton(const BoxRequest &)>;
using FileHandler = std::function<QString(const FileRequest &)>;
using MenuHandler = std::function<QAction *(QMenu *, const QPoint &)>;
void setBoxHandler(BoxHandler handler);
void setFileHandler(FileHandler handler);
void setMenuHandler(MenuHandler handler);

} // namespace UiSeam

#endif // UISEAM_H
