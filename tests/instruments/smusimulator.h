#ifndef SMUSIMULATOR_H
#define SMUSIMULATOR_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A source-measure unit on the far side of a pseudo-terminal. Serial framing: commands
// end at a line feed (zero bytes ignored). USB framing: commands end at the VISA test
// seam's end-of-message byte, and every reply is followed by one.
class SmuSimulator
{
public:
    enum Model { K2400, K2450, K2636, K2902 };
    enum Behaviour { Normal, Silent, Garbage, Late, TooLong };

    SmuSimulator(Model model, bool usbFraming);
    ~SmuSimulator();

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    void setBehaviour(Behaviour behaviour, int lateMs = 2600);
    void setReading(double volt, double curr);
    void setIdentity(const QByteArray &idn); // without terminator
    // Commands as received: USB ones exactly, serial ones without line feed and zeros.
    QList<QByteArray> messages() const;
    QByteArray rawBytes() const;
    void clearMessages();
    // Waits (bounded) until `count` commands have arrived.
    bool waitForMessages(int count, int ms) const;
    // The instrument goes away: the master side is closed.
    void unplug();

private:
    void loop();
    void handle(const QByteArray &message);
    void answer(QByteArray text);
    QByteArray terminator() const;

    Model m_model;
    bool m_usb;
    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_slavePath;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    Behaviour m_behaviour = Normal;
    int m_lateMs = 2600;
    double m_volt = 1.5;
    double m_curr = 2.5e-3;
    QByteArray m_identity;
    QList<QByteArray> m_messages;
    QByteArray m_raw;
    QByteArray m_input;
    struct Due
    {
        long long atMs;
        QByteArray bytes;
    };
    std::vector<Due> m_due;
};

#endif // SMUSIMULATOR_H
