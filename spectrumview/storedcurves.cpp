// Stored curves of the spectrum view and the dialogs that style them and set
// the preset axes.
#include "spectrumview/spectrumwidgetform.h"

#include "ui_spectrumwidgetform.h"

#include "common/numerichelpers.h"
#include "common/xcustomplot.h"
#include "spectrumview/graphpresetsettingsdialog.h"
#include "spectrumview/graphsettingsdialog.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Modal over the whole application, deleted on close. A drawer means nothing
// on X11: a plain dialog window with title bar and close button.
void prepareDialog(QDialog *dialog, const QString &title)
{
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

// More than 1 % apart, compared in single precision.
bool wavelengthsDiffer(double a, double b)
{
    // Worked examples: 500 against 506 differ, since 500 < 600, while 500 against 505 do not,
    // since 500 < 500 is false. Two zeros never differ, but 0 against 0.001 does.
    const float fa = float(a);
    const float fb = float(b);
    const float difference = std::fabs(fa - fb);
    return std::min(std::fabs(fa), std::fabs(fb)) < 100.0f * difference;
}

// values names which SpectrumCurve vector a file with this suffix fills; line is only logged.
struct SuffixInfo
{
    const char *suffix;
    QVector<double> SpectrumCurve::*values;
    const char *line;
};

const SuffixInfo kSuffixes[] = {
    {"sc", &SpectrumCurve::scope, "新增原始光谱历史数据文件"},
    {"scd", &SpectrumCurve::scopeDark, "新增扣暗后光谱历史数据文件"},
    {"abs", &SpectrumCurve::absorbance, "新增吸光度历史数据文件"},
    {"trm", &SpectrumCurve::transmission, "新增透射率历史数据文件"},
    {"rfl", &SpectrumCurve::reflection, "新增反射率历史数据文件"},
    {"pow", &SpectrumCurve::power, "新增光功率历史数据文件"},
};

} // namespace

