#ifndef MEASUREMENTPARAMSFIFO_H
#define MEASUREMENTPARAMSFIFO_H

#include "common/spectrumcommon.h"

#include <mutex>

// Ten-slot first-in first-out queue of SMU commands. Pending commands are the slots
// from the read index up to the write index; both go back to 0 when it runs empty.
class MeasurementParamsFifo
{
public:
    static constexpr int kSlots = 10;

    // Appends a copy; false (and nothing stored) when all ten slots are pending.
    bool push(const SMUCommand &command);
    // Takes the oldest pending command; false when none is pending.
    bool pop(SMUCommand *command);
    bool isEmpty() const;
    int pendingCount() const;
    void clear();
    int readIndex() const;
    int writeIndex() const;
    SMUCommand slot(int index) const;

    std::mutex &mutex() { return m_mutex; }
    // For callers already holding mutex().
    bool popLocked(SMUCommand *command);
    bool isEmptyLocked() const { return m_read == m_write; }

private:
    mutable std::mutex m_mutex;
    SMUCommand m_slots[kSlots];
    int m_read = 0;
    int m_write = 0;
};

#endif // MEASUREMENTPARAMSFIFO_H
