/*
 * Finds and marks peaks, valleys and half-maximum widths on the spectrum plot, and removes those
 * marks again. A click reaches selectCurveFor, which either picks the only visible graph or lets a
 * list dialog pick one, and then calls the chosen search. Each search copies the graph's points,
 * snaps the click to a sample and looks for the highest local-maximum candidate in a sample window
 * around it. It then adds plot items; valleys reuse the peak search on negated values. Marks are
 * recognised later only by their object-name prefixes, on which both countItems and clearMarkers
 * depend.
 */
#include "spectrumview/spectrummarkers.h"

#include "spectrumview/graphlistform.h"
#include "spectrumview/spectrumwidgetform.h"

#include "ui_spectrumwidgetform.h"

#include "common/numerichelpers.h"
#include "common/xcustomplot.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>

#include <algorithm>
#include <map>

const char *const SpectrumMarkers::kPeakPrefix = "PeakLine_";
const char *const SpectrumMarkers::kValleyPrefix = "ValleyLine_";
const char *const SpectrumMarkers::kWidthPrefix = "FWHM_";

std::vector<int> findPeakIndices(std::vector<double> values, int minDistance)
{
    const int n = int(values.size());
    std::vector<int> candidates;
    if (n < 3)
        return candidates;
    // sign[k] is the direction from sample k to k+1, and the last two entries stay -1. Example:
    // values {1,3,2} give sign {1,-1,-1} and candidate 1.
    std::vector<int> sign(n, -1);
    for (int k = 0; k <= n - 3; ++k)
        sign[k] = values[k + 1] - values[k] >= 0 ? 1 : -1;
    // A level step counts as rising, so on a flat top the last sample of the plateau is the
    // candidate: {1,2,2,1} gives 2.
    for (int i = 1; i <= n - 2; ++i) {
        if (sign[i] - sign[i - 1] < 0)
            candidates.push_back(i);
    }
    if (minDistance <= 0 || candidates.empty())
        return candidates;

    // Higher candidates claim their neighbourhood first, and stable_sort keeps the leftmost of
    // equal heights ahead.
    std::vector<int> byValue = candidates;
    std::stable_sort(byValue.begin(), byValue.end(),
                     [&values](int a, int b) { return values[a] > values[b]; });
    std::vector<int> taken;
    for (int candidate : byValue) {
        const bool near = std::any_of(taken.begin(), taken.end(), [&](int t) {
            return std::abs(candidate - t) <= minDistance;
        });
        if (!near)
            taken.push_back(candidate);
    }
    // The result is sorted back to ascending index order.
    std::sort(taken.begin(), taken.end());
    return taken;
}

int SpectrumMarkers::highestCandidate(const std::vector<double> &values, int first, int last)
{
    // Bounds that are out of range or reversed give -1 instead of reading outside values.
    if (first < 0 || last >= int(values.size()) || first > last)
        return -1;
    // Candidates are searched inside this copy only, so neither end sample of the window can ever
    // be a candidate.
    const std::vector<double> window(values.begin() + first, values.begin() + last + 1);
    int best = -1;
    // The strict > keeps the first of equal heights.
    for (int candidate : findPeakIndices(window, 0)) {
        if (best < 0 || window[candidate] > window[best])
            best = candidate;
    }
    return best < 0 ? -1 : first + best;
}

void SpectrumMarkers::halfMaximumEdges(const std::vector<double> &values, int peak, int *left,
                                       int *right)
{
    const int n = int(values.size());
    // The threshold is half the value measured from zero. Example: a peak of 10 gives 5, and l and
    // r end on the last samples still at or above 5, with no interpolation.
    const double half = values[peak] / 2.0;
    int l = peak;
    // The walk is not limited to any search window; it runs until a sample drops below half or the
    // curve ends.
    while (l > 0 && values[l - 1] >= half)
        --l;
    int r = peak;
    while (r < n - 1 && values[r + 1] >= half)
        ++r;
    *left = l;
    *right = r;
}

QString SpectrumMarkers::peakLabel(double wavelength, double value)
{
    return QStringLiteral("Peak = %1nm(%2)").arg(wavelength, 0, 'f', 2).arg(value, 0, 'f', 2);
}

QString SpectrumMarkers::valleyLabel(double wavelength, double value)
{
    return QStringLiteral("Valley = %1nm(%2)").arg(wavelength, 0, 'f', 2).arg(value, 0, 'f', 2);
}

QString SpectrumMarkers::widthPeakLabel(double wavelength, double value)
{
    return QStringLiteral("Peak=%1nm(%2)").arg(wavelength, 0, 'f', 3).arg(value, 0, 'f', 3);
}

QString SpectrumMarkers::widthText(double width)
{
    return QStringLiteral("%1nm").arg(width, 0, 'f', 3);
}

// ---------------------------------------------------------------- the view's part

