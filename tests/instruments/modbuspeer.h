#ifndef MODBUSPEER_H
#define MODBUSPEER_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// An eight-coil Modbus RTU unit on the far side of a pseudo-terminal. It records every
// request frame it receives and answers as a unit at `address` would, or stays silent,
// or answers with scripted bytes, after an optional delay.
class ModbusPeer
{
public:
    explicit ModbusPeer(int address = 254);
    ~ModbusPeer();

    QString path() const { return m_path; }
    void setSilent(bool silent);
    void setDelayMs(int ms);
    // The next replies, one per request, instead of the unit's own (empty: silent once).
    void script(const QList<QByteArray> &replies);
    void setCoils(int coils);
    int coils() const;
    QList<QByteArray> frames() const;
    void clearFrames();
    bool waitForFrames(int count, int ms) const;
    // The unit goes away for good: its side of the line is closed.
    void hangUp();

    static QByteArray withCrc(QByteArray frame);

private:
    void loop();
    QByteArray answer(const QByteArray &request); // with m_mutex held

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    int m_address;
    int m_coils = 0;
    bool m_silent = false;
    int m_delayMs = 0;
    QList<QByteArray> m_script;
    QList<QByteArray> m_frames;
};

#endif // MODBUSPEER_H
