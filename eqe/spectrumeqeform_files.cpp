// Output files of the EQE page: the automatic set after every sweep (PNG, results
// CSV, spectral curves CSV), the CSV export and the PDF report.
#include "eqe/spectrumeqeform.h"
#include "ui_spectrumeqeform.h"

#include "acquisition/spectrumdevicepanelform.h"
#include "common/appclock.h"
#include "common/filenameutils.h"
#include "common/filereplace.h"
#include "common/uiseam.h"
#include "eqe/eqetableview.h"
#include "mainwindow/mainwindow.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

namespace {
constexpr SpectrumCommon::LOG_LEVEL LL_WARNING = SpectrumCommon::LL_WARNING;

QFont reportFont(int pointSize, int weight)
{
    QFont font(QStringLiteral("宋体"), pointSize, weight);
    // The named face is rarely installed here; the CJK face draws the same texts.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    return font;
}
} // namespace

// The trailing slash lets callers append a file name directly. The folder may not exist yet, so
// writers call ensureDataFolder first.
QString SpectrumEQEForm::dataFolder() const
{
    if (!mainWindow)
        return QString();
    return mainWindow->experimentPath() + QStringLiteral("/data/");
}

// Needs an existing experiment folder and makes its data subfolder; mkpath also succeeds when the
// subfolder is already there. Each failure is logged and returns false, and every file action here
// stops on it.
bool SpectrumEQEForm::ensureDataFolder()
{
    const QString experiment = mainWindow ? mainWindow->experimentPath() : QString();
    if (experiment.isEmpty() || !QDir(experiment).exists()) {
        emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("未发现工程文件夹"));
        return false;
    }
    if (!QDir().mkpath(experiment + QStringLiteral("/data"))) {
        emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("创建数据文件夹失败"));
        return false;
    }
    return true;
}

void SpectrumEQEForm::saveFailed(const QString &path)
{
    emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("保存失败:") + path);
}

// The whole file or nothing: a half-written export never replaces its target.
bool SpectrumEQEForm::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    // Covers an existing path that is neither a regular file nor a directory, such as a device or
    // a pipe.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device or pipe cannot be replaced by renaming: written straight.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // A short write or a failed flush both count as a failure.
        const bool ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // The error is checked after close as well, so an error raised while closing still fails
        // the save.
        return ok && file.error() == QFileDevice::NoError;
    }
    return FileReplace::replaceContents(path, bytes);
}

// Every header and cell is followed by a comma, so each line, the header included, ends with one
// trailing comma.
QByteArray SpectrumEQEForm::resultsCsv(bool automatic) const
{
    // UTF-8 and LF whatever the locale: "²" in the headers survives a C locale.
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    out.setCodec("UTF-8");
    const int columns = tableModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        // Only the automatic file swaps a header. With nine columns, c = 8 takes section 9's title
        // instead of its own; with ten columns, c = 9 is section 9 already and nothing changes.
        const int section = automatic && c == columns - 1 ? 9 : c;
        out << tableModel->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() << ",";
    }
    out << "\n";
    for (int r = 0; r < tableModel->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            out << tableModel->data(tableModel->index(r, c), Qt::DisplayRole).toString() << ",";
        out << "\n";
    }
    out.flush();
    return bytes;
}

// The first header cell stays empty for the wavelength column, followed by one name per graph.
// With no graphs the output is that header line alone.
QByteArray SpectrumEQEForm::spectraCsv() const
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    out.setCodec("UTF-8");
    out << ",";
    for (int g = 0; g < spectraPlot->graphCount(); ++g)
        out << spectraPlot->graph(g)->name() << ",";
    out << "\n";
    if (spectraPlot->graphCount() > 0) {
        const QSharedPointer<QCPGraphDataContainer> first = spectraPlot->graph(0)->data();
        // Rows follow graph 0's keys. A graph with fewer points leaves its cell empty on the extra
        // rows, and a longer graph is cut to graph 0's length.
        for (int i = 0; i < first->size(); ++i) {
            out << first->at(i)->key << ",";
            for (int g = 0; g < spectraPlot->graphCount(); ++g) {
                const QSharedPointer<QCPGraphDataContainer> data = spectraPlot->graph(g)->data();
                if (i < data->size())
                    out << data->at(i)->value;
                out << ",";
            }
            out << "\n";
        }
    }
    out.flush();
    return bytes;
}

bool SpectrumEQEForm::saveResultsCsv(const QString &base)
{
    const QString path = base + QStringLiteral(".csv");
    if (writeFileAtomically(path, resultsCsv(true)))
        return true;
    saveFailed(path);
    return false;
}

