#include "common/streamnumber.h"

#include <QString>

#include <charconv>
#include <cmath>

namespace StreamNumber {

namespace {

constexpr double kTwoPow53 = 9007199254740992.0;

// True when |v| lies exactly halfway between two numbers with `decimals` digits after
// the point (decimals may be negative: a tie between multiples of 10^-decimals).
bool isDecimalTie(double v, int decimals)
{
    const double a = std::fabs(v);
    if (decimals >= 0) {
        // v * 2^(decimals + 1) is an odd integer exactly when v is such a tie (a tie is
        // m * 10^-d / 2 with m odd, and a double is a dyadic fraction).
        if (decimals > 1100)
            return false;
        const double scaled = std::ldexp(a, decimals + 1);
        return scaled < kTwoPow53 && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0;
    }
    if (a >= kTwoPow53 || -decimals > 22)
        return true; // let Qt decide: rare, and not worth the exact check
    const double unit = std::pow(10.0, -decimals); // exact up to 10^22
    return std::fmod(a, unit) == unit / 2.0;
}

// Decimal exponent of a finite non-zero v: 10^e <= |v| < 10^(e+1).
int decimalExponent(double v)
{
    const double a = std::fabs(v);
    int e = int(std::floor(std::log10(a)));
    // log10 can land on the wrong side of a power of ten.
    if (a < std::pow(10.0, e))
        --e;
    else if (a >= std::pow(10.0, e + 1))
        ++e;
    return e;
}

} // namespace

void appendFixed(QByteArray &out, double v, int precision)
{
    // NaN fails the comparison and takes Qt's own call, as do huge values.
    if (precision >= 0 && precision <= 15 && std::fabs(v) < 1e15 && !isDecimalTie(v, precision)) {
        char buffer[48];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v == 0.0 ? 0.0 : v,
                                          std::chars_format::fixed, precision);
        if (result.ec == std::errc()) {
            out.append(buffer, int(result.ptr - buffer));
            return;
        }
    }
    out.append(QString::number(v, 'f', precision).toLatin1());
}

void appendGeneral(QByteArray &out, double v, int precision)
{
    if (precision < 1)
        precision = 1;
    if (std::isnan(v)) {
        out.append("nan");
        return;
    }
    if (std::isinf(v)) {
        out.append(v < 0 ? "-inf" : "inf");
        return;
    }
    if (v == 0.0) { // the stream writes no sign on a negative zero
        out.append('0');
        return;
    }
    // The last digit kept is at 10^(e - precision + 1), in fixed and exponent form alike.
    if (precision <= 17 && !isDecimalTie(v, precision - 1 - decimalExponent(v))) {
        char buffer[48];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v,
                                          std::chars_format::general, precision);
        if (result.ec == std::errc()) {
            out.append(buffer, int(result.ptr - buffer));
            return;
        }
    }
    out.append(QString::number(v, 'g', precision).toLatin1());
}

} // namespace StreamNumber
