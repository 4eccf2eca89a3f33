/*
 * Drives each model's worker end to end against SmuSimulator, which exposes a slave device path
 * that the real ports open. Serial models use ComPort at 9600 baud with carriage-return
 * termination. USB models use UsbPort, with VisaTestSeam mapping the resource name to the
 * simulator's path. Tests either run through SourceMaster's queue thread, where readings arrive by
 * signal in the test thread, or call SourceMaster::dispatch directly on a worker from
 * createWorker. The simulator reports state from its own thread, so StateLog locks it and checks
 * poll with QTRY; cleanup removes the seam after each test.
 */
#include "instruments/comport.h"
#include "instruments/smuportworkerbase.h"
#include "instruments/sourcemaster.h"
#include "instruments/usbport.h"
#include "instruments/visa/visatestseam.h"
#include "smusimulator.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>
#include <mutex>

namespace {
// The resource name the seam maps to the simulator for USB models; its serial field is the serial
// the 2450 row expects from identification.
const char *const kResource = "USB0::0x05E6::0x2450::04412345::INSTR";

// type is the model index that SourceMaster and createWorker take; usb picks which port openPort
// builds.
struct Case
{
    int type;
    SmuSimulator::Model model;
    bool usb;
};

// Indices 0 to 2 map to the 2400, 2450 and 2636; any other value falls through to the 2902 case.
Case caseFor(int type)
{
    switch (type) {
    case 0: return {0, SmuSimulator::K2400, false};
    case 1: return {1, SmuSimulator::K2450, true};
    case 2: return {2, SmuSimulator::K2636, false};
    default: return {3, SmuSimulator::K2902, true};
    }
}

// Opens the port the panel would open for this model on the simulator.
std::unique_ptr<CommPortBase> openPort(const Case &c, SmuSimulator &sim)
{
    // The seam is installed before UsbPort is created, so findDevice can return the mapped
    // resource that leads to the simulator's slave device.
    if (c.usb) {
        VisaTestSeam::install({{kResource, sim.slavePath().toStdString()}});
        auto port = std::make_unique<UsbPort>();
        const std::string name = port->findDevice();
        // On failure a null pointer is returned, so the caller's QVERIFY(port) stops the test.
        if (!port->open(name.c_str(), 0))
            return nullptr;
        return port;
    }
    auto port = std::make_unique<ComPort>();
    // The serial models are opened at 9600 baud on the simulator's slave path.
    if (!port->open(sim.slavePath().toLatin1().constData(), 9600))
        return nullptr;
    // Carriage return (13) ends each reply on the serial link.
    port->setTermCharEnable(true, 13);
    return port;
}

// For cases that only need an identified instrument. The identification gives it
// 200 ms, and a loaded machine now and then holds the simulator's thread back longer;
// the worker drops such a late reply before its next query, so a miss is tried again.
bool identifyPatiently(SMUPortWorkerBase *worker)
{
    QString model;
    QString serial;
    // Up to five handshakes are tried; the model and serial are thrown away, since only success
    // matters here.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (worker->doHandshake(model, serial))
            return true;
    }
    return false;
}

// States the simulator reported from its own thread.
class StateLog
{
public:
    // Called on the simulator's thread; the lock orders it against all() in the test thread.
    void add(const SmuSimulator::State &s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(s);
    }
    // Returns a copy taken under the lock, so callers can iterate without holding the mutex.
    std::vector<SmuSimulator::State> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }

private:
    // Declared mutable so that the const all() can still lock it.
    mutable std::mutex mutex;
    std::vector<SmuSimulator::State> states;
};

// The tolerance is relative, at 1e-5 of the expected value. The 1e-12 floor means an expected 0
// allows at most 1e-17, which is in effect an exact match.
bool near(double actual, double expected)
{
    return std::fabs(actual - expected) <= 1e-5 * std::max(std::fabs(expected), 1e-12);
}

