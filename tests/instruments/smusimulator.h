#ifndef SMUSIMULATOR_H
#define SMUSIMULATOR_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A source-measure unit on the far side of a pseudo-terminal. Serial framing: commands
// end at a line feed (zero bytes ignored). USB framing: commands end at the VISA test
// seam's end-of-message byte, and every reply is followed by one.
//
// A small LED sits on the output. The model's own command language sets the source
// function, the levels, the limits and the output state; readings are the LED's
// operating point (0 V, 0 A with the output off) unless setReading fixed them.
class SmuSimulator
{
public:
    enum Model { K2400, K2450, K2636, K2902 };
    enum Behaviour { Normal, Silent, Garbage, Late, TooLong };
    enum SourceMode { SourceVoltage, SourceCurrent };

    // I = Is (exp(V / (n Vt)) - 1). The defaults give about 2.68 V at 1 mA, a green LED.
    struct Led
    {
        double saturationCurrent = 1e-18; // Is, A
        double ideality = 3.0;            // n
        double thermalVoltage = 0.025852; // Vt, V (300 K)

        double current(double volt) const;
        double voltage(double curr) const; // -inf at or below -Is
    };

    struct State
    {
        bool outputOn = false;
        SourceMode mode = SourceVoltage;
        double level = 0.0;        // of the selected function, V or A
        double voltageLimit = 20.0; // V, while sourcing current
        double currentLimit = 0.1;  // A, while sourcing voltage
        double volt = 0.0;         // at the LED, limits applied; 0 with the output off
        double curr = 0.0;
    };
    // Runs in the simulator's thread, without its lock, whenever the output state,
    // the source function, the level or a limit changed what the LED sees.
    using StateCallback = std::function<void(const State &)>;

    SmuSimulator(Model model, bool usbFraming);
    ~SmuSimulator();

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    void setBehaviour(Behaviour behaviour, int lateMs = 2600);
    // A fixed reading, answered whatever the source does; clearReading goes back to the LED.
    void setReading(double volt, double curr);
    void clearReading();
    void setLed(const Led &led);
    bool outputOn() const;
    double sourcedVoltage() const;
    double sourcedCurrent() const;
    State state() const;
    // Replaces the callback; once this returns, the old one is no longer running.
    void setStateCallback(StateCallback callback);
    void setIdentity(const QByteArray &idn); // without terminator
    // Commands as received: USB ones exactly, serial ones without line feed and zeros.
    QList<QByteArray> messages() const;
    QByteArray rawBytes() const;
    void clearMessages();
    // Waits (bounded) until `count` commands have arrived.
    bool waitForMessages(int count, int ms) const;
    // Waits (bounded) until what was written to the instrument before the call has
    // been taken in: two passes that began after the call found nothing to read.
    bool waitUntilTakenIn(int ms) const;
    // The instrument goes away: the master side is closed.
    void unplug();

private:
    void loop();
    void loopOnce();
    void handle(const QByteArray &message);
    void answer(QByteArray text);
    QByteArray terminator() const;
    bool handleScpi(const QByteArray &cmd);
    bool handleTsp(const QByteArray &cmd);
    void resetSource();
    State operatingPoint() const;
    double readingVolt() const;
    double readingCurr() const;
    void notifyIfChanged();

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
    bool m_fixedReading = false;
    double m_volt = 1.5;
    double m_curr = 2.5e-3;
    Led m_led;
    bool m_on = false;
    SourceMode m_mode = SourceVoltage;
    double m_levelV = 0.0;
    double m_levelI = 0.0;
    double m_limitV = 20.0;
    double m_limitI = 0.1;
    State m_notified;
    std::mutex m_callbackMutex; // held while the callback runs
    StateCallback m_callback;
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
    long long m_passes = 0;      // loop passes ended
    long long m_emptyPasses = 0; // of those, the last ones in a row that read nothing
};

#endif // SMUSIMULATOR_H
