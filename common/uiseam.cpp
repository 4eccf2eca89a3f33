#include "common/uiseam.h"

#include <QDebug>
#include <QGuiApplication>
#include <QColorDialog>
#include <QMenu>

namespace {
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
    return QMessageBox::NoIcon;
}
} // namespace

QMessageBox::StandardButton UiSeam::messageBox(BoxKind kind, QWidget *parent, const QString &title,
                                               const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    if (boxHandler())
        return boxHandler()(BoxRequest{kind, parent, title, text, buttons, defaultButton});
    if (headless()) {
        qWarning().noquote() << "unanswered box:" << title << text;
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Cancel;
    }
    QMessageBox box(iconFor(kind), title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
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
    if (colorHandler())
        return colorHandler()(initial, title);
    if (headless())
        return QColor();
    return QColorDialog::getColor(initial, parent, title);
}

QString UiSeam::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                     QFileDialog::Options options)
{
    if (fileHandler())
        return fileHandler()(FileRequest{FileKind::Directory, parent, caption, dir, QString()});
    if (headless())
        return QString();
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QAction *UiSeam::execMenu(QMenu *menu, const QPoint &globalPos)
{
    if (menuHandler())
        return menuHandler()(menu, globalPos);
    if (headless())
        return nullptr;
    return menu->exec(globalPos);
}

void UiSeam::setBoxHandler(BoxHandler handler)
{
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
