/*
 * Maps each model name the panel offers to its source range and judges typed or computed levels
 * and limits against it. Text is parsed and scaled to V or A, then rounded by asSent to the number
 * that will actually be written. A level is then checked by magnitude against the model's range; a
 * limit must first be above zero and is then checked as a level.
 */
#include "instruments/smulimits.h"

#include <cmath>

namespace SmuLimits {

bool sourceRange(const QString &model, SourceRange *range)
{
    SourceRange r;
    if (model == QLatin1String("2400") || model == QLatin1String("2450"))
        r = {210.0, 1.05};
    else if (model == QLatin1String("2636"))
        r = {202.0, 1.515};
    else if (model == QLatin1String("2902"))
        r = {210.0, 3.03};
    else
        return false;
    // range may be null, so a caller can only ask whether the model is known.
    if (range)
        *range = r;
    return true;
}

double asSent(double value, int decimals)
{
    // Example: asSent(0.0123456, 2) formats "1.23e-02" and reads back 0.0123.
    if (decimals < 0 || !std::isfinite(value))
        return value;
    return QString::number(value, 'e', decimals).toDouble();
}

Verdict checkLevelValue(const QString &model, Quantity quantity, double value, int decimals)
{
    value = asSent(value, decimals);
    if (!std::isfinite(value))
        return NotANumber;
    SourceRange range;
    // An unknown model has no range, so every value for it is refused as BeyondRange.
    if (!sourceRange(model, &range))
        return BeyondRange;
    const double maximum = quantity == Voltage ? range.volts : range.amps;
    // A value typed at the range edge in another unit (1050 mA) may miss it by a rounding.
    return std::fabs(value) <= maximum * (1.0 + 1e-12) ? Accepted : BeyondRange;
}

Verdict checkLimitValue(const QString &model, Quantity quantity, double value, int decimals)
{
    value = asSent(value, decimals);
    // !(value > 0.0) also catches NaN. Rounding is already done, so the level check runs with
    // decimals -1.
    if (!std::isfinite(value) || !(value > 0.0))
        return NotAboveZero;
    return checkLevelValue(model, quantity, value);
}

namespace {
Verdict parse(const QString &text, double scale, double *value)
{
    bool ok = false;
    const double typed = text.trimmed().toDouble(&ok);
    // The product is checked too: 1e308 typed with scale 1e3 is finite but becomes infinite once
    // scaled.
    if (!ok || !std::isfinite(typed) || !std::isfinite(typed * scale))
        return NotANumber;
    *value = typed * scale;
    return Accepted;
}
} // namespace

Verdict checkLevel(const QString &model, Quantity quantity, const QString &text, double scale,
                   double *value, int decimals)
{
    double v = 0.0;
    Verdict verdict = parse(text, scale, &v);
    v = asSent(v, decimals);
    if (verdict == Accepted)
        verdict = checkLevelValue(model, quantity, v);
    if (verdict == Accepted && value)
        *value = v;
    return verdict;
}

Verdict checkLimit(const QString &model, Quantity quantity, const QString &text, double scale,
                   double *value, int decimals)
{
    double v = 0.0;
    Verdict verdict = parse(text, scale, &v);
    v = asSent(v, decimals);
    // Unlike checkLevel, a parse failure is reported as NotAboveZero here.
    verdict = verdict == Accepted ? checkLimitValue(model, quantity, v) : NotAboveZero;
    if (verdict == Accepted && value)
        *value = v;
    return verdict;
}

QString limitNotAboveZeroText()
{
    return QStringLiteral("输入限制值应大于0,请重新输入");
}

QString beyondRangeText()
{
    return QStringLiteral("输入值超出源表量程,请重新输入");
}

QString busyText()
{
    return QStringLiteral("源表正在被其他测试使用,请先停止");
}

} // namespace SmuLimits
