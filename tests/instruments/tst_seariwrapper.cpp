/*
 * Checks SeariWrapper, a serial-port layer keyed by device name, and the ComPort built on it,
 * against pseudo-terminals instead of hardware. Line holds a pty pair: the wrapper opens the slave
 * path, and the test writes into and reads from the master as the instrument would. The cases
 * cover opens that must be refused, standard and non-standard rates, writes that keep every byte,
 * how reads end (terminator, count, time-out), isOpened and close racing a blocked read, calls on
 * closed names, hang-up and the port list built from a sysfs-like tree. Every test builds its own
 * Line and wrapper, so nothing carries over from one test to the next.
 */
#include "instruments/comport.h"
#include "instruments/serial/seariwrapper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
// The far end of a serial line: a pseudo-terminal master.
struct Line
{
    // -1 marks an end that openpty did not give; the destructor closes only ends that are valid.
    int master = -1;
    int slave = -1;
    QByteArray path;

    Line()
    {
        // openpty writes the slave's path here; path stays empty when openpty fails, so a test
        // then opens an empty name and its open check fails.
        char name[256] = {};
        termios raw{};
        // Raw mode keeps bytes as they are on the slave side: no echo back into the master and no
        // CR/LF translation, which the exact byte comparisons in these tests depend on.
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = name;
    }
    // Closing the master is what hangs up the slave; hangUpEndsRead relies on this by deleting the
    // Line while the wrapper still holds the slave open.
    ~Line()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    void send(const QByteArray &bytes) const
    {
        // A short write fails the running test; QVERIFY returns only from send itself, so the
        // caller's following lines still run.
        QVERIFY(::write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size());
    }
    // Everything that arrives within ms.
    QByteArray receive(int ms) const
    {
        // Always waits the full ms, even after data has come, so anything arriving late within the
        // window is also collected.
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p{master, POLLIN, 0};
            // The 10 ms poll slice keeps the loop from spinning while still checking the elapsed
            // time often.
            if (poll(&p, 1, 10) > 0) {
                char buf[1024];
                const ssize_t n = ::read(master, buf, sizeof buf);
                // Results of zero or below (for example after the slave end has gone) are ignored,
                // and the loop carries on until the time is up.
                if (n > 0)
                    out.append(buf, static_cast<int>(n));
            }
        }
        return out;
    }
};
} // namespace

