// Probe station: latency from a queued status read to its first byte at the unit, and
// the process CPU while the panel polls a unit that answers at once.
#include "instruments/probedeviceform.h"
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// An eight-coil unit at 254 on a pseudo-terminal, answering at once.
struct Peer
{
    int master = -1;
    // Path of the slave side. It stays empty if the pty could not be set up, and the serial open
    // in main then fails.
    std::string path;
    std::atomic<bool> quit{false};
    // Set by the peer thread when the first byte of a request arrives; main clears it before every
    // command.
    std::atomic<long long> firstByteNs{0};
    std::thread thread;

    Peer()
    {
        // On any failure here the constructor returns early, and no thread is started.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        path = ptsname(master);
        // The slave is opened only to put the line in raw mode and is closed again; the settings
        // stay with the device.
        const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
        thread = std::thread([this] { loop(); });
    }
    ~Peer()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
        if (master >= 0)
            ::close(master);
    }
    void loop()
    {
        std::string input;
        while (!quit) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char chunk[64];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            // Stamped only when the buffer is empty and no stamp exists yet, so later bytes of the
            // same request do not move the time.
            if (input.empty() && firstByteNs == 0)
                firstByteNs = Clock::now().time_since_epoch().count();
            input.append(chunk, static_cast<size_t>(n));
            // Byte 1 picks the frame length: 0x0F means 10 bytes, anything else means 8. With 8
            // bytes buffered and 0x0F at byte 1, the loop breaks and waits for 2 more bytes.
            while (input.size() >= 8) {
                const bool many = static_cast<uint8_t>(input[1]) == 0x0F;
                const size_t length = many ? 10 : 8;
                if (input.size() < length)
                    break;
                QByteArray reply;
                if (many) {
                    // A 10-byte request is answered with its own first 6 bytes; any other request
                    // gets a fixed 4-byte reply.
                    reply = QByteArray(input.data(), 6);
                } else {
                    reply = QByteArray::fromHex("FE010100");
                }
                // The frame is removed before replying, so any bytes left over start the next
                // frame.
                input.erase(0, length);
                const uint16_t crc = modbusCrc16(reinterpret_cast<const uint8_t *>(reply.constData()), reply.size());
                // The CRC is appended low byte first.
                reply.append(static_cast<char>(crc & 0xFF));
                reply.append(static_cast<char>(crc >> 8));
                (void)!::write(master, reply.constData(), static_cast<size_t>(reply.size()));
            }
        }
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process, all threads included, the peer's loop among
    // them.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    {
        // Declared first so it is destroyed last, after the station and the serial wrapper that
        // use its line.
        Peer peer;
        SeariWrapper serial;
        if (!serial.open(peer.path.c_str(), 115200)) {
            std::fprintf(stderr, "cannot open the peer's line\n");
            return 1;
        }
        ProbeStation station(&serial, QString::fromStdString(peer.path));
        station.start();
        std::vector<double> us;
        for (int i = 0; i < 300; ++i) {
            peer.firstByteNs = 0;
            const long long t0 = Clock::now().time_since_epoch().count();
            station.pushCommand({0, 254, false, 0});
            // Waits for both the first byte and an idle station so no command is still in flight
            // when the next round starts; the 50 us sleeps do not change the measured time.
            while (peer.firstByteNs == 0 || !station.isIdle())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            us.push_back((peer.firstByteNs - t0) / 1000.0);
        }
        station.stop();
        station.wait();
        serial.close(peer.path.c_str());
        std::sort(us.begin(), us.end());
        // Median: the 300 sorted samples are read at index 150.
        std::printf("probe_push_to_wire_us: %.1f us\n", us[us.size() / 2]);
    }

    {
        Peer peer;
        ProbeDeviceForm panel;
        auto *ports = panel.findChild<QComboBox *>(QStringLiteral("comboBoxProbeSerialPorts"));
        // Selects the peer's line in the panel's port list before Open is clicked.
        ports->addItem(QString::fromStdString(peer.path));
        ports->setCurrentText(QString::fromStdString(peer.path));
        panel.findChild<QToolButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
        if (!panel.isSerialOpen()) {
            std::fprintf(stderr, "the panel did not open\n");
            return 1;
        }
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Ten seconds of event loop let the panel poll the peer.
        loop.exec();
        // CPU seconds over wall seconds: 0.05 s of CPU in 10.0 s gives 0.50 %. The share can
        // exceed 100 % when several threads are busy.
        const double share = (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0) * 100.0;
        std::printf("probe_open_cpu_pct: %.2f %%\n", share);
        panel.findChild<QToolButton *>(QStringLiteral("toolButtonSerialClose"))->click();
    }
    return 0;
}
