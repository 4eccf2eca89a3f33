/*
 * Helpers with no widget code behind the spectrum view's hit testing, y auto-scaling, cursor
 * snapping and label text. pickLine and withinReach decide whether a left press lands on the
 * cursor line or the base line. rangeWithMargin and appendFiniteValues turn the samples in view
 * into a padded y range. nearestFiniteIndex and firstIndexNotBelow map a wavelength to a sample
 * index. The three label functions format the read-outs. Every function is a pure function of its
 * arguments; none keeps state between calls.
 */
#include "spectrumview/spectrumplottools.h"

#include <algorithm>
#include <cmath>

namespace SpectrumPlotTools {

Grab pickLine(bool cursorShown, double cursorDistance, bool baseLineShown, double baseLineDistance)
{
    // With both lines shown, only the nearer one is tested and a tie goes to the base line. For
    // example, cursor 2 px and base 1 px gives BaseLine; cursor 1 px and base 5 px gives Cursor;
    // cursor 4 px and base 6 px gives None. A distance of exactly 3 px is out of reach.
    if (cursorShown && baseLineShown) {
        if (cursorDistance < baseLineDistance)
            return withinReach(cursorDistance) ? Grab::Cursor : Grab::None;
        return withinReach(baseLineDistance) ? Grab::BaseLine : Grab::None;
    }
    if (cursorShown)
        return withinReach(cursorDistance) ? Grab::Cursor : Grab::None;
    if (baseLineShown)
        return withinReach(baseLineDistance) ? Grab::BaseLine : Grab::None;
    return Grab::None;
}

bool rangeWithMargin(const QVector<double> &values, double *lower, double *upper)
{
    bool any = false;
    double smallest = 0.0;
    double largest = 0.0;
    // NaN and infinite samples are skipped, so gaps in a spectrum do not stretch the range.
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        if (!any) {
            smallest = largest = v;
            any = true;
        } else {
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    // Nothing finite, or every finite value equal, returns false and leaves *lower and *upper
    // untouched. For example, {2, NaN, 12} gives a margin of 1 and a range of 1..13, while {5, 5}
    // gives false.
    if (!any || !(largest > smallest))
        return false;
    const double margin = (largest - smallest) / 10.0;
    *lower = smallest - margin;
    *upper = largest + margin;
    // The margin can overflow to infinity for values near the double limits; that case also
    // returns false.
    return std::isfinite(*lower) && std::isfinite(*upper);
}

void appendFiniteValues(const QVector<double> &values, int firstIndex, int lastIndex,
                        QVector<double> *out)
{
    // Indices are clamped to the values vector only. firstIndex > lastIndex or an empty vector
    // appends nothing, and out is appended to, never cleared.
    const int first = std::max(firstIndex, 0);
    const int last = std::min(lastIndex, values.size() - 1);
    for (int i = first; i <= last; ++i) {
        if (std::isfinite(values.at(i)))
            out->append(values.at(i));
    }
}

int nearestFiniteIndex(const QVector<double> &keys, const QVector<double> &values, double x)
{
    const int n = std::min(keys.size(), values.size());
    // The keys must be ascending for lower_bound. Only the first n pairs are searched.
    if (n == 0 || !std::isfinite(x))
        return -1;
    // Lower bound, then walk outwards past samples without a usable value.
    const int split = int(std::lower_bound(keys.constBegin(), keys.constBegin() + n, x)
                          - keys.constBegin());
    auto usable = [&](int i) { return std::isfinite(keys.at(i)) && std::isfinite(values.at(i)); };
    int left = split - 1;
    int right = split;
    // Each side skips samples whose key or value is not finite. For example, keys {400,401,402},
    // values {1,NaN,3} and x = 401.2 give split 2 and left 1→0, then 1.2 against 0.8 picks index
    // 2.
    while (left >= 0 && !usable(left))
        --left;
    while (right < n && !usable(right))
        ++right;
    if (left < 0 && right >= n)
        return -1;
    if (left < 0)
        return right;
    if (right >= n)
        return left;
    // Of equal distances the earlier sample wins.
    return (x - keys.at(left)) <= (keys.at(right) - x) ? left : right;
}

int firstIndexNotBelow(const QVector<double> &wavelengths, double x)
{
    if (wavelengths.isEmpty() || !std::isfinite(x))
        return -1;
    // This assumes ascending wavelengths. For example, with {400,401,402}, x = 400.5 gives 1, x =
    // 402 gives 2, and x = 399 or 403 gives -1.
    if (x < wavelengths.first() || x > wavelengths.last())
        return -1;
    return int(std::lower_bound(wavelengths.constBegin(), wavelengths.constEnd(), x)
               - wavelengths.constBegin());
}

QString cursorLabelText(const QString &curveName, double x, double value)
{
    return curveName + QStringLiteral("=>") + monitorLabelText(x, value);
}

QString monitorLabelText(double wavelength, double value)
{
    // Both numbers have three decimals, so 500 and 12.5 show as 500.000 and 12.500.
    return QStringLiteral("波长:") + QString::number(wavelength, 'f', 3) + QStringLiteral("值:")
           + QString::number(value, 'f', 3);
}

QString baseLineLabelText(double y)
{
    // Two decimals, for example 1.5 shows as 1.50.
    return QString::number(y, 'f', 2);
}

} // namespace SpectrumPlotTools
