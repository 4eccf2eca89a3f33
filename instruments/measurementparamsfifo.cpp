/*
 * Implements the ten-slot command queue as an array with a read index and a write index under one
 * mutex. A push that reaches the end of the array first moves the pending slots to the front. A
 * pop that empties the queue resets both indices to 0.
 */
#include "instruments/measurementparamsfifo.h"

bool MeasurementParamsFifo::push(const SMUCommand &command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Example: read 3 and write 10 give 7 pending. They move to slots 0–6, slots 7–9 are reset to
    // default commands, and the new command goes into slot 7.
    if (m_write >= kSlots) {
        if (m_read == 0)
            return false; // ten pending: refused, the caller is told
        const int pending = m_write - m_read;
        for (int i = 0; i < pending; ++i)
            m_slots[i] = m_slots[m_read + i];
        for (int i = pending; i < kSlots; ++i)
            m_slots[i] = SMUCommand();
        m_read = 0;
        m_write = pending;
    }
    m_slots[m_write++] = command;
    return true;
}

// Does not lock; callers must hold mutex(). Resetting both indices when the last command leaves
// keeps the whole array free for the next pushes.
bool MeasurementParamsFifo::popLocked(SMUCommand *command)
{
    if (m_read == m_write)
        return false;
    *command = m_slots[m_read++];
    if (m_read == m_write) {
        m_read = 0;
        m_write = 0;
    }
    return true;
}

bool MeasurementParamsFifo::pop(SMUCommand *command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return popLocked(command);
}

bool MeasurementParamsFifo::isEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_read == m_write;
}

int MeasurementParamsFifo::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_write - m_read;
}

void MeasurementParamsFifo::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SMUCommand &c : m_slots)
        c = SMUCommand();
    m_read = 0;
    m_write = 0;
}

int MeasurementParamsFifo::readIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_read;
}

int MeasurementParamsFifo::writeIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_write;
}

SMUCommand MeasurementParamsFifo::slot(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index outside 0 to 9 gives a default command instead of reading past the array.
    return index >= 0 && index < kSlots ? m_slots[index] : SMUCommand();
}