bool SpectrumEQEForm::saveSpectraCsv(const QString &base)
{
    const QString path = base + QStringLiteral("-power.csv");
    if (writeFileAtomically(path, spectraCsv()))
        return true;
    saveFailed(path);
    return false;
}

namespace {
// Applies the layouts of a widget tree that is not on view (its geometry would
// otherwise wait for the first show).
void layOutTree(QWidget *widget)
{
    if (QLayout *layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Separate windows among the children keep their own geometry and are skipped.
        if (w && !w->isWindow())
            layOutTree(w);
    }
}
} // namespace

// The plot frame drawn by itself, laid out at the size of the tab area, so the
// picture holds the plots whatever tab is in front or covers the window.
QImage SpectrumEQEForm::plotFrameImage()
{
    QWidget *tab = ui->tabEQEPlot;
    // A visible tab already has its laid-out geometry and is grabbed as it stands.
    if (!tab->isVisible()) {
        QRect area;
        if (QWidget *current = ui->tabWidgetEQE->currentWidget())
            area = current->geometry();
        // This fallback runs when the page is hidden or the current tab has no size yet.
        if (!isVisible() || area.width() <= 0 || area.height() <= 0) {
            // Never shown: the page's own layout gives the tab widget its size.
            if (layout()) {
                layout()->invalidate();
                layout()->activate();
            }
            const QRect inner = ui->tabWidgetEQE->contentsRect();
            const int bar = ui->tabWidgetEQE->tabBar()->sizeHint().height();
            // The tab area is the contents rectangle below the tab bar. A contents rect of 800 by
            // 600 at (0, 0) with a 30-pixel bar gives (0, 30, 800, 570).
            area = QRect(inner.left(), inner.top() + bar, inner.width(), inner.height() - bar);
        }
        tab->setGeometry(area);
        layOutTree(tab);
    }
    QWidget *frame = ui->frmEqeRight;
    for (QCustomPlot *plot : frame->findChildren<QCustomPlot *>()) {
        // The viewport follows the widget's current rect before the replot, so the grab shows each
        // plot at its laid-out size with its current data; the plot is no longer stale afterwards.
        plot->setViewport(plot->rect());
        plot->replot(QCustomPlot::rpQueuedRefresh);
        stalePlots.remove(plot);
    }
    return frame->grab().toImage();
}

void SpectrumEQEForm::autoSaveResults()
{
    if (!ensureDataFolder())
        return;
    const QString folder = dataFolder();
    // The stamp has one-second resolution, so two sets saved in the same second would collide
    // without the counter below.
    const QString stamp = AppClock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString base = folder + stamp;
    // A second set in the same second gets a counter instead of overwriting.
    for (int n = 1; QFileInfo::exists(base + QStringLiteral(".png"))
                    || QFileInfo::exists(base + QStringLiteral(".csv"))
                    || QFileInfo::exists(base + QStringLiteral("-power.csv"));
         ++n)
        base = folder + stamp + QStringLiteral("-%1").arg(n);

    const QString png = base + QStringLiteral(".png");
    // The PNG is encoded into memory first so it can be written whole, like the CSV files.
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    if (!plotFrameImage().save(&buffer, "PNG") || !writeFileAtomically(png, pngBytes))
        saveFailed(png);
    // Each CSV is saved and logged on its own, so one failure does not stop the other.
    saveResultsCsv(base);
    saveSpectraCsv(base);
}

void SpectrumEQEForm::on_toolButtonEQESaveAs_clicked()
{
    if (!ensureDataFolder())
        return;
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("导出测量结果"),
                                           dataFolder() + QStringLiteral("eqe_measured.csv"),
                                           QStringLiteral("CSV文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // The dialog's default suffix, for a new name typed without one.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QStringLiteral(".csv");
    // resultsCsv(false) keeps every header as the table shows it.
    if (!writeFileAtomically(path, resultsCsv(false)))
        saveFailed(path);
}

void SpectrumEQEForm::on_toolButtonEQEExportReport_clicked()
{
    if (!ensureDataFolder())
        return;
    // Proposes a name made of the sanitized serial number and a timestamp, inside the data folder.
    const QString proposal = dataFolder() + safeFileNamePart(m_serialNumber) + QStringLiteral("-")
                             + AppClock::now().toString(QStringLiteral("yyyyMMddhhmmss"));
    QString selected;
    const QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"), proposal,
                                                 QStringLiteral("PDF(*.pdf)"), &selected,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(30, 30, 30, 30));
        // The cast selects the paged overload, so a long table continues on further pages.
        paintReport(static_cast<QPagedPaintDevice *>(&writer));
    }
    if (!writeFileAtomically(path, bytes))
        saveFailed(path);
}