class TestSeariWrapper : public QObject
{
    Q_OBJECT
private slots:
    // Each row names a kind of path and a rate that open must refuse.
    void openRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("baud");
        QTest::newRow("rate 0 (Custom before a rate is typed)") << "pty" << 0;
        QTest::newRow("negative rate") << "pty" << -9600;
        QTest::newRow("regular file") << "file" << 9600;
        QTest::newRow("character device that is no terminal") << "null" << 9600;
        QTest::newRow("missing device") << "missing" << 9600;
        QTest::newRow("empty name") << "empty" << 9600;
    }
    // After a refused open the name must count as closed, and read and write must return negative
    // values instead of touching the device.
    void openRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, baud);
        // A Line is made in every row; only the pty rows use its path, pairing a real terminal
        // with a rate that cannot be used.
        Line line;
        QTemporaryDir dir;
        QByteArray name;
        if (kind == "pty") {
            name = line.path;
        } else if (kind == "file") {
            // A regular file named like a tty, with content, so only the fact that it is no
            // terminal can make open fail.
            name = QFile::encodeName(dir.filePath("ttyFake"));
            QFile f(QString::fromLocal8Bit(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("data");
        } else if (kind == "null") {
            name = "/dev/null";
        } else if (kind == "missing") {
            // The "empty" row matches no branch and leaves name empty.
            name = "/dev/ttyDoesNotExist99";
        }
        SeariWrapper serial;
        QVERIFY(!serial.open(name.constData(), baud));
        QVERIFY(!serial.isOpened(name.constData()));
        char buf[8];
        // A read on a name that never opened gives a negative value, not the 0 of a time-out.
        QVERIFY(serial.read(name.constData(), buf, sizeof buf, 10) < 0);
        QVERIFY(serial.write(name.constData(), "x", 1) < 0);
    }

    void openRates_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << 9600;
        QTest::newRow("115200") << 115200;
        QTest::newRow("non-standard 250000") << 250000;
        QTest::newRow("non-standard 31250") << 31250;
    }
    // Non-standard rates such as 250000 and 31250 must be accepted on a terminal, not only the
    // rates in the usual list.
    void openRates()
    {
        QFETCH(int, baud);
        Line line;
        SeariWrapper serial;
        QVERIFY(serial.open(line.path.constData(), baud));
        QVERIFY(serial.isOpened(line.path.constData()));
        QVERIFY2(!serial.open(line.path.constData(), baud), "a second open of an open port");
        serial.close(line.path.constData());
        QVERIFY(!serial.isOpened(line.path.constData()));
        serial.close(line.path.constData()); // harmless
    }

    // The literal is built with size 6, so its terminating zero byte is sent as well; the wrapper
    // must not stop at the zero.
    void writeSendsEveryByte()
    {
        Line line;
        SeariWrapper serial;
        QVERIFY(serial.open(line.path.constData(), 9600));
        const QByteArray literal("*RST\n", 6); // with its zero byte
        QCOMPARE(serial.write(line.path.constData(), literal.constData(), literal.size()), 6);
        QCOMPARE(line.receive(100), literal);
        // 20000 bytes are written while a second thread drains the master for 1.5 s, and the full
        // count must come back from write.
        const QByteArray big(20000, 'a');
        std::thread drainer([&] { QCOMPARE(line.receive(1500).size(), big.size()); });
        QCOMPARE(serial.write(line.path.constData(), big.constData(), big.size()), big.size());
        drainer.join();
    }

    // The first read asks for count bytes and the second for 100, so the second shows what the
    // first left behind. For "count before terminator", "abcdef\r" with count 3 gives "abc", and
    // the next read stops at '\r' with "def\r".
    void readEndings_data()
    {
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<bool>("termEnabled");
        QTest::addColumn<char>("term");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("ends after CR, rest kept") << QByteArray("1.5,0.2\rNEXT\r") << true << '\r' << 100
                                                 << QByteArray("1.5,0.2\r") << QByteArray("NEXT\r");
        QTest::newRow("ends after LF") << QByteArray("a\nb") << true << '\n' << 100 << QByteArray("a\n")
                                       << QByteArray("b");
        QTest::newRow("terminator off: count") << QByteArray("abc\rdef") << false << '\r' << 5
                                               << QByteArray("abc\rd") << QByteArray("ef");
        QTest::newRow("count before terminator") << QByteArray("abcdef\r") << true << '\r' << 3
                                                 << QByteArray("abc") << QByteArray("def\r");
        QTest::newRow("terminator off: time-out gives all") << QByteArray("x\ry\r") << false << '\r'
                                                            << 100 << QByteArray("x\ry\r") << QByteArray();
        QTest::newRow("zero bytes pass through") << QByteArray("a\0b\r", 4) << true << '\r' << 100
                                                 << QByteArray("a\0b\r", 4) << QByteArray();
    }
    // Sends all incoming bytes at once, then reads twice with a 150 ms time-out each.
    void readEndings()
    {
        QFETCH(QByteArray, incoming);
        QFETCH(bool, termEnabled);
        QFETCH(char, term);
        QFETCH(int, count);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        Line line;
        SeariWrapper serial;
        const char *name = line.path.constData();
        QVERIFY(serial.open(name, 9600));
        serial.setTermCharEnable(name, termEnabled, term);
        line.send(incoming);
        // The buffer is filled with 0xff so that bytes read did not write cannot pass for expected
        // ones; qMax(n, 0) turns an error result into an empty comparison.
        QByteArray buf(200, '\xff');
        int n = serial.read(name, buf.data(), count, 150);
        QCOMPARE(buf.left(qMax(n, 0)), first);
        n = serial.read(name, buf.data(), 100, 150);
        QCOMPARE(buf.left(qMax(n, 0)), second);
    }

    // A 200 ms read with nothing coming returns 0 after about the full time (10 ms of slack for
    // timer grain) and well before 1.5 s; a time-out of 0 returns at once.
    void readTimesOutWithNothing()
    {
        Line line;
        SeariWrapper serial;
        QVERIFY(serial.open(line.path.constData(), 9600));
        char buf[16];
        QElapsedTimer t;
        t.start();
        QCOMPARE(serial.read(line.path.constData(), buf, sizeof buf, 200), 0);
        QVERIFY(t.elapsed() >= 190);
        QVERIFY(t.elapsed() < 1500);
        t.restart();
        QCOMPARE(serial.read(line.path.constData(), buf, sizeof buf, 0), 0);
        QVERIFY(t.elapsed() < 100);
    }

    // The bytes come in two pieces 60 ms apart; with '\r' as terminator one read must keep waiting
    // after "12" and return "123\r" in a single call.
    void readWaitsForBytesThatComeLater()
    {
        Line line;
        SeariWrapper serial;
        QVERIFY(serial.open(line.path.constData(), 9600));
        serial.setTermCharEnable(line.path.constData(), true, '\r');
        std::thread late([&] {
            usleep(60000);
            line.send("12");
            usleep(60000);
            line.send("3\r");
        });
        char buf[16];
        const int n = serial.read(line.path.constData(), buf, sizeof buf, 2000);
        late.join();
        QCOMPARE(QByteArray(buf, qMax(n, 0)), QByteArray("123\r"));
    }

    // The reader blocks for up to 3 s; 50 isOpened calls must finish within 200 ms, so isOpened
    // must not wait for the transfer in progress.
    void isOpenedAnswersDuringBlockedRead()
    {
        Line line;
        SeariWrapper serial;
        const char *name = line.path.constData();
        QVERIFY(serial.open(name, 9600));
        std::atomic<int> result{-100};
        QElapsedTimer readClock;
        readClock.start();
        std::thread reader([&] {
            char buf[16];
            result = serial.read(name, buf, sizeof buf, 3000);
        });
        // 50 ms gives the reader thread time to enter its blocking read.
        usleep(50000);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 50; ++i)
            QVERIFY(serial.isOpened(name));
        QVERIFY2(t.elapsed() < 200, "isOpened waited for the transfer");
        // Closing wakes the blocked read at once.
        serial.close(name);
        reader.join();
        // Well below the read's 3 s time-out, so it was the close that ended the read.
        QVERIFY(readClock.elapsed() < 2000);
        QVERIFY(result <= 0);
        QVERIFY(!serial.isOpened(name));
    }

    // Opens, closes, then lets another wrapper open a new pty, which may be given the freed
    // descriptor number.
    void callsOnClosedPortTouchNothing()
    {
        Line line;
        SeariWrapper serial;
        const char *name = line.path.constData();
        QVERIFY(serial.open(name, 9600));
        serial.close(name);
        // A new descriptor may now reuse the old number; it must not be written to.
        Line other;
        SeariWrapper second;
        QVERIFY(second.open(other.path.constData(), 9600));
        QVERIFY(serial.write(name, "OFF\n", 4) <= 0);
        char buf[8];
        QVERIFY(serial.read(name, buf, sizeof buf, 10) <= 0);
        serial.setTermCharEnable(name, true, '\r');
        // Neither pty sees a byte: the closed name's write, read and terminator call reached no
        // descriptor, old or new.
        QCOMPARE(other.receive(50), QByteArray());
        QCOMPARE(line.receive(50), QByteArray());
    }

    // Deleting the Line closes both pty ends while the wrapper still holds the slave open, which
    // hangs up its terminal.
    void hangUpEndsRead()
    {
        Line *line = new Line;
        SeariWrapper serial;
        const QByteArray name = line->path;
        QVERIFY(serial.open(name.constData(), 9600));
        delete line; // instrument unplugged
        char buf[8];
        QElapsedTimer t;
        t.start();
        // A hung-up port ends the read with 0 or an error.
        QVERIFY(serial.read(name.constData(), buf, sizeof buf, 1000) <= 0);
    }

    // Builds a fake class/tty tree in a temporary folder and lists it with "/dev" as the prefix
    // for device paths.
    void portListKeepsOnlyDrivenPorts()
    {
        QTemporaryDir dir;
        const QString sys = dir.filePath("class/tty");
        // Each port is a folder, with a device/driver subfolder when driver is true and a type
        // file when type is not empty.
        auto port = [&](const QString &name, bool driver, const QString &type) {
            QVERIFY(QDir().mkpath(sys + "/" + name + (driver ? "/device/driver" : "")));
            if (!type.isEmpty()) {
                QFile f(sys + "/" + name + "/type");
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(type.toLatin1() + "\n");
            }
        };
        port("ttyS0", true, "4");   // a real UART
        port("ttyS1", true, "0");   // a legacy node with nothing behind it
        port("ttyS2", true, "0");
        port("tty0", false, "");    // virtual console
        port("ttyUSB10", true, "");
        port("ttyUSB2", true, "");
        port("ttyACM0", true, "");
        const std::vector<std::string> names =
            SeariWrapper::listPorts(QFile::encodeName(sys).toStdString(), "/dev");
        // Kept: ttyS0 (driver, type 4) and the USB and ACM ports, which have a driver and no type
        // file. Dropped: tty0 (no driver) and ttyS1/ttyS2 (type 0). The order puts ttyUSB2 before
        // ttyUSB10, so the numbers are compared as numbers.
        const std::vector<std::string> expected = {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB2",
                                                   "/dev/ttyUSB10"};
        QCOMPARE(names, expected);
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(SeariWrapper::listPorts("/no/such/folder", "/dev").empty());
    }

    // ComPort forwards the caller's count: a literal goes out with its zero byte.
    void comPortForwardsWholeCount()
    {
        // ComPort opens the same kind of pty path as the wrapper tests.
        Line line;
        ComPort port;
        port.setTermCharEnable(true, '\r'); // before any open: no effect, no crash
        QVERIFY(port.open(line.path.constData(), 9600));
        QCOMPARE(port.write("*RST\n", 6), 6);
        // The composed command is sent with its QByteArray size, which has no zero byte, while the
        // literal's count of 6 includes one.
        const QByteArray composed(":SOUR:VOLT:LEV 5.00e-01\n");
        QCOMPARE(port.write(composed.constData(), composed.size()), composed.size());
        QCOMPARE(line.receive(100), QByteArray("*RST\n", 6) + composed);
        // findDevice on this plain pty gives the string RetNull.
        QCOMPARE(port.findDevice(), std::string("RetNull"));
        // Set again now that the port is open, so the terminator takes effect for the reads below.
        port.setTermCharEnable(true, '\r');
        line.send("stale\rold\r");
        // 30 ms lets the 10 bytes reach the slave before drain discards them.
        usleep(30000);
        // drain returns the count it threw away: "stale\rold\r" is 10 bytes, so the read below
        // sees only the fresh reply.
        QCOMPARE(port.drain(), 10);
        line.send("1,2\r");
        char buf[32];
        // "1,2\r" is 4 bytes, ending at the terminator.
        QCOMPARE(port.read(buf, sizeof buf, 500), 4);
        QVERIFY(!port.reopenAfterFailure());
        port.close();
        // A write after close is refused; a closed ComPort can then open again, here at 19200.
        QVERIFY(port.write("x", 2) <= 0);
        QVERIFY(port.open(line.path.constData(), 19200)); // a closed ComPort opens again
    }
};

QTEST_GUILESS_MAIN(TestSeariWrapper)
#include "tst_seariwrapper.moc"
