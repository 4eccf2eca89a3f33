/*
 * Maps a display mode 0 to 5 onto one of the curve's value vectors and onto its file suffix. Any
 * other mode gives an empty vector or an empty string.
 */
#include "spectrumview/spectrumcurve.h"

QVector<double> SpectrumCurve::valuesForMode(int mode) const
{
    switch (mode) {
    case 0: return scope;
    case 1: return scopeDark;
    case 2: return absorbance;
    case 3: return transmission;
    case 4: return reflection;
    case 5: return power;
    default: return QVector<double>();
    }
}

QString SpectrumCurve::suffixForMode(int mode)
{
    static const char *const suffixes[] = {".sc", ".scd", ".abs", ".trm", ".rfl", ".pow"};
    if (mode < 0 || mode > 5)
        return QString();
    return QString::fromLatin1(suffixes[mode]);
}