void SpectrumEQEForm::paintReport(QPaintDevice *device)
{
    paintReportOn(device, nullptr);
}

void SpectrumEQEForm::paintReport(QPagedPaintDevice *device)
{
    paintReportOn(device, device);
}

void SpectrumEQEForm::paintReportOn(QPaintDevice *device, QPagedPaintDevice *paged)
{
    QPainter painter(device);
    // Every position below is in device pixels of the painter's viewport: w spans the page width,
    // and pageHeight bounds the table on paged devices.
    const int w = painter.viewport().width();
    const int pageHeight = painter.viewport().height();

    painter.setFont(reportFont(18, 36));
    painter.drawText(QRect(0, 10, w, 100), Qt::AlignCenter, QStringLiteral("实验操作记录报告"));

    SpectrumDevicePanelForm *panel = nullptr;
    if (mainWindow) {
        if (MainWindow::device_entry *entry = mainWindow->activatedDeviceEntry())
            panel = entry->panel;
    }
    auto line = [&](int y, const QString &text) {
        painter.drawText(QRect(100, y, w, 60), Qt::AlignLeft, text);
    };
    painter.setFont(reportFont(12, 20));
    line(210, QStringLiteral("实验编号：%1").arg(AppClock::now().toString(QStringLiteral("yyyyMMddhhmmss"))));
    line(310, QStringLiteral("操作仪器：%1").arg(panel ? panel->serialNumber() : QString()));
    line(410, QStringLiteral("操作用户：%1").arg(m_reportOperator));
    line(510, QStringLiteral("开始时间：%1").arg(AppClock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    line(610, QStringLiteral("结束时间：%1").arg(AppClock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    line(710, panel ? QStringLiteral("积分时间：%1").arg(panel->integrationTime()) : QStringLiteral("积分时间："));
    line(810, panel ? QStringLiteral("平均次数：%1").arg(panel->averagingTime()) : QStringLiteral("平均次数："));
    line(910, panel ? QStringLiteral("平滑次数：%1").arg(panel->smoothingTime()) : QStringLiteral("平滑次数："));

    // The figure is drawn at twice the frame's height. A frame 400 high fills y 1010 to 1810, and
    // the table then starts at 2·400 + 1060 = 1860.
    const QImage picture = plotFrameImage();
    const int h = ui->frmEqeRight->height();
    painter.drawImage(QRect(0, 1010, w, 2 * h), picture);

    const int rows = tableModel->rowCount();
    const int columns = tableModel->columnCount();
    qDebug("row:%d col:%d", rows, columns);
    // Without columns there is no table to draw and no column width to divide by.
    if (columns <= 0) {
        painter.end();
        return;
    }
    // The integer division makes every column a whole number of pixels. For example, w = 2400 over
    // 9 columns gives p = 266 and a table width q = 2394.
    const double p = double(w / columns);
    const int q = int(columns * p);
    int top = 2 * h + 1060;
    int row = 0;
    bool firstPage = true;
    for (;;) {
        int count = rows - row;
        if (paged) {
            // Rows below the bottom margin go on to the next page.
            const int fit = std::max(0, (pageHeight - top - 40) / 40);
            // The first page may hold only the header when no rows fit. Later pages take at least
            // one row, so every further page makes progress.
            count = std::min(count, firstPage ? fit : std::max(1, fit));
        }
        painter.drawRect(0, top, q, 40 + 40 * count);
        for (int i = 1; i < columns; ++i) {
            const int x = int(i * p);
            painter.drawLine(x, top, x, top + 40 + 40 * count);
        }
        for (int i = 1; i <= count; ++i)
            painter.drawLine(0, top + 40 * i, q, top + 40 * i);
        // The header row is repeated at the top of every page.
        painter.setFont(reportFont(12, 20));
        for (int c = 0; c < columns; ++c)
            painter.drawText(QRectF(c * p, top, p, 40), Qt::AlignCenter,
                             tableModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        painter.setFont(reportFont(10, 20));
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < columns; ++c)
                painter.drawText(QRectF(c * p, top + 40 + 40 * r, p, 40), Qt::AlignCenter,
                                 tableModel->data(tableModel->index(row + r, c), Qt::DisplayRole).toString());
        }
        row += count;
        // A non-paged device takes all remaining rows in the first pass.
        if (!paged || row >= rows)
            break;
        paged->newPage();
        // On later pages the table starts at the top of the page.
        top = 0;
        firstPage = false;
    }
    painter.end();
}
