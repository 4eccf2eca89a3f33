/*
 * Tests ProbeStation's command queue and thread, and ProbeSerialWorker's single exchanges, against
 * a ModbusPeer: the CRC, exact frames, how replies are judged, time-outs, late replies, queue
 * overflow, dropping of status reads, link-loss reports and stopping. Link opens a SeariWrapper on
 * the peer's path at 9600 so each test has its own line. Station tests push ProbeCommand values,
 * start the thread, wait until isIdle, then stop and wait before reading the frames the peer
 * recorded. Debug messages are captured so the worker's diagnostics can be compared per test.
 */
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"
#include "modbuspeer.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QStringList debugLines;
QtMessageHandler previousHandler = nullptr;
// Records debug messages and passes every message on to the handler installed before; init clears
// the list before each test.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
    if (previousHandler)
        previousHandler(type, context, msg);
}

// A serial wrapper opened on the peer's line.
struct Link
{
    ModbusPeer peer;
    SeariWrapper serial;
    QByteArray name;
    // peer is declared before name, so its path exists when name is built; name keeps the UTF-8
    // bytes alive for the open.
    explicit Link(int address = 254) : peer(address), name(peer.path().toUtf8())
    {
        serial.open(name.constData(), 9600);
    }
};
} // namespace

class TestProbeStation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(capture); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() { debugLines.clear(); }

    void crc()
    {
        // "123456789" is the usual check input for CRC algorithms, and 0x4B37 is the CRC-16/MODBUS
        // check value for it.
        QCOMPARE(modbusCrc16(reinterpret_cast<const uint8_t *>("123456789"), 9), uint16_t(0x4B37));
    }

    void framesOnTheWire_data()
    {
        // Each row gives the request, the unit address and the exact frames the peer must record;
        // "kind2" goes through a running station and expects two frames, the all-off before the
        // single-coil write.
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::newRow("read coils 254") << "read" << 254 << QList<QByteArray>{hex("FE 01 00 00 00 08 29 C3")};
        QTest::newRow("all on 254") << "on" << 254 << QList<QByteArray>{hex("FE 0F 00 00 00 08 01 FF F1 D1")};
        QTest::newRow("all off 254") << "off" << 254 << QList<QByteArray>{hex("FE 0F 00 00 00 08 01 00 B1 91")};
        QTest::newRow("read coils 1") << "read" << 1 << QList<QByteArray>{hex("01 01 00 00 00 08 3D CC")};
        QTest::newRow("all on 1") << "on" << 1 << QList<QByteArray>{hex("01 0F 00 00 00 08 01 FF BE D5")};
        QTest::newRow("all off 1") << "off" << 1 << QList<QByteArray>{hex("01 0F 00 00 00 08 01 00 FE 95")};
        QTest::newRow("kind 2 position 3 on") << "kind2" << 254
                                              << QList<QByteArray>{hex("FE 0F 00 00 00 08 01 00 B1 91"),
                                                                   hex("FE 05 00 03 FF 00 68 35")};
        QTest::newRow("single coil -1 on") << "single-1" << 254 << QList<QByteArray>{hex("FE 05 00 FF FF 00 A8 05")};
    }
    void framesOnTheWire()
    {
        QFETCH(QString, request);
        QFETCH(int, address);
        QFETCH(QList<QByteArray>, frames);
        Link link(address);
        // Only the kind-2 command needs the thread; position 3 ends as coil bit 3 on the peer, 1
        // << 3 = 0x08.
        if (request == "kind2") {
            ProbeStation station(&link.serial, link.peer.path());
            station.start();
            QVERIFY(station.pushCommand({2, address, true, 3}));
            QVERIFY(link.peer.waitForFrames(2, 2000));
            QTRY_VERIFY(station.isIdle());
            station.stop();
            station.wait();
            QCOMPARE(link.peer.coils(), 0x08);
        } else {
            ProbeSerialWorker worker(&link.serial, link.peer.path());
            int status = -1;
            if (request == "read")
                QVERIFY(worker.probeStatus(address, &status));
            else if (request == "on" || request == "off")
                QVERIFY(worker.enableAll(address, request == "on"));
            else
                worker.setProbeEnable(address, -1, true);
        }
        QCOMPARE(link.peer.frames(), frames);
    }

    // Replies to a status read, each with its result, diagnostic and signal.
    void replies_data()
    {
        // Each row scripts one reply to a status read and gives the expected result, status and
        // diagnostic prefix; an empty array means no answer, and a short or silent reply logs no
        // diagnostic.
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("status 5") << QList<QByteArray>{hex("FE 01 01 05 A1 9F")} << true << 5 << "";
        // 0x0D inside the reply must be read as a status byte, 13, and not end the frame.
        QTest::newRow("status 0x0D, a carriage return in the frame")
            << QList<QByteArray>{hex("FE 01 01 0D A0 59")} << true << 13 << "";
        QTest::newRow("wrong crc") << QList<QByteArray>{hex("FE 01 01 05 A1 9E")} << false << -1 << "CRC16错误";
        QTest::newRow("exception reply") << QList<QByteArray>{hex("FE 81 02 F1 A1")} << false << -1
                                         << "地址或功能码错误,254-254-129";
        QTest::newRow("three bytes") << QList<QByteArray>{hex("FE 01 01")} << false << -1 << "";
        QTest::newRow("another address") << QList<QByteArray>{ModbusPeer::withCrc(hex("11 01 01 05"))} << false
                                         << -1 << "地址或功能码错误,17-254-1";
        QTest::newRow("byte count 2") << QList<QByteArray>{ModbusPeer::withCrc(hex("FE 01 02 05"))} << false << -1
                                      << "应答长度或内容错误";
        QTest::newRow("silence") << QList<QByteArray>{QByteArray()} << false << -1 << "";
    }
    void replies()
    {
        QFETCH(QList<QByteArray>, script);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QString, diagnostic);
        Link link;
        link.peer.script(script);
        ProbeStation station(&link.serial, link.peer.path());
        QSignalSpy signal(&station, SIGNAL(probeStatus(int)));
        station.start();
        QElapsedTimer t;
        t.start();
        QVERIFY(station.pushCommand({0, 254, false, 0}));
        QTRY_VERIFY(station.isIdle());
        QTest::qWait(20);
        station.stop();
        station.wait();
        QCOMPARE(signal.size(), ok ? 1 : 0);
        if (ok)
            QCOMPARE(signal.at(0).at(0).toInt(), status);
        QStringList diagnostics;
        for (const QString &l : debugLines)
            if (l.contains("错误"))
                diagnostics << l;
        // Only lines containing the error marker count, so each row expects either no diagnostic
        // or exactly one.
        QCOMPARE(diagnostics.size(), diagnostic.isEmpty() ? 0 : 1);
        if (!diagnostic.isEmpty())
            QVERIFY2(diagnostics.at(0).startsWith(diagnostic), qPrintable(diagnostics.at(0)));
    }

    void writeReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        // A well-formed echo of the write is accepted; a reply with a different quantity makes
        // enableAll fail.
        QTest::newRow("echo of coil 0 and eight") << hex("FE 0F 00 00 00 08 40 02") << true;
        QTest::newRow("wrong quantity") << ModbusPeer::withCrc(hex("FE 0F 00 00 00 07")) << false;
    }
    void writeReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        Link link;
        link.peer.script({reply});
        ProbeSerialWorker worker(&link.serial, link.peer.path());
        QCOMPARE(worker.enableAll(254, false), ok);
    }

    // A silent unit makes a read fail only after at least 150 ms and leaves the port open; a
    // worker for a path that was never opened reports the port closed and its read fails.
    void silenceTakesTheTimeOut()
    {
        Link link;
        link.peer.setSilent(true);
        ProbeSerialWorker worker(&link.serial, link.peer.path());
        QElapsedTimer t;
        t.start();
        int status = 0;
        QVERIFY(!worker.probeStatus(254, &status));
        QVERIFY(t.elapsed() >= 150);
        QVERIFY(worker.isPortOpen());
        ProbeSerialWorker closed(&link.serial, QStringLiteral("/dev/none"));
        QVERIFY(!closed.isPortOpen());
        QVERIFY(!closed.probeStatus(254, &status));
    }

    // The first reply arrives 250 ms late and misses its read; after 100 ms the next read must
    // return the fresh 0x21 rather than the stale 5, so bytes left from an earlier exchange are
    // not taken as its answer.
    void lateReplyDoesNotAnswerTheNextRequest()
    {
        Link link;
        link.peer.setDelayMs(250);
        link.peer.script({hex("FE 01 01 05 A1 9F")});
        ProbeSerialWorker worker(&link.serial, link.peer.path());
        int status = 0;
        QVERIFY(!worker.probeStatus(254, &status)); // the reply comes 50 ms too late
        QTest::qWait(100);
        link.peer.setDelayMs(0);
        link.peer.setCoils(0x21);
        QVERIFY(worker.probeStatus(254, &status));
        QCOMPARE(status, 0x21);
    }

    // Ten pushes, three taken without the queue running empty, then an eleventh.
    void elevenPushesAgainstASilentUnit()
    {
        Link link;
        link.peer.setSilent(true);
        ProbeStation station(&link.serial, link.peer.path());
        station.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(station.pushCommand({1, 254, false, 0}));
        // With three commands taken, the eleventh push moves the seven still pending to the front:
        // readIndex 0 and writeIndex 8 (seven plus the new one).
        QTRY_COMPARE_WITH_TIMEOUT(station.readIndex(), 3, 2000);
        QVERIFY(station.pushCommand({1, 254, true, 0}));
        QCOMPARE(station.readIndex(), 0);
        QCOMPARE(station.writeIndex(), 8);
        link.peer.setSilent(false);
        QTRY_VERIFY_WITH_TIMEOUT(station.isIdle(), 5000);
        station.stop();
        station.wait();
        const QList<QByteArray> frames = link.peer.frames();
        // All ten commands and the eleventh go out in order once the unit answers again, ending
        // with the all-on.
        QCOMPARE(frames.size(), 11);
        QCOMPARE(frames.last(), hex("FE 0F 00 00 00 08 01 FF F1 D1"));
    }

    // The station is not started, so nothing leaves the queue: ten status reads fill it, each
    // switching command then takes the place of one read (writeIndex stays 10), and once no read
    // remains the next push is refused.
    void fullQueueKeepsSwitchingCommands()
    {
        Link link;
        link.peer.setSilent(true);
        ProbeStation station(&link.serial, link.peer.path());
        // Not started: nothing is taken from the queue.
        for (int i = 0; i < 10; ++i)
            QVERIFY(station.pushCommand({0, 254, false, 0}));
        QVERIFY(station.hasPendingStatusRead());
        QVERIFY(station.pushCommand({1, 254, false, 0})); // drops one status read
        QCOMPARE(station.writeIndex(), 10);
        for (int i = 0; i < 9; ++i)
            QVERIFY(station.pushCommand({1, 254, false, 0}));
        QVERIFY(!station.hasPendingStatusRead());
        QVERIFY(!station.pushCommand({1, 254, true, 0})); // refused, none to drop
        link.peer.setSilent(false);
        station.start();
        QTRY_VERIFY_WITH_TIMEOUT(station.isIdle(), 5000);
        station.stop();
        station.wait();
        const QList<QByteArray> frames = link.peer.frames();
        // Ten frames, all the all-off, show none of the displaced reads was sent and the refused
        // all-on never went out.
        QCOMPARE(frames.size(), 10);
        for (const QByteArray &f : frames)
            QCOMPARE(f, hex("FE 0F 00 00 00 08 01 00 B1 91"));
    }

    // One status read per character: '.' no answer, 'c' a bad CRC, 'v' status 5, 'l' status
    // 9 sent 250 ms after the request, just after the time-out. Each read is queued as soon
    // as the one before is done. What the station reports, in order.
    void linkLostAfterFiveFailedReads_data()
    {
        // Loss is reported on the fifth failed read in a row, once per loss; a valid reply reports
        // its status and starts the count again, and a late reply counts as a failure.
        QTest::addColumn<QString>("replies");
        QTest::addColumn<QString>("reported");
        QTest::newRow("four silent: not yet") << "...." << "";
        QTest::newRow("fifth failure a bad crc") << "....c" << "lost";
        QTest::newRow("a valid reply starts the count again") << "....v...." << "5";
        QTest::newRow("once per loss, again after a reply") << "......v....." << "lost,5,lost";
        QTest::newRow("always late: lost") << "lllll" << "lost";
        QTest::newRow("always late: once per loss") << "lllllll" << "lost";
        QTest::newRow("a late reply does not answer the next read") << "lv" << "5";
        QTest::newRow("late replies, then in time") << "lllllvlll" << "lost,5";
    }
    void linkLostAfterFiveFailedReads()
    {
        QFETCH(QString, replies);
        QFETCH(QString, reported);
        Link link;
        ProbeStation station(&link.serial, link.peer.path());
        QStringList events;
        connect(&station, &ProbeStation::linkLost, this, [&] { events << "lost"; });
        connect(&station, &ProbeStation::probeStatus, this,
                [&](int status) { events << QString::number(status); });
        station.start();
        // Each read is pushed only after the station is idle again, so every scripted reply
        // belongs to exactly one read.
        for (const QChar c : replies) {
            const QByteArray reply = c == '.' ? QByteArray()
                                     : c == 'c' ? hex("FE 01 01 05 A1 9E")
                                     : c == 'l' ? ModbusPeer::withCrc(hex("FE 01 01 09"))
                                                : hex("FE 01 01 05 A1 9F");
            link.peer.setDelayMs(c == 'l' ? 250 : 0);
            link.peer.script({reply});
            QVERIFY(station.pushCommand({0, 254, false, 0}));
            QTRY_VERIFY(station.isIdle());
        }
        station.stop();
        station.wait();
        // The station's signals are emitted on its own thread and reach this object queued;
        // processing events delivers them before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(events.join(','), reported);
    }

    void dropStatusReadsKeepsTheOthersInOrder()
    {
        Link link;
        ProbeStation station(&link.serial, link.peer.path());
        // On an empty queue nothing is dropped and the count is 0.
        QCOMPARE(station.dropStatusReads(), 0);
        // Not started: nothing is taken from the queue.
        for (const ProbeCommand &c : {ProbeCommand{0, 254, false, 0}, ProbeCommand{1, 254, true, 0},
                                      ProbeCommand{0, 254, false, 0}, ProbeCommand{2, 254, true, 3},
                                      ProbeCommand{0, 254, false, 0}})
            QVERIFY(station.pushCommand(c));
        // Three of the five commands are status reads; dropping them leaves the all-on and the
        // kind-2 command in their order, two entries.
        QCOMPARE(station.dropStatusReads(), 3);
        QVERIFY(!station.hasPendingStatusRead());
        QCOMPARE(station.writeIndex() - station.readIndex(), 2);
        station.start();
        QTRY_VERIFY(station.isIdle());
        station.stop();
        station.wait();
        // The kind-2 command goes out as two frames, so two commands give three frames.
        QCOMPARE(link.peer.frames(), QList<QByteArray>({hex("FE 0F 00 00 00 08 01 FF F1 D1"),
                                                        hex("FE 0F 00 00 00 08 01 00 B1 91"),
                                                        hex("FE 05 00 03 FF 00 68 35")}));
        // Only status reads pending: the queue is empty again, from the first slot.
        QVERIFY(station.pushCommand({0, 254, false, 0}));
        QVERIFY(station.pushCommand({0, 254, false, 0}));
        // When only status reads are pending, dropping them empties the queue and resets both
        // indices to the first slot.
        QCOMPARE(station.dropStatusReads(), 2);
        QCOMPARE(station.readIndex(), 0);
        QCOMPARE(station.writeIndex(), 0);
    }

    // The all-off of a kind-2 command gets no answer, so the coil is never switched on: one frame
    // only and lastSwitchSucceeded false.
    void kindTwoSwitchesOnOnlyAfterTheAllOff()
    {
        Link link;
        link.peer.script({QByteArray()}); // the all-off gets no answer
        ProbeStation station(&link.serial, link.peer.path());
        station.start();
        QVERIFY(station.pushCommand({2, 254, true, 3}));
        QTRY_VERIFY(station.isIdle());
        QTest::qWait(20);
        station.stop();
        station.wait();
        QCOMPARE(link.peer.frames().size(), 1);
        QVERIFY(!station.lastSwitchSucceeded());
    }

    // quit has no effect since the station's run has no event loop; stop ends the thread after the
    // exchange in hand, so the second queued read is never sent.
    void stopFinishesTheExchangeInHand()
    {
        Link link;
        link.peer.setSilent(true);
        ProbeStation station(&link.serial, link.peer.path());
        station.start();
        QVERIFY(station.pushCommand({0, 254, false, 0}));
        QVERIFY(station.pushCommand({0, 254, false, 0}));
        QVERIFY(link.peer.waitForFrames(1, 1000));
        station.quit(); // no event loop: does not end it
        QTest::qWait(20);
        QVERIFY(station.isRunning());
        station.stop();
        QVERIFY(station.wait(2000));
        QCOMPARE(link.peer.frames().size(), 1);
    }

    // The port opens for only one owner at a time, and closing the first frees it for the second.
    void portHeldByAnotherOwnerDoesNotOpen()
    {
        ModbusPeer peer;
        SeariWrapper first;
        SeariWrapper second;
        QVERIFY(first.open(peer.path().toUtf8().constData(), 9600));
        QVERIFY(!second.open(peer.path().toUtf8().constData(), 9600));
        first.close(peer.path().toUtf8().constData());
        QVERIFY(second.open(peer.path().toUtf8().constData(), 9600));
    }
};

QTEST_MAIN(TestProbeStation)
#include "tst_probestation.moc"
