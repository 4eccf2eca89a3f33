#ifndef STREAMNUMBER_H
#define STREAMNUMBER_H

#include <QByteArray>

// Numbers byte for byte as QTextStream writes them in the C locale, without the
// stream's cost per number: auto-saves run at up to 100 Hz and records hold
// millions of rows. std::to_chars rounds exact ties to even where the stream
// rounds them away from zero, writes a sign on -0 and on a NaN; those cases are
// handled here.
namespace StreamNumber {

// Fixed notation with `precision` decimals (stream << fixed << qSetRealNumberPrecision(p)).
void appendFixed(QByteArray &out, double v, int precision);

// The stream's default form: %g-like with `precision` significant digits (6 by default).
void appendGeneral(QByteArray &out, double v, int precision = 6);

} // namespace StreamNumber

#endif // STREAMNUMBER_H
