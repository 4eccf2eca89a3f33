#ifndef SPECTRUMPLOTTOOLS_H
#define SPECTRUMPLOTTOOLS_H

#include <QString>
#include <QVector>

// Widget-free pieces of the spectrum view's scaling, cursor and base line.
namespace SpectrumPlotTools {

// Pixel reach within which a press grabs the cursor line or the base line.
constexpr double kGrabReach = 3.0;

enum class Grab { None, Cursor, BaseLine };

// Less than the reach; round-off of pixel/coordinate conversions does not count.
inline bool withinReach(double distance)
{
    return distance < kGrabReach - 1e-6;
}

// Which line a left press takes. Of equal distances only the base line is checked.
Grab pickLine(bool cursorShown, double cursorDistance, bool baseLineShown, double baseLineDistance);

// Smallest and largest finite value widened by a tenth of their span on each side;
// false when there is nothing finite or the span is empty.
bool rangeWithMargin(const QVector<double> &values, double *lower, double *upper);

// Appends the finite values of samples firstIndex..lastIndex (clamped to both vectors).
void appendFiniteValues(const QVector<double> &values, int firstIndex, int lastIndex,
                        QVector<double> *out);

// Index of the sample nearest to x whose value is finite; -1 when there is none.
// keys ascending; only the common length of keys and values counts.
int nearestFiniteIndex(const QVector<double> &keys, const QVector<double> &values, double x);

// First index whose wavelength is not less than x; -1 when x lies outside the range.
int firstIndexNotBelow(const QVector<double> &wavelengths, double x);

QString cursorLabelText(const QString &curveName, double x, double value);
QString monitorLabelText(double wavelength, double value);
QString baseLineLabelText(double y);

} // namespace SpectrumPlotTools

#endif // SPECTRUMPLOTTOOLS_H
