#ifndef APPCLOCK_H
#define APPCLOCK_H

#include <QDateTime>
#include <functional>

// The wall clock the program stamps its files and samples with. Tests set a
// fixed or stepping clock so written files compare byte for byte.
namespace AppClock {
QDateTime now();              // local time
qint64 currentMSecsSinceEpoch();
// An empty function restores the system clock.
void setNowForTesting(std::function<QDateTime()> clock);
}

#endif // APPCLOCK_H