// Replaces every stored curve with the given files. It removes their graphs and resets the cursor
// list to "None" plus the serial number, with signals blocked during the refill. The cursor is
// then hidden.
void SpectrumWidgetForm::addHistorySpectra(QMap<QString, QMap<double, double>> datas)
{
    QCustomPlot *plot = ui->widgetPlot;
    for (const SpectrumCurve &curve : qAsConst(m_storedCurves)) {
        if (curve.graph)
            plot->removeGraph(curve.graph);
    }
    m_storedCurves.clear();

    {
        const QSignalBlocker blocker(ui->toolsCursorComboBox);
        ui->toolsCursorComboBox->clear();
        ui->toolsCursorComboBox->addItem(QStringLiteral("None"));
        ui->toolsCursorComboBox->addItem(m_serialNumber);
    }
    setCursorItemsVisible(false);
    m_cursorGraph = nullptr;
    ui->groupBoxTracerMonitor->hide();

    // Only files with exactly one sample per live pixel are loaded; with no live wavelengths, only
    // empty files pass.
    const int deviceLength = m_liveCurve.wavelengths.size();
    for (auto entry = datas.constBegin(); entry != datas.constEnd(); ++entry) {
        const QFileInfo info(entry.key());
        const QString suffix = info.suffix();
        const QString baseName = info.baseName();
        const QMap<double, double> &samples = entry.value();
        qDebug("新增历史数据文件:%s, 名称:%s", qUtf8Printable(entry.key()),
               qUtf8Printable(baseName));
        qDebug("新增历史数据文件类型:%s", qUtf8Printable(suffix));
        qDebug("当前设备波长范围:%d, 新增历史数据文件数据长度:%d", deviceLength, samples.size());
        if (samples.size() != deviceLength)
            continue;

        // QMap keys ascend, so wavelengths come out sorted and values line up with them index by
        // index.
        const QVector<double> wavelengths = samples.keys().toVector();
        const QVector<double> values = samples.values().toVector();
        // A mismatch is only reported: the file may still be worth a look.
        for (int i = 0; i < deviceLength; ++i) {
            if (wavelengthsDiffer(m_liveCurve.wavelengths.at(i), wavelengths.at(i))) {
                qDebug("当前设备波长:%0.6f, 新增历史数据文件数据波长:%0.6f",
                       m_liveCurve.wavelengths.at(i), wavelengths.at(i));
                qDebug("新增历史数据文件错误,此文件不属于该设备");
            }
        }

        QCPGraph *graph = plot->addGraph();
        // The count includes the graph just added. The index wraps back to 0 after 130, so graph
        // counts 1 and 132 get the same preset entry.
        const PresetRgb rgb = presetCurveColor((plot->graphCount() - 1) % 131);
        const QColor color(rgb.red, rgb.green, rgb.blue);

        SpectrumCurve curve;
        curve.visible = true;
        curve.name = baseName;
        // '+' and '-' are dropped, so "run+1", "run-1" and "run1" all yield the key "run1".
        curve.objectName = QString(baseName).remove(QLatin1Char('+')).remove(QLatin1Char('-'));
        curve.color = color;
        curve.width = graph->pen().width();
        curve.measureType = m_liveCurve.measureType;
        curve.wavelengths = wavelengths;
        // All six vectors are zero-filled at the file's length, then only the one matching the
        // suffix receives the values. An unknown suffix leaves every vector zero, yet the curve is
        // still added.
        const QVector<double> zeros(wavelengths.size(), 0.0);
        curve.scope = curve.scopeDark = curve.absorbance = zeros;
        curve.transmission = curve.reflection = curve.power = zeros;
        qDebug("新增历史数据文件值长度:%d", values.size());
        for (const SuffixInfo &known : kSuffixes) {
            if (suffix == QLatin1String(known.suffix)) {
                curve.*known.values = values;
                qDebug("%s", known.line);
                break;
            }
        }
        curve.graph = graph;
        graph->setPen(QPen(color, 1, Qt::SolidLine));
        graph->setName(curve.name);
        graph->setObjectName(curve.objectName);
        // The last argument tells the graph the keys are already sorted, which holds because they
        // come from QMap keys.
        graph->setData(curve.wavelengths, curve.values(), true);

        // Two file names can reduce to one key: the later curve replaces the
        // earlier one, whose graph would otherwise stay drawn out of reach.
        const auto previous = m_storedCurves.constFind(curve.objectName);
        if (previous != m_storedCurves.constEnd() && previous->graph)
            plot->removeGraph(previous->graph);
        // insert replaces any earlier curve stored under the same key.
        m_storedCurves.insert(curve.objectName, curve);
        ui->toolsCursorComboBox->addItem(curve.objectName);
    }

    // Autoscaling runs only when some file was loaded; replot runs regardless, so removed graphs
    // disappear.
    if (!m_storedCurves.isEmpty())
        autoScaleYAxis(plot);
    replot();
}

// An unknown name is ignored. If the cursor follows this graph, the cursor is cleared before
// removeGraph deletes the graph, so it is never left pointing at a removed graph.
void SpectrumWidgetForm::removeStoredCurve(QString name)
{
    const auto it = m_storedCurves.find(name);
    if (it == m_storedCurves.end())
        return;
    QCPGraph *graph = it->graph;
    if (graph) {
        if (graph == m_cursorGraph) {
            m_cursorGraph = nullptr;
            setCursorItemsVisible(false);
        }
        graph->setVisible(false);
        ui->widgetPlot->removeGraph(graph);
    }
    replot();
    m_storedCurves.erase(it);
    // Only the current selection changes; the name's item stays in the list.
    if (ui->toolsCursorComboBox->currentText() == name)
        ui->toolsCursorComboBox->setCurrentText(QStringLiteral("None"));
}

