#ifndef SMULIMITS_H
#define SMULIMITS_H

#include <QString>

// What each supported source-measure unit can source, and the one check every level and
// limit a page types passes before it is queued: nothing the instrument cannot carry out,
// and nothing that did not parse, reaches it.
namespace SmuLimits {

// Source range in magnitude, from the models' data sheets.
struct SourceRange
{
    double volts = 0.0;
    double amps = 0.0;
};

// False for a model name the SMU panel does not offer ("2400", "2450", "2636", "2902").
bool sourceRange(const QString &model, SourceRange *range);

enum Verdict {
    Accepted,
    NotANumber,   // empty, not a number, or not finite
    NotAboveZero, // a limit of 0 or below
    BeyondRange,  // more than the model can source
};

enum Quantity { Voltage, Current };

// The checks judge the number the instrument will get: with `decimals` >= 0 the value is
// first rounded as QString::number(value, 'e', decimals) writes it (1.515 A sent with two
// decimals is 1.52 A). -1 leaves it as it is.

// A source level: any finite number whose magnitude the model can source. `text` is what
// was typed and `scale` turns it into V or A (1e-3 for mA). On Accepted, *value holds the
// level in V or A, rounded as it will be sent.
Verdict checkLevel(const QString &model, Quantity quantity, const QString &text, double scale,
                   double *value, int decimals = -1);
// A compliance limit: a finite number above 0 (NotAboveZero otherwise, also when it does
// not parse) that the model can source.
Verdict checkLimit(const QString &model, Quantity quantity, const QString &text, double scale,
                   double *value, int decimals = -1);
// The same checks on a number already parsed (a sweep's computed points).
Verdict checkLevelValue(const QString &model, Quantity quantity, double value, int decimals = -1);
Verdict checkLimitValue(const QString &model, Quantity quantity, double value, int decimals = -1);

// `value` as it reads back from QString::number(value, 'e', decimals); unchanged for -1.
double asSent(double value, int decimals);

// "输入限制值应大于0,请重新输入"
QString limitNotAboveZeroText();
// "输入值超出源表量程,请重新输入"
QString beyondRangeText();
// "源表正在被其他测试使用,请先停止"
QString busyText();

} // namespace SmuLimits

#endif // SMULIMITS_H