namespace {

using namespace SpectrumMarkers;

bool readGraph(QCustomPlot *plot, int graphIndex, std::vector<double> *keys,
               std::vector<double> *values)
{
    // An out-of-range index gives false and leaves both vectors empty.
    if (graphIndex < 0 || graphIndex >= plot->graphCount())
        return false;
    const auto data = plot->graph(graphIndex)->data();
    keys->reserve(data->size());
    values->reserve(data->size());
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        keys->push_back(it->key);
        values->push_back(it->value);
    }
    return true;
}

// An item counts once even when several prefixes match its name.
int countItems(QCustomPlot *plot, std::initializer_list<const char *> prefixes)
{
    int count = 0;
    for (int i = 0; i < plot->itemCount(); ++i) {
        const QString name = plot->item(i)->objectName();
        for (const char *prefix : prefixes) {
            if (name.contains(QLatin1String(prefix))) {
                ++count;
                break;
            }
        }
    }
    return count;
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace

void SpectrumWidgetForm::addMarkerLine(const QString &prefix, double x, const QString &label)
{
    QCustomPlot *plot = ui->widgetPlot;
    // Peak and valley lines share one counter, so k is both the name suffix and the label's
    // stacking slot. The peak line of a width search counts too.
    const int k = countItems(plot, {kPeakPrefix, kValleyPrefix});
    auto *line = new XCPItemStraightLine(plot);
    line->setObjectName(prefix + QString::number(k));
    line->setLayer(QStringLiteral("overlay"));
    line->setPen(QPen(QBrush(Qt::blue), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    line->setClipToAxisRect(true);
    line->setVisible(true);
    // Both points share x, which makes the line vertical.
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    // Later labels sit lower, so they do not cover each other.
    const QFontMetrics metrics(QApplication::font());
    const int h = metrics.boundingRect(label).height();
    // The label offset grows by one label height plus 2 per existing line: a height of 14 and k =
    // 2 give 32.
    line->setText(label, k * (h + 2), 1);
}

void SpectrumWidgetForm::findPeak(int graphIndex, double x)
{
    std::vector<double> keys, values;
    // A graph without data (the live curve before its first spectrum) has no peak.
    if (!readGraph(ui->widgetPlot, graphIndex, &keys, &values) || keys.empty())
        return;
    const int n = int(keys.size());
    const int u = nearestIndex(keys, x, 3);
    qDebug("<寻峰>位置:%d, 波长:%0.2f", u, keys[u]);
    // The search window is 10 samples on each side of the snapped sample, clipped to the curve: u
    // = 5 gives samples 0 to 15.
    const int p = highestCandidate(values, std::max(0, u - 10), std::min(n - 1, u + 10));
    // A window without a candidate, such as a monotonic stretch, adds nothing.
    if (p < 0)
        return;
    addMarkerLine(QLatin1String(kPeakPrefix), keys[p], peakLabel(keys[p], values[p]));
    replot();
}

void SpectrumWidgetForm::findValley(int graphIndex, double x)
{
    std::vector<double> keys, values;
    if (!readGraph(ui->widgetPlot, graphIndex, &keys, &values) || keys.empty())
        return;
    const int n = int(keys.size());
    const int u = nearestIndex(keys, x, 3);
    qDebug("[%s] <寻峰>位置:%d, 值:%0.2f", qUtf8Printable(timeStamp()), u, keys[u]);
    // A valley is a peak of the negated curve. The label still shows the original value.
    std::vector<double> negated(values.size());
    std::transform(values.begin(), values.end(), negated.begin(), [](double v) { return -v; });
    const int p = highestCandidate(negated, std::max(0, u - 10), std::min(n - 1, u + 10));
    if (p < 0)
        return;
    addMarkerLine(QLatin1String(kValleyPrefix), keys[p], valleyLabel(keys[p], values[p]));
    replot();
}

void SpectrumWidgetForm::findFwhm(int graphIndex, double x)
{
    QCustomPlot *plot = ui->widgetPlot;
    std::vector<double> keys, values;
    if (!readGraph(plot, graphIndex, &keys, &values))
        return;
    const int n = int(keys.size());
    // An empty graph answers 0 here and is refused like a click on the first sample.
    const int u = nearestIndex(keys, x, 3);
    // The snapped sample needs a neighbour on each side; the first and last samples are refused
    // with a warning.
    if (u == 0) {
        emit logMessage(SpectrumCommon::LL_WARNING, m_serialNumber,
                        QStringLiteral("半高峰宽起始点错误"));
        return;
    }
    if (u >= n - 1) {
        emit logMessage(SpectrumCommon::LL_WARNING, m_serialNumber,
                        QStringLiteral("半高峰宽终止点错误"));
        return;
    }
    // The width search uses a wider window of 20 samples each side: u = 30 on a 40-sample curve
    // gives 10 to 39.
    const int first = std::max(0, u - 20);
    const int last = std::min(n - 1, u + 20);
    qDebug("鼠标点击位置:%d, 波长:%0.2f, 寻峰开始位置:%d, 寻峰结束位置:%d", u, keys[u], first,
           last);
    const std::vector<double> window(values.begin() + first, values.begin() + last + 1);
    const std::vector<int> candidates = findPeakIndices(window, 0);
    if (candidates.empty()) {
        emit logMessage(SpectrumCommon::LL_INFO, m_serialNumber, QStringLiteral("未发现峰值"));
        return;
    }
    for (int i = 0; i < int(candidates.size()); ++i) {
        const int sample = first + candidates[i];
        qDebug("峰值序号[%d]:%d, 序号:%d, 波长:%0.2f, 强度:%0.2f", i, candidates[i], sample,
               keys[sample], values[sample]);
    }
    // The candidates were found non-empty above, so p is a valid index here.
    const int p = highestCandidate(values, first, last);
    qDebug("峰值:%0.2f---%0.2f", keys[p], values[p]);
    addMarkerLine(QLatin1String(kPeakPrefix), keys[p], widthPeakLabel(keys[p], values[p]));

    int left = p, right = p;
    halfMaximumEdges(values, p, &left, &right);
    // The width is in key units between the outermost half-maximum samples. It is 0 when both
    // neighbours of the peak fall below half.
    const double width = keys[right] - keys[left];

    // Each search adds a rectangle and a text that share one name, so m goes 0, 2, 4 across
    // searches.
    const int m = countItems(plot, {kWidthPrefix});
    const QString name = QLatin1String(kWidthPrefix) + QString::number(m);
    const PresetRgb rgb = presetCurveColor(m % 131);

    auto *rect = new QCPItemRect(plot);
    rect->setObjectName(name);
    rect->setPen(QPen(Qt::transparent));
    rect->setBrush(QBrush(QColor(rgb.red, rgb.green, rgb.blue, 60), Qt::SolidPattern));
    rect->setClipAxisRect(plot->axisRect(0));
    rect->setClipToAxisRect(true);
    // The rectangle spans the half-maximum edges, from the peak height down to the y axis's lower
    // bound at this moment. That bound is stored as a number, so it does not follow later changes
    // to the range.
    rect->topLeft->setCoords(keys[left], values[p]);
    rect->bottomRight->setCoords(keys[right], plot->yAxis->range().lower);
    rect->setVisible(true);

    auto *text = new QCPItemText(plot);
    text->setObjectName(name);
    QFont font;
    font.setPixelSize(16);
    text->setFont(font);
    text->setColor(Qt::red);
    text->setPen(QPen(Qt::transparent));
    text->setBrush(QBrush(Qt::transparent));
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->position->setCoords(keys[right], values[p]);
    text->setText(widthText(width));
    text->setVisible(true);
    replot();
}

void SpectrumWidgetForm::selectCurveFor(double x, void (SpectrumWidgetForm::*search)(int, double))
{
    QCustomPlot *plot = ui->widgetPlot;
    QStringList names;
    QMap<QString, int> byName;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph *graph = plot->graph(i);
        // Only visible graphs are offered. byName keeps one index per name, so graphs sharing a
        // name map to the last one.
        if (!graph->visible())
            continue;
        names.append(graph->name());
        byName.insert(graph->name(), i);
    }
    if (names.isEmpty())
        return;
    // With a single visible graph the search runs at once, without a dialog.
    if (names.size() == 1) {
        (this->*search)(byName.first(), x);
        return;
    }
    // The dialog's parent is this form and it deletes itself on close. The search runs later from
    // its signal, after this function has returned.
    auto *dialog = new GraphListForm(names, this);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("选择曲线"));
    // A drawer means nothing on X11: a plain modal dialog window.
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumHeight(100000);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    dialog->show();
    // byName, x and search are captured by value because the lambda outlives this call. Using the
    // dialog as context ends the connection when the dialog is deleted.
    connect(dialog, &GraphListForm::selectedGraph, dialog, [byName, this, x, search](QString name) {
        const auto it = byName.constFind(name);
        if (it != byName.constEnd())
            (this->*search)(it.value(), x);
    });
}

void SpectrumWidgetForm::selectCurveForPeak(double x)
{
    selectCurveFor(x, &SpectrumWidgetForm::findPeak);
}

void SpectrumWidgetForm::selectCurveForValley(double x)
{
    selectCurveFor(x, &SpectrumWidgetForm::findValley);
}

void SpectrumWidgetForm::selectCurveForFwhm(double x)
{
    selectCurveFor(x, &SpectrumWidgetForm::findFwhm);
}

void SpectrumWidgetForm::clearMarkers()
{
    QCustomPlot *plot = ui->widgetPlot;
    // The loop walks backwards so that removing an item does not shift the indices still to visit.
    for (int i = plot->itemCount() - 1; i >= 0; --i) {
        const QString name = plot->item(i)->objectName();
        if (name.contains(QLatin1String(kPeakPrefix)) || name.contains(QLatin1String(kValleyPrefix))
            || name.contains(QLatin1String(kWidthPrefix)))
            plot->removeItem(i);
    }
    replot();
}