void SpectrumWidgetForm::setCurveVisible(const QString &objectName, bool visible)
{
    // A name that matches no curve does nothing.
    SpectrumCurve *curve = curveByObjectName(objectName);
    if (!curve)
        return;
    curve->visible = visible;
    if (curve->graph)
        curve->graph->setVisible(visible);
    // A curve hidden over a mode switch still holds the old mode's values.
    replotStoredCurves();
}

// The live curve goes in as its own entry, and stored curves go in keyed like m_storedCurves.
// Their visibility is read from the graph, not from curve.visible.
void SpectrumWidgetForm::on_toolButtonLegend_clicked()
{
    auto *dialog = new GraphSettingsDialog(this);
    prepareDialog(dialog, QStringLiteral("图表设置"));
    dialog->setMinimumSize(0, 0);

    CurveInfo live;
    live.name = m_liveCurve.name;
    live.objectName = m_liveCurve.objectName;
    live.visible = m_liveCurve.visible;
    live.color = m_liveCurve.color;
    live.width = m_liveCurve.width;
    dialog->addCurve(live);

    QMap<QString, CurveInfo> curves;
    for (auto it = m_storedCurves.constBegin(); it != m_storedCurves.constEnd(); ++it) {
        CurveInfo info;
        info.name = it->name;
        info.objectName = it->objectName;
        info.visible = it->graph && it->graph->visible();
        info.color = it->color;
        info.width = it->width;
        curves.insert(it.key(), info);
    }
    dialog->setCurves(curves);

    dialog->show();
    // Connections go to a dialog that deletes itself on close, which also ends these connections.
    connect(dialog, &GraphSettingsDialog::colorChanged, this, &SpectrumWidgetForm::setCurveColor);
    connect(dialog, &GraphSettingsDialog::visibleChanged, this,
            [this](QString name, bool visible) { setCurveVisible(name, visible); });
    connect(dialog, &GraphSettingsDialog::widthChanged, this, &SpectrumWidgetForm::setCurveWidth);
    connect(dialog, &GraphSettingsDialog::removeChanged, this,
            &SpectrumWidgetForm::removeStoredCurve);
}

void SpectrumWidgetForm::showPresetScaleDialog()
{
    QCustomPlot *plot = ui->widgetPlot;
    const QVector<double> &wavelengths = m_liveCurve.wavelengths;
    // With no live wavelengths, the device range offered is 0 to 0.
    const double first = wavelengths.isEmpty() ? 0.0 : wavelengths.first();
    const double last = wavelengths.isEmpty() ? 0.0 : wavelengths.last();
    auto *dialog = new GraphPresetSettingsDialog(first, last, plot->xAxis->range().lower,
                                                 plot->xAxis->range().upper,
                                                 plot->yAxis->range().lower,
                                                 plot->yAxis->range().upper, this);
    prepareDialog(dialog, QStringLiteral("更改图形预设比例"));
    dialog->show();
    connect(dialog, &GraphPresetSettingsDialog::graphPresetSettingChanged, this,
            &SpectrumWidgetForm::applyPresetScale);
}

void SpectrumWidgetForm::applyPresetScale(double xMin, double xMax, double yMin, double yMax)
{
    // Modes 0 to 5 each keep their own y range for later; the x range is shared by every mode. Any
    // other mode only sets the axes now.
    const int mode = m_liveCurve.measureType;
    qDebug("修改坐标轴范围,当前测量模式:%d, x轴[%0.2f-%0.2f], y轴[%0.2f-%0.2f]", mode, xMin, xMax,
           yMin, yMax);
    m_wavelengthMin = xMin;
    m_wavelengthMax = xMax;
    if (mode >= 0 && mode < 6) {
        m_rangeMin[mode] = yMin;
        m_rangeMax[mode] = yMax;
    }
    ui->widgetPlot->xAxis->setRange(m_wavelengthMin, m_wavelengthMax);
    ui->widgetPlot->yAxis->setRange(yMin, yMax);
    replot();
}
