// Timing of the instrument link: queue operations, push-to-dispatch latency of the
// SMU thread, and a serial round trip on a pseudo-terminal.
#include "instruments/comport.h"
#include "instruments/measurementparamsfifo.h"
#include "instruments/smuportworkerbase.h"
#include "instruments/sourcemaster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// Notes when the reset operation starts.
class TimingWorker : public SMUPortWorkerBase
{
public:
    // The base class is handed nullptr; this worker's only state of its own is the timestamp
    // below.
    TimingWorker() : SMUPortWorkerBase(nullptr) {}
    // Written by the worker thread and read by main's spin loop, hence atomic. Zero means this
    // round's reset has not run yet, so main clears it before every push.
    std::atomic<long long> startedNs{0};
    // Reports success without touching either string argument; like the empty overrides below, it
    // leaves doReset's timestamp as the only trace a command leaves.
    bool doHandshake(QString &, QString &) override { return true; }
    void doReset() override
    {
        // Same steady clock and nanosecond conversion as nowNs, so main can subtract the two
        // readings even though the clock's epoch is arbitrary.
        startedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void doSetSourceMode(const QString &) override {}
    void doSetNullState(bool) override {}
    void doInitVoltageSource() override {}
    void doInitCurrentSource() override {}
    void doSetOutputPanel(const QString &) override {}
    void doCurrAutoRange(bool) override {}
    void doVoltAutoRange(bool) override {}
    void doSetWiring(const QString &) override {}
    void doSetSpeed(const QString &) override {}
    void doSetNplc(const QString &) override {}
    void doSetAutoZero(const QString &) override {}
    void doSetFilter(const QString &) override {}
    void doSetFilterCount(const QString &) override {}
    void doVoltRangeMode(const QString &) override {}
    void doCurrRangeMode(const QString &) override {}
    void doVoltageRange(const QString &) override {}
    void doCurrentRange(const QString &) override {}
    void doSetOutputVoltage(const QString &) override {}
    void doSetOutputCurrent(const QString &) override {}
    void doSetCurrentClamp(const QString &) override {}
    void doSetVoltageClamp(const QString &) override {}
    void doSetOutputEnable(bool) override {}
    void doReqVoltageAndCurrentWarm() override {}
    void doReqVoltageAndCurrent() override {}
    void doMeasureVoltage() override {}
    void doMeasureCurrent() override {}
};

// Must use the same clock and units as doReset for the latency difference to mean anything.
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString()); // keep the figures alone on stdout
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    {
        MeasurementParamsFifo fifo;
        SMUCommand c;
        c.code = 7;
        c.value = QStringLiteral("5.00e-01");
        const int rounds = 200000;
        QElapsedTimer t;
        t.start();
        // Each round pushes and then pops one command, so the queue never holds more than one
        // entry and the figure is the cost of one push/pop pair.
        for (int i = 0; i < rounds; ++i) {
            fifo.push(c);
            fifo.pop(&c);
        }
        // Total time over rounds: for example, 200000 pairs in 30 ms give 150.0 ns per pair.
        std::printf("smu_queue_push_pop_ns: %.1f ns\n", double(t.nsecsElapsed()) / rounds);
    }

    {
        auto *worker = new TimingWorker;
        SourceMaster master(worker);
        master.start();
        const int rounds = 500;
        double total = 0;
        double worst = 0;
        for (int i = 0; i < rounds; ++i) {
            // Cleared before the push so the wait below cannot be satisfied by the previous
            // round's timestamp.
            worker->startedNs = 0;
            const long long pushed = nowNs();
            master.push({8, QVariant()});
            // The latency comes from the worker's own timestamp, so how quickly this loop notices
            // the change does not enter the figure.
            while (worker->startedNs == 0)
                std::this_thread::yield();
            // For example, pushed at 1,000,000 ns and started at 1,045,000 ns gives 45.0 us.
            const double us = double(worker->startedNs - pushed) / 1000.0;
            total += us;
            worst = std::max(worst, us);
            // Leaves a 200 us gap after each round so pushes do not arrive back to back.
            QThread::usleep(200);
        }
        // Stop first, then wait at most 5000 ms for the thread to end before printing.
        master.stop();
        master.wait(5000);
        std::printf("smu_dispatch_latency_mean_us: %.1f us\n", total / rounds);
        std::printf("smu_dispatch_latency_max_us: %.1f us\n", worst);
    }

    {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        termios raw{};
        // Raw mode on the pty: no echo of the request and no CR/NL translation, so the replies
        // come back byte for byte.
        cfmakeraw(&raw);
        // If the pty cannot be created, this section prints nothing.
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) {
            std::atomic<bool> quit{false};
            std::thread echo([&] {
                char buf[256];
                // The 10 ms poll timeout bounds how long the thread takes to notice quit.
                while (!quit) {
                    pollfd p{master, POLLIN, 0};
                    if (poll(&p, 1, 10) > 0) {
                        const ssize_t n = ::read(master, buf, sizeof buf);
                        // Any chunk read, whatever it holds, gets the same fixed 10-byte reply
                        // ending in '\r'. A request split over two reads would get two replies,
                        // and a failed write ends the thread.
                        if (n > 0 && ::write(master, "1.5,0.002\r", 10) != 10)
                            break;
                    }
                }
            });
            ComPort port;
            port.open(name, 115200);
            // '\r' is the last byte of the peer's reply.
            port.setTermCharEnable(true, '\r');
            const int rounds = 500;
            char reply[64];
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < rounds; ++i) {
                // The count of 8 covers the seven characters plus the string literal's closing
                // NUL.
                port.write(":READ?\n", 8);
                port.read(reply, sizeof reply, 1000);
            }
            // Nanoseconds per round divided by 1000: 50 ms over 500 rounds gives 100.0 us.
            std::printf("serial_pty_roundtrip_us: %.1f us\n", double(t.nsecsElapsed()) / rounds / 1000.0);
            // The echo thread is joined before the master descriptor it polls is closed.
            quit = true;
            echo.join();
            port.close();
            ::close(master);
            ::close(slave);
        }
    }
    return 0;
}
