/*
 * Drives UsbPort, and the VISA calls beneath it, against SmuSimulator instances that are reached
 * through terminal paths. VisaTestSeam::install binds each of those paths to a resource name.
 * Every test installs its own name-to-path table before it constructs a port, and cleanup removes
 * the table afterwards. The port tests follow one path: get a name from findDevice or kResource,
 * open it, write a command, then read the simulator's reply, while the simulator's rawBytes show
 * what reached the wire. The last three tests call the VISA functions directly to check resource
 * search, attribute rules and how closing the manager ends its sessions.
 */
#include "instruments/usbport.h"
#include "instruments/visa/visalib.h"
#include "instruments/visa/visatestseam.h"
#include "smusimulator.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// The one resource name that most tests install and open. findsAndOpensFirstInstrument expects
// findDevice to return it ahead of the second name listed after it.
const char *const kResource = "USB0::0x05E6::0x2450::04412345::INSTR";

// Each write reaches the simulator followed by VisaTestSeam::kEndOfMessage, so the expected wire
// bytes must carry that marker as well before they are compared with rawBytes.
QByteArray framed(const QByteArray &message)
{
    return message + VisaTestSeam::kEndOfMessage;
}

// Waits (bounded) until the simulator has seen `bytes` raw bytes.
bool waitRaw(const SmuSimulator &sim, int bytes, int ms)
{
    // Polls every 5 ms through QTest::qWait, so queued events are processed between checks. It
    // returns false once ms have passed; for example, waitRaw(sim, 11, 1000) gives up after about
    // one second.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (sim.rawBytes().size() >= bytes)
            return true;
        QTest::qWait(5);
    }
    return false;
}
} // namespace

