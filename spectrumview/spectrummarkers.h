#ifndef SPECTRUMMARKERS_H
#define SPECTRUMMARKERS_H

#include <QString>
#include <vector>

// Candidate local maxima, ascending. A candidate rises (or stays level) from its
// left neighbour and falls to its right one; the last difference is not used, so
// n-2 counts whenever it is not below n-3. With minDistance > 0, candidates within
// that many samples of a higher one taken before are dropped.
std::vector<int> findPeakIndices(std::vector<double> values, int minDistance);

// Widget-free parts of the peak, valley and width markers.
namespace SpectrumMarkers {

extern const char *const kPeakPrefix;
extern const char *const kValleyPrefix;
extern const char *const kWidthPrefix;

// Index in values of the highest candidate among samples first..last (first of
// equals); -1 when the window holds none.
int highestCandidate(const std::vector<double> &values, int first, int last);

// Outermost samples around peak still at or above half its value, walking the
// whole curve.
void halfMaximumEdges(const std::vector<double> &values, int peak, int *left, int *right);

QString peakLabel(double wavelength, double value);
QString valleyLabel(double wavelength, double value);
QString widthPeakLabel(double wavelength, double value);
QString widthText(double width);

} // namespace SpectrumMarkers

#endif // SPECTRUMMARKERS_H
