#ifndef NUMERICHELPERS_H
#define NUMERICHELPERS_H

#include <QMap>
#include <memory>
#include <vector>

class QObject;

struct PresetRgb
{
    int red;
    int green;
    int blue;
};

// Colour of curve `index` from the fixed 130-entry table; any other index is black.
PresetRgb presetCurveColor(int index);

// Index of the element of the ascending array values[0..n-1] nearest to x; 0 when n <= 0.
int binarySearchNearest(const double *values, int n, double x);

// Index of the element nearest to x once both are scaled by 10^decimals and
// truncated; the first of equals wins; 0 for an empty array. Scaled values
// outside the int range are clamped to it (not-a-number counts as the lowest int).
int nearestIndex(std::vector<double> values, double x, int decimals);

// Centred moving average of half-width halfWidth, window shrinking at the ends; in place.
// Runs in O(n) whatever the width; a non-finite sample affects exactly the windows holding it.
void movingAverageSmooth(double *data, int n, int halfWidth);

// Natural cubic spline of a wavelength-keyed table onto a regular grid of `step`.
// Fewer than three points, non-finite input, a step below the resolution of the
// keys or a grid of more than 10^7 points gives an empty map.
QMap<double, double> resampleSpline(QMap<double, double> table, double step);

// The grid of resampleSpline without building it: keys and spline values are computed
// when asked for, identical to the entries of resampleSpline(table, step). A loader
// that wants a few thousand grid points out of half a million needs no more.
class SplineGrid
{
public:
    SplineGrid(const QMap<double, double> &table, double step);
    // The same from the table's keys and values, keys ascending.
    SplineGrid(const std::vector<double> &xs, const std::vector<double> &ys, double step);
    ~SplineGrid();
    SplineGrid(const SplineGrid &) = delete;
    SplineGrid &operator=(const SplineGrid &) = delete;

    // Grid points; 0 where resampleSpline gives an empty map.
    int size() const { return m_size; }
    // 0 <= index < size().
    double key(int index) const;
    double value(int index) const;
    // The index binarySearchNearest gives for x over all the keys.
    int nearest(double x) const;

private:
    struct Curve; // GSL's spline object
    std::unique_ptr<Curve> m_curve;
    int m_size = 0;
    double m_first = 0.0;
    double m_last = 0.0;
    double m_step = 0.0;
    int m_below = 0;           // grid points first + i * step that lie below the last key
    std::vector<double> m_keys; // the keys themselves, where rounding may repeat some
};

// Switches GSL's default error handler (which aborts the process) off. Safe to call
// more than once; the spline helper calls it on first use.
void disableGslAbort();

// Pause of ms milliseconds in a local event loop.
void delayMs(int ms);

// Waits in a local event loop until sender emits signal (SIGNAL() form) or ms pass;
// true when the signal came first.
bool waitForSignal(QObject *sender, const char *signal, int ms);

#endif // NUMERICHELPERS_H