class TestUsbPort : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every data row, so even a failing test removes its table
    // before the next test installs its own.
    void cleanup() { VisaTestSeam::remove(); }

    void noInstrumentFound()
    {
        // With an empty table nothing is listed, so the port has nothing to enumerate, find or
        // open.
        VisaTestSeam::install({});
        UsbPort port;
        QCOMPARE(port.getPortList(), std::vector<std::string>());
        // With nothing listed, findDevice reports the literal text RET_NULL rather than an empty
        // string.
        QCOMPARE(port.findDevice(), std::string("RET_NULL"));
        QVERIFY(!port.open(kResource, 0));
        // A read on a port that never opened returns -1 and logs this info message. If the message
        // never appears, ignoreMessage makes the test fail.
        QTest::ignoreMessage(QtInfoMsg, "Read error");
        char buf[8];
        QCOMPARE(port.read(buf, sizeof buf, 100), -1);
    }

    void findsAndOpensFirstInstrument()
    {
        // Both instruments are listed, and the first table entry is the one findDevice must
        // return. The check that second.rawBytes stays empty shows that nothing reached the other
        // instrument.
        SmuSimulator first(SmuSimulator::K2450, true);
        SmuSimulator second(SmuSimulator::K2902, true);
        VisaTestSeam::install({{kResource, first.slavePath().toStdString()},
                               {"USB0::0x0957::0x8C18::MY51141234::INSTR", second.slavePath().toStdString()}});
        UsbPort port;
        const std::string found = port.findDevice();
        QCOMPARE(found, std::string(kResource));
        // open is given 9600 here and 0 elsewhere, and succeeds either way, so that argument does
        // not decide success in these tests.
        QVERIFY(port.open(found.c_str(), 9600));
        // The count of 7 covers the six visible characters plus the literal's terminating zero,
        // and 6 are reported sent. writeDropsLastCountedByte checks this rule row by row.
        QCOMPARE(port.write("*IDN?\n", 7), 6);
        char buf[256] = {};
        const int n = port.read(buf, 100, 200);
        QCOMPARE(QByteArray(buf, n), QByteArray("KEITHLEY INSTRUMENTS,MODEL 2450,04412345,1.6.7c\n"));
        QVERIFY(second.rawBytes().isEmpty());
    }

    // Only a resource the enumeration found can be opened; nothing typed becomes a path.
    void openRefusesUnlistedNames_data()
    {
        QTest::addColumn<QString>("name");
        // PTY is replaced in the test body by the simulator's own terminal path. Even the real
        // device path is refused, because it is not a listed name.
        QTest::newRow("device path of the instrument") << "PTY";
        QTest::newRow("other serial number") << "USB0::0x05E6::0x2450::99999999::INSTR";
        // A listed name followed by a line feed must not match, so the name is compared whole, not
        // by prefix.
        QTest::newRow("listed name with trailing text") << QString(kResource) + "\n";
        QTest::newRow("relative path") << "../../dev/ptmx";
        QTest::newRow("empty") << "";
    }
    void openRefusesUnlistedNames()
    {
        QFETCH(QString, name);
        SmuSimulator sim(SmuSimulator::K2450, true);
        if (name == "PTY")
            name = sim.slavePath();
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        // toLatin1 produces the char pointer that open takes. The empty row passes an empty
        // string, not a null pointer.
        QVERIFY(!port.open(name.toLatin1().constData(), 0));
        // The failure closed both handles: even the right name fails now.
        QVERIFY(!port.open(kResource, 0));
    }

    void openMatchesNameWithoutCase()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        // The lower-cased copy of kResource opens, so names match regardless of letter case. The
        // rows of openRefusesUnlistedNames show that any other difference still fails.
        QVERIFY(port.open(QByteArray(kResource).toLower().constData(), 0));
    }

    // The last byte the caller counts is never sent.
    void writeDropsLastCountedByte_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("result");
        // A count of 6 covers "*RST\n" plus its zero. Dropping the last counted byte drops the
        // zero, so exactly the five visible bytes go out and 5 is returned.
        QTest::newRow("literal with its zero") << QByteArray("*RST\n", 6) << 6 << QByteArray("*RST\n") << 5;
        // This composed string is 24 bytes with no zero counted, so the byte that is dropped is
        // its line feed, leaving 23 bytes on the wire.
        QTest::newRow("composed loses its line feed")
            << QByteArray(":SOUR:VOLT:LEV 5.00e-01\n") << 24 << QByteArray(":SOUR:VOLT:LEV 5.00e-01") << 23;
        // With a count of 1, the only byte is the one dropped: 0 is returned and nothing is
        // written.
        QTest::newRow("count 1 sends nothing") << QByteArray("x") << 1 << QByteArray() << 0;
        QTest::newRow("count 0 sends nothing") << QByteArray("x") << 0 << QByteArray() << 0;
        // Zero and negative counts also return 0 and write nothing, rather than failing.
        QTest::newRow("negative count sends nothing") << QByteArray("x") << -5 << QByteArray() << 0;
    }
    void writeDropsLastCountedByte()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, count);
        QFETCH(QByteArray, wire);
        QFETCH(int, result);
        SmuSimulator sim(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        QCOMPARE(port.write(data.constData(), count), result);
        // When nothing should be sent, wait 50 ms and then check that no byte arrived. Otherwise
        // wait for the payload plus the end marker, which is 6 bytes for the *RST row.
        if (wire.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(sim.rawBytes(), QByteArray());
        } else {
            QVERIFY(waitRaw(sim, wire.size() + 1, 1000));
            QCOMPARE(sim.rawBytes(), framed(wire));
        }
        // The session is still usable.
        QCOMPARE(port.write("*IDN?\n", 7), 6);
        char buf[128];
        QVERIFY(port.read(buf, sizeof buf, 200) > 0);
    }

    void readTimeOutKeepsSession()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        // setReading fixes the values that measurement queries return: :MEAS:VOLT? answers with
        // the first value and :MEAS:CURR? with the second, as fullBufferKeepsSessionAndDrainClears
        // shows.
        sim.setReading(1.5, 2.5e-3);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        // Silent makes the simulator ignore the query, so the read can only end through a
        // time-out.
        sim.setBehaviour(SmuSimulator::Silent);
        port.write(":MEAS:VOLT?\n", 13);
        char buf[64];
        QElapsedTimer t;
        t.start();
        // The time-out path logs this info message and returns 0, unlike the -1 and the different
        // message of a read on a closed port.
        QTest::ignoreMessage(QtInfoMsg, "读取超时");
        QCOMPARE(port.read(buf, sizeof buf, 10), 0); // the VISA time-out applies, not 10 ms
        // The bounds allow for scheduling slack: at least 1900 ms passed, and the read returned
        // before 4000 ms.
        QVERIFY(t.elapsed() >= 1900);
        QVERIFY(t.elapsed() < 4000);
        sim.setBehaviour(SmuSimulator::Normal);
        // drain runs before the new query so that nothing left over can be read as its answer. The
        // session survived the time-out, so no reopen is needed.
        port.drain();
        port.write(":MEAS:VOLT?\n", 13);
        const int n = port.read(buf, sizeof buf, 10);
        // qMax keeps a failed read's negative result out of QByteArray, which would treat a
        // negative size as a zero-terminated string in buf.
        QCOMPARE(QByteArray(buf, qMax(n, 0)), QByteArray("+1.500000E+00\n"));
    }

    // A full buffer without the end of the message keeps the session; the drain
    // clears what was left so the next reply is whole.
    void fullBufferKeepsSessionAndDrainClears()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        sim.setReading(1.5, 2.5e-3);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        port.write(":MEAS:VOLT?\n", 13);
        char buf[64] = {};
        // The 5-byte buffer fills before the reply's end, so read returns 5 with the first five
        // characters, and the rest of the reply stays pending.
        QCOMPARE(port.read(buf, 5, 100), 5);
        QCOMPARE(QByteArray(buf, 5), QByteArray("+1.50"));
        // The 50 ms wait lets the rest of the voltage reply arrive, and drain then clears it.
        // Without the drain, the read after the current query would start with the voltage reply's
        // tail.
        QTest::qWait(50);
        port.drain();
        port.write(":MEAS:CURR?\n", 13);
        const int n = port.read(buf, sizeof buf, 100);
        QCOMPARE(QByteArray(buf, qMax(n, 0)), QByteArray("+2.500000E-03\n"));
    }

    void failedWriteClosesUntilReopened()
    {
        auto sim = std::make_unique<SmuSimulator>(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, sim->slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        // unplug cuts the simulator's terminal, so the next write fails at the VISA level.
        sim->unplug();
        // The failing write returns -101 and closes the session; the read and write after it fail
        // with -1.
        QCOMPARE(port.write(":OUTP OFF\n", 11), -101);
        QTest::ignoreMessage(QtInfoMsg, "Read error");
        char buf[16];
        QCOMPARE(port.read(buf, sizeof buf, 100), -1);
        QCOMPARE(port.write(":OUTP OFF\n", 11), -1); // no handle is touched
        // The instrument is back under the same name: one reopen is allowed.
        SmuSimulator again(SmuSimulator::K2450, true);
        // A new simulator is installed under the same resource name before reopenAfterFailure. The
        // later write reaches this new simulator, so the reopen went through that name.
        VisaTestSeam::install({{kResource, again.slavePath().toStdString()}});
        QVERIFY(port.reopenAfterFailure());
        // 11 is counted for ":OUTP OFF\n" plus its zero, and 10 bytes are sent. waitRaw then waits
        // for those 10 bytes and the end marker.
        QCOMPARE(port.write(":OUTP OFF\n", 11), 10);
        QVERIFY(waitRaw(again, 11, 1000));
        QCOMPARE(again.rawBytes(), framed(":OUTP OFF\n"));
        QVERIFY(!port.reopenAfterFailure()); // open: nothing to recover
    }

    void closedPortStaysClosed()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        // Unlike a failed write, close is final: afterwards both open and reopenAfterFailure
        // refuse.
        port.close();
        QVERIFY(!port.open(kResource, 0));
        QVERIFY(!port.reopenAfterFailure());
        QVERIFY(port.write("*RST\n", 6) < 0);
        port.setTermCharEnable(true, '\n'); // no handle: nothing happens
        // The 30 ms wait gives any stray write time to arrive before rawBytes is checked for
        // emptiness.
        QTest::qWait(30);
        QCOMPARE(sim.rawBytes(), QByteArray());
    }

    void findExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("count");
        // In VISA search expressions ?* matches any run of characters. Both listed names start
        // with USB and end with INSTR, so this row finds 2.
        QTest::newRow("all USB instruments") << "USB?*INSTR" << 2;
        // Only the second name contains 0x0957, so this row finds one.
        QTest::newRow("one vendor") << "USB?*0x0957?*INSTR" << 1;
        // The lower-case expression still finds both names, so search ignores case just as open
        // does.
        QTest::newRow("lower case") << "usb?*instr" << 2;
        // No listed name starts with GPIB. The result is found 0 and VI_ERROR_RSRC_NFOUND, and no
        // list comes back to close.
        QTest::newRow("other interface") << "GPIB?*INSTR" << 0;
    }
    void findExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(int, count);
        // Both names point at /dev/null, which can be listed by the search but is not a terminal.
        VisaTestSeam::install({{kResource, "/dev/null"},
                               {"USB0::0x0957::0x8C18::MY51141234::INSTR", "/dev/null"}});
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViFindList list = 0;
        ViUInt32 found = 0;
        ViChar desc[VI_FIND_BUFLEN];
        // desc receives the first match's name and is sized with VI_FIND_BUFLEN, as the VISA API
        // requires.
        const ViStatus status = viFindRsrc(rm, expression.toLatin1().constData(), &list, &found, desc);
        QCOMPARE(static_cast<int>(found), count);
        QCOMPARE(status == VI_SUCCESS, count > 0);
        if (count == 0)
            QCOMPARE(status, VI_ERROR_RSRC_NFOUND);
        else
            QCOMPARE(viClose(list), VI_SUCCESS);
        // A resource that is no terminal is found but cannot be opened.
        ViSession vi = 0;
        QVERIFY(viOpen(rm, kResource, VI_NULL, VI_NULL, &vi) != VI_SUCCESS);
        QCOMPARE(viClose(rm), VI_SUCCESS);
        // A second close of the same manager reports VI_ERROR_INV_OBJECT, so a handle stops being
        // valid once it is closed.
        QCOMPARE(viClose(rm), VI_ERROR_INV_OBJECT);
    }

    void closingManagerClosesItsSessions()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViSession vi = 0;
        QCOMPARE(viOpen(rm, kResource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        // The end-character attribute takes a byte value. 10 is accepted; 300 does not fit in a
        // byte and returns VI_ERROR_NSUP_ATTR_STATE; an unknown attribute id returns
        // VI_ERROR_NSUP_ATTR.
        QCOMPARE(viSetAttribute(vi, VI_ATTR_TERMCHAR, 10), VI_SUCCESS);
        QCOMPARE(viSetAttribute(vi, VI_ATTR_TERMCHAR, 300), VI_ERROR_NSUP_ATTR_STATE);
        QCOMPARE(viSetAttribute(vi, 0x12345678, 1), VI_ERROR_NSUP_ATTR);
        // Closing the resource manager also closes the session opened through it, so the viWrite
        // on vi that follows reports VI_ERROR_INV_OBJECT.
        QCOMPARE(viClose(rm), VI_SUCCESS);
        ViUInt32 n = 0;
        QCOMPARE(viWrite(vi, reinterpret_cast<const ViByte *>("x"), 1, &n), VI_ERROR_INV_OBJECT);
        ViChar desc[256];
        // viStatusDesc accepts session 0, and only the presence of Timeout in the time-out text is
        // checked.
        QCOMPARE(viStatusDesc(0, VI_ERROR_TMO, desc), VI_SUCCESS);
        QVERIFY(QByteArray(desc).contains("Timeout"));
    }

    void termCharEndsReadWhenEnabled()
    {
        SmuSimulator sim(SmuSimulator::K2450, true);
        // The identity holds an inner line feed, so the reply to *IDN? arrives as two lines.
        sim.setIdentity("A,B\nC,D");
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        UsbPort port;
        QVERIFY(port.open(kResource, 0));
        // With the end character enabled, each read stops after a line feed, so the two reads
        // return A,B and C,D separately.
        port.setTermCharEnable(true, '\n');
        port.write("*IDN?\n", 7);
        char buf[64];
        int n = port.read(buf, sizeof buf, 0);
        QCOMPARE(QByteArray(buf, qMax(n, 0)), QByteArray("A,B\n"));
        n = port.read(buf, sizeof buf, 0);
        QCOMPARE(QByteArray(buf, qMax(n, 0)), QByteArray("C,D\n"));
    }
};

QTEST_GUILESS_MAIN(TestUsbPort)
#include "tst_usbport.moc"
