/*
 * Sends every modal box, file dialog, colour chooser, directory chooser and popup menu through one
 * function per kind. If a test handler is set, it answers. Otherwise an offscreen platform gets a
 * fixed refusal, and in all other cases the real Qt widget runs. Handlers sit in function-local
 * statics that each call reads afresh, so setting one changes the very next answer. messageBox
 * builds its box with buildMessageBox and reads the result with answerOf, which depends on the
 * "answer" property buildMessageBox puts on every button.
 */
#include "common/uiseam.h"

#include <QDebug>
#include <QGuiApplication>
#include <QColorDialog>
#include <QMenu>
#include <QPushButton>
#include <QScopedPointer>

namespace {
// Function-local statics are built on first use, so a handler can be set at any time after
// start-up. An empty std::function tests false, which means no handler.
UiSeam::BoxHandler &boxHandler()
{
    static UiSeam::BoxHandler h;
    return h;
}
UiSeam::FileHandler &fileHandler()
{
    static UiSeam::FileHandler h;
    return h;
}
UiSeam::MenuHandler &menuHandler()
{
    static UiSeam::MenuHandler h;
    return h;
}
UiSeam::ColorHandler &colorHandler()
{
    static UiSeam::ColorHandler h;
    return h;
}

// Headless runs have nobody to answer a modal widget: refuse instead of hanging.
bool headless()
{
    // "offscreen" is the name of Qt's windowless platform plugin, used for headless runs.
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

QMessageBox::Icon iconFor(UiSeam::BoxKind kind)
{
    switch (kind) {
    case UiSeam::BoxKind::Information:
        return QMessageBox::Information;
    case UiSeam::BoxKind::Warning:
        return QMessageBox::Warning;
    case UiSeam::BoxKind::Critical:
        return QMessageBox::Critical;
    case UiSeam::BoxKind::Question:
        return QMessageBox::Question;
    }
    // This line is reached only for a value outside the four enumerators, because the switch
    // returns for each of them.
    return QMessageBox::NoIcon;
}
} // namespace

QMessageBox::StandardButton UiSeam::messageBox(BoxKind kind, QWidget *parent, const QString &title,
                                               const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton,
                                               const BoxButtons &labels)
{
    const BoxRequest request{kind, parent, title, text, buttons, defaultButton, labels};
    if (boxHandler())
        return boxHandler()(request);
    if (headless()) {
        qWarning().noquote() << "unanswered box:" << title << text;
        // Without a handler, a headless box answers with its default button, or Cancel if none was
        // given. For example, question() with no default returns Cancel rather than Yes or No.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Cancel;
    }
    // The scoped pointer deletes the box after exec, even though the box has a parent, so boxes do
    // not pile up under it.
    QScopedPointer<QMessageBox> box(buildMessageBox(request));
    box->exec();
    return answerOf(*box);
}

QMessageBox *UiSeam::buildMessageBox(const BoxRequest &request)
{
    auto *box = new QMessageBox(iconFor(request.kind), request.title, request.text, QMessageBox::NoButton,
                                request.parent);
    box->setTextFormat(Qt::PlainText);
    // This starts with all requested standard buttons. Each one replaced by a role-labelled button
    // is cleared, so the second loop does not add it again.
    QMessageBox::StandardButtons remaining = request.buttons;
    for (const BoxButton &label : request.labels) {
        // A label without a role only renames a standard button, which the second loop does.
        if (label.role == QMessageBox::InvalidRole)
            continue;
        QPushButton *b = box->addButton(label.text, label.role);
        // A custom button stands for a StandardButton. Storing that value here lets answerOf
        // report it whatever exec returns.
        b->setProperty("answer", int(label.button));
        remaining &= ~QMessageBox::StandardButtons(label.button);
        if (label.button == request.defaultButton)
            box->setDefaultButton(b);
    }
    // The loop steps through each single-bit flag, so standard buttons are added in enum order,
    // not the caller's order. For example, Yes|No with the label {Yes, "Keep", AcceptRole} gives a
    // "Keep" button answered as Yes, then a standard No.
    for (uint flag = QMessageBox::FirstButton; flag <= QMessageBox::LastButton; flag <<= 1) {
        if (!(remaining & flag))
            continue;
        const auto standard = static_cast<QMessageBox::StandardButton>(flag);
        QPushButton *b = box->addButton(standard);
        b->setProperty("answer", int(standard));
        // If several roleless labels name the same button, the last one wins.
        for (const BoxButton &label : request.labels) {
            if (label.button == standard && label.role == QMessageBox::InvalidRole)
                b->setText(label.text);
        }
        if (standard == request.defaultButton)
            box->setDefaultButton(b);
    }
    return box;
}

QMessageBox::StandardButton UiSeam::answerOf(const QMessageBox &box)
{
    // Closed without a button (no escape button): the same as cancelling.
    const QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return QMessageBox::Cancel;
    // A button not made by buildMessageBox has no such property and reads as 0, which is NoButton.
    return static_cast<QMessageBox::StandardButton>(clicked->property("answer").toInt());
}

QString UiSeam::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter)
{
    if (fileHandler())
        return fileHandler()(FileRequest{FileKind::Open, parent, caption, dir, filter});
    if (headless())
        return QString();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList UiSeam::getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter)
{
    if (fileHandler()) {
        const QString answer = fileHandler()(FileRequest{FileKind::OpenMany, parent, caption, dir, filter});
        // An empty answer means the dialog was cancelled. It is turned into an empty list because
        // splitting an empty string would yield one empty name.
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    if (headless())
        return QStringList();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString UiSeam::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter, QString *selectedFilter,
                                QFileDialog::Options options)
{
    if (fileHandler()) {
        FileRequest request{FileKind::Save, parent, caption, dir, filter};
        // The handler sees the caller's current filter. Whatever it leaves in the mutable field is
        // copied back, just as QFileDialog reports the chosen filter.
        if (selectedFilter)
            request.selectedFilter = *selectedFilter;
        const QString answer = fileHandler()(request);
        if (selectedFilter)
            *selectedFilter = request.selectedFilter;
        return answer;
    }
    if (headless())
        return QString();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QColor UiSeam::getColor(const QColor &initial, QWidget *parent, const QString &title)
{
    // The colour handler gets only the initial colour and the title, not the parent.
    if (colorHandler())
        return colorHandler()(initial, title);
    if (headless())
        return QColor();
    return QColorDialog::getColor(initial, parent, title);
}

QString UiSeam::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                     QFileDialog::Options options)
{
    // The handler receives an empty filter, and the dialog options are not passed to it.
    if (fileHandler())
        return fileHandler()(FileRequest{FileKind::Directory, parent, caption, dir, QString()});
    if (headless())
        return QString();
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QAction *UiSeam::execMenu(QMenu *menu, const QPoint &globalPos)
{
    // The action the handler returns counts as the chosen one, and null means the menu was
    // dismissed, as with QMenu::exec.
    if (menuHandler())
        return menuHandler()(menu, globalPos);
    if (headless())
        return nullptr;
    return menu->exec(globalPos);
}

void UiSeam::setBoxHandler(BoxHandler handler)
{
    // Passing an empty std::function clears the hook, so the real widgets answer again.
    boxHandler() = std::move(handler);
}

void UiSeam::setFileHandler(FileHandler handler)
{
    fileHandler() = std::move(handler);
}

void UiSeam::setMenuHandler(MenuHandler handler)
{
    menuHandler() = std::move(handler);
}

void UiSeam::setColorHandler(ColorHandler handler)
{
    colorHandler() = std::move(handler);
}
