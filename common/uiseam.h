#ifndef UISEAM_H
#define UISEAM_H

#include <QColor>
#include <QFileDialog>
#include <QStringList>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QVector>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// Every blocking box, file dialog and popup menu of the program goes through
// here, so headless tests can answer them instead of a person.
namespace UiSeam {

enum class BoxKind { Information, Warning, Critical, Question };

// The label of one of a box's buttons. Without a role it relabels the standard
// button; with a role the box gets a button of that role and text instead (added
// in the order given, before the unlabelled standard buttons), still answered as
// `button`.
struct BoxButton
{
    QMessageBox::StandardButton button;
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
};
using BoxButtons = QVector<BoxButton>;

struct BoxRequest
{
    BoxKind kind;
    QWidget *parent;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    BoxButtons labels;
};

// Texts are shown as plain text: they often carry device or file names.
QMessageBox::StandardButton messageBox(BoxKind kind, QWidget *parent, const QString &title,
                                       const QString &text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                       const BoxButtons &labels = BoxButtons());

// The box messageBox shows for a request, not yet executed; tests read its buttons.
// The answer for a clicked button is its property "answer".
QMessageBox *buildMessageBox(const BoxRequest &request);
// The answer of a box built above once it has closed.
QMessageBox::StandardButton answerOf(const QMessageBox &box);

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

enum class FileKind { Open, OpenMany, Save, Directory };

struct FileRequest
{
    FileKind kind;
    QWidget *parent;
    QString caption;
    QString dir;
    QString filter;
    // Save: what the handler sets here is handed back as the selected filter.
    mutable QString selectedFilter;
};

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir = QString(),
                             const QString &filter = QString());
// selectedFilter, when given, receives the filter the user picked (tests set it
// through FileRequest::selectedFilter).
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString(), QString *selectedFilter = nullptr,
                        QFileDialog::Options options = QFileDialog::Options());

// The colour chooser; an invalid colour means cancelled.
QColor getColor(const QColor &initial, QWidget *parent, const QString &title);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// Runs a popup menu at a global position; returns the chosen action or null.
QAction *execMenu(QMenu *menu, const QPoint &globalPos);

// Test hooks: while a handler is set, it answers instead of the real widget.
using BoxHandler = std::function<QMessageBox::StandardButton(const BoxRequest &)>;
using FileHandler = std::function<QString(const FileRequest &)>;
using MenuHandler = std::function<QAction *(QMenu *, const QPoint &)>;
// OpenMany answers with the names joined by '\n'.
using ColorHandler = std::function<QColor(const QColor &initial, const QString &title)>;
void setBoxHandler(BoxHandler handler);
void setFileHandler(FileHandler handler);
void setMenuHandler(MenuHandler handler);
void setColorHandler(ColorHandler handler);

} // namespace UiSeam

#endif // UISEAM_H