// Receives readings in the test's thread, as the panel does.
class Sink : public QObject
{
    Q_OBJECT
public:
    // Each reading is appended as a (volt, curr) pair in the order received.
    QList<QPair<double, double>> readings;
public slots:
    void onReading(double volt, double curr) { readings << qMakePair(volt, curr); }
};
} // namespace

class TestSmuSimulators : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests, so the types carried by the workers' signals are registered
    // before any signal is queued across threads.
    void initTestCase() { SpectrumCommon::registerMetaTypes(); }
    // Runs after every test, so a USB mapping installed by one test does not reach the next.
    void cleanup() { VisaTestSeam::remove(); }

    void models_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QByteArray>("readingQuery");
        QTest::addColumn<QByteArray>("outputOff");
        // readingQuery must appear among the lines the simulator received. outputOff is the exact
        // bytes of one switch-off: the USB rows keep the line feed and the serial rows do not.
        QTest::newRow("2400 serial") << 0 << "2400" << "1234567" << QByteArray(":READ?") << QByteArray(":OUTP OFF");
        QTest::newRow("2450 USB") << 1 << "2450" << "04412345" << QByteArray(":MEAS:VOLT?\n")
                                  << QByteArray(":OUTP OFF\n");
        QTest::newRow("2636 serial") << 2 << "2636B" << "4321234" << QByteArray("print(iReading, vReading)")
                                     << QByteArray("smua.source.output = smua.OUTPUT_OFF");
        QTest::newRow("2902 USB") << 3 << "B2902A" << "MY51141234" << QByteArray(":MEAS:VOLT?\n")
                                  << QByteArray(":OUTP OFF\n");
    }
    // Open, identify, set up, read and close as the panel does.
    void models()
    {
        QFETCH(int, type);
        QFETCH(QString, model);
        QFETCH(QString, serial);
        QFETCH(QByteArray, readingQuery);
        QFETCH(QByteArray, outputOff);
        const Case c = caseFor(type);
        SmuSimulator sim(c.model, c.usb);
        QVERIFY(sim.isValid());
        // This fixed reading is what the signal must deliver unchanged.
        sim.setReading(2.75, -1.25e-4);
        std::unique_ptr<CommPortBase> port = openPort(c, sim);
        QVERIFY(port);
        // Created with new because it is deleted explicitly, only after its thread has stopped.
        auto *master = new SourceMaster(port.get(), type);
        Sink sink;
        connect(master->worker(), &SMUPortWorkerBase::retVoltageAndCurrent, &sink, &Sink::onReading);
        master->start();
        QString gotModel;
        QString gotSerial;
        QVERIFY(master->handshake(gotModel, gotSerial));
        QCOMPARE(gotModel, model);
        QCOMPARE(gotSerial, serial);

        // The codes are 0 for voltage-source setup, 7 for the voltage level, 2 for output on and
        // 10 for one reading, pushed in the order the panel uses.
        QVERIFY(master->push({0, QVariant()}));
        QVERIFY(master->push({7, QString("5.00e-01")}));
        QVERIFY(master->push({2, QVariant()}));
        QVERIFY(master->push({10, QVariant()}));
        // The reading comes back through the queue thread, so the test waits up to 6 s for exactly
        // one.
        QTRY_COMPARE_WITH_TIMEOUT(sink.readings.size(), 1, 6000);
        QCOMPARE(sink.readings.at(0).first, 2.75);
        QCOMPARE(sink.readings.at(0).second, -1.25e-4);
        QVERIFY(sim.messages().contains(readingQuery));

        // Closing: output off, wait for the queue, stop, delete, then the port.
        sim.clearMessages();
        QVERIFY(master->push({3, QVariant()}));
        // Waiting until the queue is idle makes sure the pushed code 3 has been sent before the
        // thread is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(master->isIdle(), 5000);
        master->stop();
        master->quit();
        QVERIFY(master->wait(5000));
        delete master;
        // Two switch-offs are expected: the pushed code 3 and the one the worker sends when it is
        // deleted.
        QVERIFY(sim.waitForMessages(2, 2000));
        QCOMPARE(sim.messages(), (QList<QByteArray>{outputOff, outputOff}));
        port->close();
    }

    // The LED on the output, driven through each model's own command lines: the diode
    // law in both source modes, each limit holding, and a switched-off output reading 0.
    void ledLoad_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("volt");
        QTest::addColumn<double>("curr");
        // Led gives the diode voltage for a current and the current for a voltage, so the expected
        // values follow the same law the simulator applies to its load.
        const SmuSimulator::Led led;
        // The codes are 1 current-source setup, 23 voltage clamp, 5 current level, 0
        // voltage-source setup, 22 current clamp, 7 voltage level, 2 on and 3 off; empty texts pad
        // codes that take no value. In "current limit", 3.5 V is clamped at 2 mA, so the expected
        // voltage is what the diode needs for 2 mA.
        const struct
        {
            const char *name;
            QList<int> codes;
            QStringList values;
            bool on;
            double volt;
            double curr;
        } cases[] = {
            {"current source", {1, 23, 5, 2}, {"", "3", "1.0000e-03", ""}, true, led.voltage(1e-3), 1e-3},
            {"voltage source", {0, 22, 7, 2}, {"", "0.1", "2.6000e+00", ""}, true, 2.6, led.current(2.6)},
            {"current limit", {0, 22, 7, 2}, {"", "2.000e-03", "3.5000e+00", ""}, true, led.voltage(2e-3), 2e-3},
            {"voltage limit", {1, 23, 5, 2}, {"", "2.500e+00", "2.0000e-02", ""}, true, 2.5, led.current(2.5)},
            {"output off", {1, 23, 5, 2, 3}, {"", "3", "1.0000e-03", "", ""}, false, 0.0, 0.0},
        };
        // Every model runs all five cases, so each model's own command lines must reach the same
        // diode result.
        const char *names[] = {"2400", "2450", "2636", "2902"};
        for (int type = 0; type < 4; ++type)
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QString("%1 %2").arg(names[type]).arg(c.name)))
                    << type << c.codes << c.values << c.on << c.volt << c.curr;
    }
    void ledLoad()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, values);
        QFETCH(bool, on);
        QFETCH(double, volt);
        QFETCH(double, curr);
        const Case c = caseFor(type);
        SmuSimulator sim(c.model, c.usb);
        StateLog log;
        // The callback runs on the simulator's thread, which is why states go through the locked
        // StateLog.
        sim.setStateCallback([&log](const SmuSimulator::State &s) { log.add(s); });
        std::unique_ptr<CommPortBase> port = openPort(c, sim);
        QVERIFY(port);
        std::unique_ptr<SMUPortWorkerBase> worker(SourceMaster::createWorker(port.get(), type));
        QSignalSpy readings(worker.get(), &SMUPortWorkerBase::retVoltageAndCurrent);
        // The worker is called directly in this thread and no queue thread is started.
        QVERIFY(identifyPatiently(worker.get()));
        for (int i = 0; i < codes.size(); ++i)
            SourceMaster::dispatch(worker.get(), {codes.at(i), values.at(i)});
        // Code 10 emits its reading during the dispatch call itself, so the count is checked at
        // once without waiting.
        SourceMaster::dispatch(worker.get(), {10, QVariant()});
        QCOMPARE(readings.count(), 1);
        const double readVolt = readings.at(0).at(0).toDouble();
        const double readCurr = readings.at(0).at(1).toDouble();
        QVERIFY2(near(readVolt, volt), qPrintable(QString("read %1 V, expected %2 V").arg(readVolt).arg(volt)));
        QVERIFY2(near(readCurr, curr), qPrintable(QString("read %1 A, expected %2 A").arg(readCurr).arg(curr)));
        QCOMPARE(sim.outputOn(), on);
        QVERIFY(near(sim.sourcedVoltage(), volt));
        QVERIFY(near(sim.sourcedCurrent(), curr));

        // The last state reported from the simulator's thread is the one read.
        QTRY_VERIFY(!log.all().empty() && near(log.all().back().curr, curr));
        const SmuSimulator::State last = log.all().back();
        QCOMPARE(last.outputOn, on);
        QVERIFY(near(last.volt, volt));
        // Detached first, because log is destroyed before sim (reverse order of declaration), and
        // a late callback must not reach it.
        sim.setStateCallback(nullptr);
        // The worker is deleted before the port is closed, since its deletion writes the
        // output-off over that port.
        worker.reset();
        port->close();
    }

    // Raw SCPI as the page's test steps send it: short and long forms, numeric
    // suffixes, compound lines, and a reset switching the output off.
    void scpiForms_data()
    {
        // mode and level are the simulator state after all lines. The reset row expects *RST to
        // leave voltage mode at level 0 with the output off.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("level");
        QTest::newRow("short forms") << QStringList{"*RST\n", "SOUR:FUNC CURR\n", "SOUR:CURR 0.001\n",
                                                    "OUTP:STAT ON\n"}
                                     << true << int(SmuSimulator::SourceCurrent) << 1e-3;
        QTest::newRow("long forms") << QStringList{":SOURce1:FUNCtion:MODE VOLTage\n",
                                                   ":SOURce1:VOLTage:LEVel:IMMediate:AMPLitude 2.6\n",
                                                   ":OUTPut1:STATe 1\n"}
                                    << true << int(SmuSimulator::SourceVoltage) << 2.6;
        QTest::newRow("compound") << QStringList{":SOUR:FUNC CURR;:SOUR:CURR:LEV 5e-3;:OUTP ON\n"} << true
                                  << int(SmuSimulator::SourceCurrent) << 5e-3;
        QTest::newRow("reset") << QStringList{":SOUR:FUNC CURR\n", ":SOUR:CURR:LEV 5e-3\n", ":OUTP ON\n",
                                              "*RST\n"}
                               << false << int(SmuSimulator::SourceVoltage) << 0.0;
    }
    void scpiForms()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, on);
        QFETCH(int, mode);
        QFETCH(double, level);
        // The 2450 over USB is used because its code 28 passes raw text straight through.
        const Case c = caseFor(1);
        SmuSimulator sim(c.model, c.usb);
        std::unique_ptr<CommPortBase> port = openPort(c, sim);
        QVERIFY(port);
        std::unique_ptr<SMUPortWorkerBase> worker(SourceMaster::createWorker(port.get(), 1));
        // Code 28 sends each line exactly as written.
        for (const QString &line : lines)
            SourceMaster::dispatch(worker.get(), {28, line});
        // The test waits for one message per line; the compound row is a single message even
        // though it holds three commands.
        QVERIFY(sim.waitForMessages(lines.size(), 2000));
        const SmuSimulator::State s = sim.state();
        QCOMPARE(s.outputOn, on);
        QCOMPARE(int(s.mode), mode);
        QCOMPARE(s.level, level);
        worker.reset();
        port->close();
    }

    // An instrument that misbehaves gives no identification and no reading, and
    // leaves nothing behind that spoils the next reading.
    void misbehavingInstrument_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("behaviour");
        const char *names[] = {"2400", "2450", "2636", "2902"};
        // Each behaviour runs on every model, giving sixteen rows.
        const struct { SmuSimulator::Behaviour b; const char *name; } behaviours[] = {
            {SmuSimulator::Silent, "silent"},
            {SmuSimulator::Garbage, "garbage"},
            {SmuSimulator::Late, "late"},
            {SmuSimulator::TooLong, "too long"},
        };
        for (int type = 0; type < 4; ++type)
            for (const auto &b : behaviours)
                QTest::newRow(qPrintable(QString("%1 %2").arg(names[type]).arg(b.name))) << type << int(b.b);
    }
    void misbehavingInstrument()
    {
        QFETCH(int, type);
        QFETCH(int, behaviour);
        const Case c = caseFor(type);
        SmuSimulator sim(c.model, c.usb);
        std::unique_ptr<CommPortBase> port = openPort(c, sim);
        QVERIFY(port);
        std::unique_ptr<SMUPortWorkerBase> worker(SourceMaster::createWorker(port.get(), type));
        QSignalSpy readings(worker.get(), &SMUPortWorkerBase::retVoltageAndCurrent);

        sim.setBehaviour(static_cast<SmuSimulator::Behaviour>(behaviour), 2300);
        // These sentinels show that a failed handshake leaves both outputs untouched.
        QString model = "old";
        QString serial = "old";
        QVERIFY(!worker->doHandshake(model, serial));
        QCOMPARE(model, QString("old"));
        // A reading under the same behaviour must emit nothing.
        worker->doReqVoltageAndCurrent();
        QCOMPARE(readings.count(), 0);

        // Back to normal once every late answer has come in.
        sim.setBehaviour(SmuSimulator::Normal);
        sim.setReading(-3.5, 4.25e-2);
        // For Late, the long wait lets replies still in flight arrive before the next query; the
        // other behaviours need only a short pause.
        QTest::qWait(behaviour == SmuSimulator::Late ? 2500 : 50);
        worker->doReqVoltageAndCurrent();
        QCOMPARE(readings.count(), 1);
        QCOMPARE(readings.at(0).at(0).toDouble(), -3.5);
        QCOMPARE(readings.at(0).at(1).toDouble(), 4.25e-2);
        // A handshake after recovery succeeds, so no stale bytes were left to be misread.
        QVERIFY(worker->doHandshake(model, serial));
    }

    // A USB write failed and closed the session; the instrument is back: deleting the
    // worker still switches its output off.
    void outputOffAfterFailedUsbWrite()
    {
        // unplug on this first simulator makes the next write over the open session fail.
        auto first = std::make_unique<SmuSimulator>(SmuSimulator::K2450, true);
        const Case c = caseFor(1);
        std::unique_ptr<CommPortBase> port = openPort(c, *first);
        QVERIFY(port);
        auto *master = new SourceMaster(port.get(), 1);
        QSignalSpy warnings(master->worker(), &SMUPortWorkerBase::logMessage);
        first->unplug();
        SourceMaster::dispatch(master->worker(), {7, QString("1")}); // fails, session closed
        // A second simulator takes over the same resource name, as if the instrument had been
        // reconnected.
        SmuSimulator second(SmuSimulator::K2450, true);
        VisaTestSeam::install({{kResource, second.slavePath().toStdString()}});
        // Deleting the master reopens the session on the resource, now mapped to the second
        // simulator, and writes the switch-off there.
        delete master;
        QVERIFY(second.waitForMessages(1, 2000));
        QCOMPARE(second.messages(), QList<QByteArray>{":OUTP OFF\n"});
        // No warning is expected, because the switch-off was delivered after the reopen.
        QCOMPARE(warnings.count(), 0);
    }

    // A port its owner closed on purpose (an instrument that failed identification):
    // nothing is written to the line and nothing undelivered is reported.
    void outputOffOnPortClosedOnPurposeSendsNothing()
    {
        SmuSimulator sim(SmuSimulator::K2400, false);
        const Case c = caseFor(0);
        std::unique_ptr<CommPortBase> port = openPort(c, sim);
        QVERIFY(port);
        auto *master = new SourceMaster(port.get(), 0);
        QSignalSpy warnings(master->worker(), &SMUPortWorkerBase::logMessage);
        // The port is closed by its owner before deletion, so the worker's deletion finds it
        // closed on purpose.
        port->close();
        delete master;
        QCOMPARE(warnings.count(), 0);
        // The short pause gives any written bytes time to reach the simulator before rawBytes is
        // checked.
        QTest::qWait(50);
        QCOMPARE(sim.rawBytes(), QByteArray());
    }
};

QTEST_MAIN(TestSmuSimulators)
#include "tst_smusimulators.moc"
