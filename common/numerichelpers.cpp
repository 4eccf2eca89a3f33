#include "common/numerichelpers.h"

#include <QEventLoop>
#include <QTimer>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

// A grid with more points than this is a caller's mistake, not a table to build
// (100 000 nm at 0.01 nm).
constexpr double kMaxResampledPoints = 1.0e7;

const PresetRgb kCurveColors[130] = {
    {255, 192, 203}, {220, 20, 60},   {219, 112, 147}, {255, 105, 180}, {199, 21, 133},
    {218, 112, 214}, {216, 191, 216}, {221, 160, 221}, {238, 130, 238}, {255, 0, 255},
    {255, 0, 255},   {139, 0, 139},   {128, 0, 128},   {186, 85, 211},  {148, 0, 211},
    {75, 0, 130},    {138, 43, 226},  {147, 112, 219}, {123, 104, 238}, {106, 90, 205},
    {72, 61, 139},   {230, 230, 250}, {248, 248, 255}, {0, 0, 255},     {0, 0, 205},
    {25, 25, 112},   {0, 0, 139},     {0, 0, 128},     {65, 105, 225},  {100, 149, 237},
    {176, 196, 222}, {119, 136, 153}, {112, 128, 144}, {30, 144, 255},  {240, 248, 255},
    {70, 130, 180},  {135, 206, 250}, {135, 206, 235}, {0, 191, 255},   {173, 216, 230},
    {176, 224, 230}, {95, 158, 160},  {240, 255, 255}, {224, 255, 255}, {175, 238, 238},
    {0, 255, 255},   {0, 255, 255},   {0, 206, 209},   {47, 79, 79},    {0, 139, 139},
    {0, 128, 128},   {72, 209, 204},  {32, 178, 170},  {64, 224, 208},  {127, 255, 212},
    {102, 205, 170}, {0, 250, 154},   {245, 255, 250}, {0, 255, 127},   {60, 179, 113},
    {46, 139, 87},   {240, 255, 240}, {144, 238, 144}, {152, 251, 152}, {143, 188, 143},
    {50, 205, 50},   {0, 255, 0},     {34, 139, 34},   {127, 255, 0},   {124, 252, 0},
    {173, 255, 47},  {85, 107, 47},   {154, 205, 50},  {107, 142, 35},  {245, 245, 220},
    {250, 250, 210}, {255, 255, 240}, {255, 255, 224}, {255, 255, 0},   {128, 128, 0},
    {189, 183, 107}, {255, 250, 205}, {238, 232, 170}, {240, 230, 140}, {255, 215, 0},
    {255, 248, 220}, {218, 165, 32},  {184, 134, 11},  {255, 250, 240}, {253, 245, 230},
    {245, 222, 179}, {255, 228, 181}, {255, 165, 0},   {255, 239, 213}, {255, 235, 205},
    {255, 222, 173}, {250, 235, 215}, {210, 180, 140}, {222, 184, 135}, {255, 228, 196},
    {255, 140, 0},   {250, 240, 230}, {205, 133, 63},  {244, 164, 96},  {210, 105, 30},
    {192, 14, 235},  {255, 245, 238}, {160, 82, 45},   {255, 160, 122}, {255, 127, 80},
    {255, 69, 0},    {255, 99, 71},   {255, 228, 225}, {250, 128, 114}, {255, 250, 250},
    {240, 128, 128}, {188, 143, 143}, {205, 92, 92},   {255, 0, 0},     {165, 42, 42},
    {178, 34, 34},   {139, 0, 0},     {128, 0, 0},     {255, 255, 255}, {245, 245, 245},
    {220, 220, 220}, {211, 211, 211}, {192, 192, 192}, {169, 169, 169}, {105, 105, 105},
};

