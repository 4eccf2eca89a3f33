#ifndef NUMERICHELPERS_H
#define NUMERICHELPERS_H

#include <QMap>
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

// Switches GSL's default error handler (which aborts the process) off. Safe to call
// more than once; the spline helper calls it on first use.
void disableGslAbort();

// Pause of ms milliseconds in a local event loop.
void delayMs(int ms);

// Waits in a local event loop until sender emits signal (SIGNAL() form) or ms pass;
// true when the signal came first.
bool waitForSignal(QObject *sender, const char *signal, int ms);

#endif // NUMERICHELPERS_H
