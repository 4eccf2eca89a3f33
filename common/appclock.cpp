/*
 * Gives the program one clock: both readers call the override function when one is set and the
 * system clock otherwise, and setNowForTesting swaps that function, an empty one falling back to
 * the system.
 */
#include "common/appclock.h"

namespace {
std::function<QDateTime()> &clockOverride()
{
    // A function-local static is built on first use, so the override exists before any caller
    // reads it.
    static std::function<QDateTime()> f;
    return f;
}
} // namespace

QDateTime AppClock::now()
{
    if (clockOverride())
        return clockOverride()();
    return QDateTime::currentDateTime();
}

qint64 AppClock::currentMSecsSinceEpoch()
{
    if (clockOverride())
        return clockOverride()().toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

void AppClock::setNowForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}