// Truncates toward zero into the int range; what does not fit is clamped.
int clampedTrunc(double v)
{
    if (std::isnan(v))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

PresetRgb presetCurveColor(int index)
{
    if (index < 0 || index >= int(sizeof(kCurveColors) / sizeof(kCurveColors[0])))
        return PresetRgb{0, 0, 0};
    return kCurveColors[index];
}

namespace {

// The search of binarySearchNearest over any ascending sequence: the same steps, so
// ties between two neighbours are settled the same way.
template <typename KeyAt>
int searchNearest(int n, double x, KeyAt keyAt)
{
    if (n <= 1)
        return 0;
    int lo = 0, hi = n - 1, bestIndex = 0;
    double best = keyAt(0);
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const double v = keyAt(mid);
        if (std::fabs(best - x) > std::fabs(v - x)) {
            best = v;
            bestIndex = mid;
        }
        if (v > x)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return bestIndex;
}

} // namespace

int binarySearchNearest(const double *values, int n, double x)
{
    if (!values)
        return 0;
    return searchNearest(n, x, [values](int i) { return values[i]; });
}

int nearestIndex(std::vector<double> values, double x, int decimals)
{
    if (values.empty())
        return 0;
    const double factor = std::pow(10.0, decimals);
    // Differences of two clamped ints always fit in 64 bits.
    const long long target = clampedTrunc(factor * x);
    int best = 0;
    long long bestDistance = std::llabs(clampedTrunc(factor * values[0]) - target);
    for (int i = 1; i < int(values.size()); ++i) {
        const long long d = std::llabs(clampedTrunc(factor * values[i]) - target);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Every window [a, b] here is at most L = 2w + 1 long, so it lies in one or two
// consecutive blocks of length L. Its sum is then the block-suffix sum from a plus
// the block-prefix sum up to b: only samples of the window are ever added, so the
// rounding stays that of the window and inf/NaN reach exactly the windows holding them.
// A window inside one block starts at 0 (left edge), ends at n-1 (right edge, the
// last block ends there) or is the whole block.
void movingAverageSmooth(double *data, int n, int halfWidth)
{
    if (n < 1 || !data || halfWidth <= 0 || n < halfWidth)
        return;
    const int w = halfWidth;
    // Longer than the data it is just one block.
    const int blockLen = int(std::min<long long>(2LL * w + 1, n));

    // Block-suffix sums of the unsmoothed data.
    std::vector<double> suffix(static_cast<size_t>(n));
    for (int start = 0; start < n; start += blockLen) {
        const int last = std::min(start + blockLen, n) - 1;
        double s = 0.0;
        for (int i = last; i >= start; --i) {
            s = (i == last) ? data[i] : data[i] + s;
            suffix[size_t(i)] = s;
        }
    }

    // Forward pass: the right end b never decreases and always stays >= j, so the
    // samples still to be read are never the ones already overwritten.
    double prefix = 0.0;
    int b = -1;
    int blockStartB = -blockLen; // start of the block holding b
    int blockStartA = 0;         // start of the block holding a
    for (int j = 0; j < n; ++j) {
        const int h = std::min(w, std::min(j, n - 1 - j));
        const int a = j - h;
        const int bNew = j + h;
        while (b < bNew) {
            ++b;
            if (b == blockStartB + blockLen) {
                blockStartB = b;
                prefix = data[b];
            } else {
                prefix += data[b];
            }
        }
        while (a >= blockStartA + blockLen)
            blockStartA += blockLen;
        double sum;
        if (blockStartA != blockStartB)
            sum = suffix[size_t(a)] + prefix;
        else if (a == blockStartA)
            sum = prefix;
        else
            sum = suffix[size_t(a)];
        data[j] = sum / double(2 * h + 1);
    }
}

void disableGslAbort()
{
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

struct SplineGrid::Curve
{
    gsl_spline *spline;
    ~Curve() { gsl_spline_free(spline); }
};

SplineGrid::SplineGrid(const QMap<double, double> &table, double step)
    : SplineGrid(std::vector<double>(table.keyBegin(), table.keyEnd()),
                 std::vector<double>(table.begin(), table.end()), step)
{
}

SplineGrid::SplineGrid(const std::vector<double> &xs, const std::vector<double> &ys, double step)
{
    disableGslAbort();
    if (xs.size() < 3 || ys.size() != xs.size() || !std::isfinite(step) || !(step > 0))
        return;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return;
        if (i > 0 && !(xs[i] > xs[i - 1]))
            return;
    }
    // The grid is counted up front and each point computed from its index: repeated
    // addition stalls for ever once the step is below the resolution of the
    // wavelengths (a table around -1e15 nm), and drifts on long tables.
    const double first = xs.front();
    const double last = xs.back();
    const double span = last - first;
    if (!std::isfinite(span) || span / step > kMaxResampledPoints)
        return;
    if (!(first + step > first) || !(last - step < last))
        return;
    const long long count = static_cast<long long>(std::floor(span / step)) + 1;

    gsl_spline *spline = gsl_spline_alloc(gsl_interp_cspline, xs.size());
    if (!spline || gsl_spline_init(spline, xs.data(), ys.data(), xs.size()) != GSL_SUCCESS) {
        if (spline)
            gsl_spline_free(spline);
        return;
    }
    m_curve.reset(new Curve{spline});
    m_first = first;
    m_step = step;
    m_last = last;

    // Point i is min(first + i * step, last); one equal to the point before it is
    // dropped. With a step well above the spacing of doubles over the table,
    // first + i * step rises strictly, so only the points clamped to the last key
    // repeat and the keys follow from their index. Otherwise they are listed.
    const double magnitude = std::max(std::fabs(first), std::fabs(last));
    const double spacing = std::nextafter(magnitude, HUGE_VAL) - magnitude;
    if (step > 64.0 * spacing) {
        long long below = count;
        while (below > 0 && !(first + double(below - 1) * step < last))
            --below;
        m_below = int(below);
        m_size = int(below < count ? below + 1 : below);
        return;
    }
    for (long long i = 0; i < count; ++i) {
        const double f = std::min(first + double(i) * step, last);
        if (!m_keys.empty() && !(f > m_keys.back()))
            continue;
        m_keys.push_back(f);
    }
    m_size = int(m_keys.size());
}

SplineGrid::~SplineGrid() = default;

double SplineGrid::key(int index) const
{
    if (!m_keys.empty())
        return m_keys[size_t(index)];
    return index < m_below ? m_first + double(index) * m_step : m_last;
}

double SplineGrid::value(int index) const
{
    // Every key lies within the table, where the spline always has a value.
    double y = std::numeric_limits<double>::quiet_NaN();
    gsl_spline_eval_e(m_curve->spline, key(index), nullptr, &y);
    return y;
}

int SplineGrid::nearest(double x) const
{
    return searchNearest(m_size, x, [this](int i) { return key(i); });
}

QMap<double, double> resampleSpline(QMap<double, double> table, double step)
{
    const SplineGrid grid(table, step);
    QMap<double, double> result;
    for (int i = 0; i < grid.size(); ++i)
        result.insert(result.cend(), grid.key(i), grid.value(i)); // keys ascend: append at the end
    return result;
}

void delayMs(int ms)
{
    QEventLoop loop;
    // Qt refuses a negative time-out and would leave the loop running for ever.
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

bool waitForSignal(QObject *sender, const char *signal, int ms)
{
    QEventLoop loop;
    if (sender && signal)
        QObject::connect(sender, signal, &loop, SLOT(quit()));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(std::max(ms, 0)); // a negative interval would never start
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool signalFirst = timer.isActive();
    timer.stop();
    return signalFirst;
}
