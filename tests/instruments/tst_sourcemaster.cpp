/*
 * Checks SourceMaster, a thread that takes SMUCommand values from its MeasurementParamsFifo in
 * push order and runs each one on a port worker. RecordingWorker logs every worker call under a
 * mutex. It can also block one named operation on a semaphore, so a test can freeze the master
 * mid-command and inspect the queue indices. The tests cover the code-to-call dispatch table, FIFO
 * compaction and its ten-entry limit, ordering, stop and quit behaviour, and which thread runs the
 * handshake. They also cover types with no worker, and deleting a running master. The Running
 * guard stops, joins and deletes the master even when a check fails early.
 */
#include "instruments/smuportworkerbase.h"
#include "instruments/sourcemaster.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <mutex>

namespace {
// Records each operation called, with its argument; can hold an operation until
// the test lets it go.
class RecordingWorker : public SMUPortWorkerBase
{
public:
    RecordingWorker() : SMUPortWorkerBase(nullptr) {}

    // Returns a copy taken under the lock, because the master thread appends to m_calls while the
    // test thread reads it.
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    QSemaphore gate;            // tokens for held operations
    QString heldOperation;      // the operation that waits for a token
    // Milliseconds that doReqVoltageAndCurrent sleeps before it emits its reading, so a test can
    // stop the master while a reading is in flight.
    int readingMs = 0;
    // Set by doHandshake to the id of whichever thread called it, so the test can compare it with
    // its own thread.
    Qt::HANDLE handshakeThread = nullptr;

    // Not recorded in m_calls, so a handshake never shifts the call counts the other tests wait
    // on.
    bool doHandshake(QString &model, QString &serial) override
    {
        handshakeThread = QThread::currentThreadId();
        model = "M";
        serial = "S";
        return true;
    }
    void doReset() override { record("doReset"); }
    void doSetSourceMode(const QString &t) override { record("doSetSourceMode", t); }
    void doSetSenseMode(const QString &t) override { record("doSetSenseMode", t); }
    void doSetNullState(bool b) override { record("doSetNullState", b ? "true" : "false"); }
    void doInitVoltageSource() override { record("doInitVoltageSource"); }
    void doInitCurrentSource() override { record("doInitCurrentSource"); }
    void doSetOutputPanel(const QString &t) override { record("doSetOutputPanel", t); }
    void doCurrAutoRange(bool b) override { record("doCurrAutoRange", b ? "true" : "false"); }
    void doVoltAutoRange(bool b) override { record("doVoltAutoRange", b ? "true" : "false"); }
    void doSetWiring(const QString &t) override { record("doSetWiring", t); }
    void doSetSpeed(const QString &t) override { record("doSetSpeed", t); }
    void doSetNplc(const QString &t) override { record("doSetNplc", t); }
    void doSetAutoZero(const QString &t) override { record("doSetAutoZero", t); }
    void doSetFilter(const QString &t) override { record("doSetFilter", t); }
    void doSetFilterCount(const QString &t) override { record("doSetFilterCount", t); }
    void doVoltRangeMode(const QString &t) override { record("doVoltRangeMode", t); }
    void doCurrRangeMode(const QString &t) override { record("doCurrRangeMode", t); }
    void doVoltageRange(const QString &t) override { record("doVoltageRange", t); }
    void doCurrentRange(const QString &t) override { record("doCurrentRange", t); }
    void doSetOutputVoltage(const QString &t) override { record("doSetOutputVoltage", t); }
    void doSetOutputCurrent(const QString &t) override { record("doSetOutputCurrent", t); }
    void doSetCurrentClamp(const QString &t) override { record("doSetCurrentClamp", t); }
    void doSetVoltageClamp(const QString &t) override { record("doSetVoltageClamp", t); }
    void doSetOutputEnable(bool b) override { record("doSetOutputEnable", b ? "true" : "false"); }
    void doReqVoltageAndCurrentWarm() override { record("doReqVoltageAndCurrentWarm"); }
    // Always emits the fixed pair 1.0 and 2.0, once per call, after the optional delay.
    void doReqVoltageAndCurrent() override
    {
        record("doReqVoltageAndCurrent");
        QThread::msleep(static_cast<unsigned long>(readingMs));
        emit retVoltageAndCurrent(1.0, 2.0);
    }
    void doMeasureVoltage() override { record("doMeasureVoltage"); }
    void doMeasureCurrent() override { record("doMeasureCurrent"); }
    void doScpiCmd(const QString &t) override { record("doScpiCmd", t); }
    void doReadScipBuffer() override { record("doReadScipBuffer"); }
    bool isAccessed() override { return true; }

private:
    // Logs "name" for a null arg and "name(arg)" otherwise, so a bool argument of true is logged
    // as doSetOutputEnable(true).
    void record(const QString &name, const QString &arg = QString())
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The lock is released before the gate wait below, so calls() from the test thread
            // still works while an operation is held.
            m_calls << (arg.isNull() ? name : name + "(" + arg + ")");
        }
        // Each call of the held operation needs its own token, so releasing n tokens lets exactly
        // n such calls finish.
        if (name == heldOperation)
            gate.tryAcquire(1, 10000); // bounded: a broken test cannot hang
    }
    std::mutex m_mutex;
    QStringList m_calls;
};

// Polls the condition every millisecond and returns false after ms milliseconds. A QVERIFY around
// it then fails instead of hanging the test.
bool waitUntil(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A default value gives an invalid QVariant, which codes that take no argument ignore.
SMUCommand cmd(int code, const QVariant &value = QVariant())
{
    SMUCommand c;
    c.code = code;
    c.value = value;
    return c;
}

// Stops and joins whatever a test left running.
struct Running
{
    SourceMaster *master;
    // Stopping before waiting matters: quitAloneDoesNotEnd shows the loop does not end without
    // stop(). The 10-second wait bounds the join.
    ~Running()
    {
        master->stop();
        master->wait(10000);
        delete master;
    }
};
} // namespace

class TestSourceMaster : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a command code and value with the single call expected in the log. An empty
    // call means the code must reach no worker method at all.
    void dispatchTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("call");
        QTest::newRow("0") << 0 << QVariant() << "doInitVoltageSource";
        QTest::newRow("1") << 1 << QVariant() << "doInitCurrentSource";
        QTest::newRow("2") << 2 << QVariant() << "doSetOutputEnable(true)";
        QTest::newRow("3") << 3 << QVariant() << "doSetOutputEnable(false)";
        QTest::newRow("4") << 4 << QVariant() << "doMeasureCurrent";
        QTest::newRow("5") << 5 << QVariant("1.0000e-04") << "doSetOutputCurrent(1.0000e-04)";
        QTest::newRow("6") << 6 << QVariant() << "doMeasureVoltage";
        QTest::newRow("7") << 7 << QVariant("0.5") << "doSetOutputVoltage(0.5)";
        QTest::newRow("8") << 8 << QVariant() << "doReset";
        QTest::newRow("9") << 9 << QVariant() << "doReqVoltageAndCurrentWarm";
        QTest::newRow("10") << 10 << QVariant() << "doReqVoltageAndCurrent";
        QTest::newRow("11") << 11 << QVariant("前面板") << "doSetOutputPanel(前面板)";
        QTest::newRow("12") << 12 << QVariant("2线制") << "doSetWiring(2线制)";
        QTest::newRow("13") << 13 << QVariant("高速") << "doSetSpeed(高速)";
        QTest::newRow("14") << 14 << QVariant("1") << "doSetNplc(1)";
        QTest::newRow("15") << 15 << QVariant("开启") << "doSetAutoZero(开启)";
        QTest::newRow("16") << 16 << QVariant("关闭") << "doSetFilter(关闭)";
        QTest::newRow("17") << 17 << QVariant("10") << "doSetFilterCount(10)";
        QTest::newRow("18") << 18 << QVariant("自动量程") << "doVoltRangeMode(自动量程)";
        QTest::newRow("19") << 19 << QVariant("2V") << "doVoltageRange(2V)";
        QTest::newRow("20") << 20 << QVariant("自动量程") << "doCurrRangeMode(自动量程)";
        QTest::newRow("21") << 21 << QVariant("1mA") << "doCurrentRange(1mA)";
        QTest::newRow("22") << 22 << QVariant("0.1") << "doSetCurrentClamp(0.1)";
        QTest::newRow("23") << 23 << QVariant("3") << "doSetVoltageClamp(3)";
        QTest::newRow("24 ignored") << 24 << QVariant("x") << "";
        QTest::newRow("25 ignored") << 25 << QVariant("x") << "";
        QTest::newRow("26") << 26 << QVariant("curr") << "doSetSourceMode(curr)";
        QTest::newRow("27") << 27 << QVariant("volt") << "doSetSenseMode(volt)";
        QTest::newRow("28") << 28 << QVariant("*RST\n") << "doScpiCmd(*RST\n)";
        QTest::newRow("29") << 29 << QVariant() << "doReadScipBuffer";
        QTest::newRow("30 ignored") << 30 << QVariant("x") << "";
        QTest::newRow("-1 ignored") << -1 << QVariant("x") << "";
        // A double value still reaches the worker as text: QVariant(2.5) turns into "2.5".
        QTest::newRow("numeric value as text") << 7 << QVariant(2.5) << "doSetOutputVoltage(2.5)";
    }
    void dispatchTable()
    {
        QFETCH(int, code);
        QFETCH(QVariant, value);
        QFETCH(QString, call);
        RecordingWorker worker;
        // Dispatching code 18 logs this info message. ignoreMessage hides it, and the row fails if
        // it is not logged.
        if (code == 18)
            QTest::ignoreMessage(QtInfoMsg, "Set range debug 5");
        // dispatch is called directly on the test thread, so no thread or queue is involved in
        // these rows.
        SourceMaster::dispatch(&worker, cmd(code, value));
        // QStringList{call} holds one element, so any extra or repeated call also fails the row.
        QCOMPARE(worker.calls(), call.isEmpty() ? QStringList() : QStringList{call});
    }

    // Pops 3 of 10 entries, leaving read 3 and write 10. The 11th push then moves the 7 pending
    // entries to slots 0–6 and writes the new one to slot 7, giving read 0 and write 8.
    void fifoCompactsOnEleventhPush()
    {
        MeasurementParamsFifo fifo;
        for (int i = 0; i < 10; ++i)
            QVERIFY(fifo.push(cmd(i)));
        SMUCommand c;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(fifo.pop(&c));
            QCOMPARE(c.code, i);
        }
        QCOMPARE(fifo.readIndex(), 3);
        QCOMPARE(fifo.writeIndex(), 10);
        QVERIFY(fifo.push(cmd(10)));
        QCOMPARE(fifo.readIndex(), 0);
        QCOMPARE(fifo.writeIndex(), 8);
        for (int slot = 0; slot < 8; ++slot)
            QCOMPARE(fifo.slot(slot).code, slot + 3);
        for (int i = 3; i <= 10; ++i) {
            QVERIFY(fifo.pop(&c));
            QCOMPARE(c.code, i);
        }
        // Popping the last pending entry resets both indices to 0, so an empty queue always
        // restarts at slot 0.
        QVERIFY(!fifo.pop(&c));
        QCOMPARE(fifo.readIndex(), 0);
        QCOMPARE(fifo.writeIndex(), 0);
    }

    void fifoRefusesWhenTenPending()
    {
        MeasurementParamsFifo fifo;
        for (int i = 0; i < 10; ++i)
            QVERIFY(fifo.push(cmd(i, QString::number(i))));
        // With ten entries pending and none popped, there is nothing to compact. The push is
        // refused and both indices stay unchanged.
        QVERIFY(!fifo.push(cmd(99)));
        QCOMPARE(fifo.readIndex(), 0);
        QCOMPARE(fifo.writeIndex(), 10);
        SMUCommand c;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(fifo.pop(&c));
            QCOMPARE(c.value.toString(), QString::number(i));
        }
    }

    // Holding the first command in the worker lets three more pile up. The log then shows whether
    // they run in push order.
    void commandsRunInOrderPushed()
    {
        auto *worker = new RecordingWorker;
        worker->heldOperation = "doReqVoltageAndCurrent";
        Running run{new SourceMaster(worker)};
        run.master->start();
        QVERIFY(run.master->isIdle());
        QVERIFY(run.master->push(cmd(10)));
        QVERIFY(waitUntil([&] { return worker->calls().size() == 1; }));
        // Taken, nothing pending, but still being carried out.
        QCOMPARE(run.master->queue().readIndex(), 0);
        QCOMPARE(run.master->queue().writeIndex(), 0);
        // isIdle is false while a command is still running, even though the queue indices already
        // show nothing pending.
        QVERIFY(!run.master->isIdle());
        QVERIFY(run.master->push(cmd(5, "a")));
        QVERIFY(run.master->push(cmd(7, "b")));
        QVERIFY(run.master->push(cmd(8)));
        // One token is enough here, because only doReqVoltageAndCurrent is held and it runs once.
        worker->gate.release();
        QVERIFY(waitUntil([&] { return run.master->isIdle(); }));
        QCOMPARE(worker->calls(), (QStringList{"doReqVoltageAndCurrent", "doSetOutputCurrent(a)",
                                               "doSetOutputVoltage(b)", "doReset"}));
        QCOMPARE(run.master->queue().readIndex(), 0);
        QCOMPARE(run.master->queue().writeIndex(), 0);
    }

    // Freezing the master on the third command leaves read 3 and write 10, so the next push must
    // compact while the worker thread is mid-command.
    void eleventhPushAfterThreeTakenLandsInOrder()
    {
        auto *worker = new RecordingWorker;
        worker->heldOperation = "doSetOutputCurrent";
        Running run{new SourceMaster(worker)};
        run.master->start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(run.master->push(cmd(5, QString::number(i))));
        QVERIFY(waitUntil([&] { return worker->calls().size() == 1; }));
        // Each doSetOutputCurrent call consumes one token, so two tokens release calls 0 and 1.
        // Call 2 is logged and blocks, which brings the count to 3.
        worker->gate.release(2); // the first two finish; the third is taken and held
        QVERIFY(waitUntil([&] { return worker->calls().size() == 3; }));
        QCOMPARE(run.master->queue().readIndex(), 3);
        QCOMPARE(run.master->queue().writeIndex(), 10);
        // Same arithmetic as fifoCompactsOnEleventhPush: 7 pending entries plus the new one give
        // read 0 and write 8.
        QVERIFY(run.master->push(cmd(5, "10")));
        QCOMPARE(run.master->queue().readIndex(), 0);
        QCOMPARE(run.master->queue().writeIndex(), 8);
        // More tokens than the 9 remaining calls need, so none of them blocks.
        worker->gate.release(100);
        QVERIFY(waitUntil([&] { return run.master->isIdle(); }));
        QStringList expected;
        for (int i = 0; i <= 10; ++i)
            expected << QString("doSetOutputCurrent(%1)").arg(i);
        QCOMPARE(worker->calls(), expected);
    }

    // The command being carried out no longer occupies a slot. Ten more pushes fill the queue, and
    // the eleventh is refused.
    void fullQueueRefusalIsReported()
    {
        auto *worker = new RecordingWorker;
        worker->heldOperation = "doReset";
        Running run{new SourceMaster(worker)};
        run.master->start();
        QVERIFY(run.master->push(cmd(8)));
        QVERIFY(waitUntil([&] { return worker->calls().size() == 1; }));
        for (int i = 0; i < 10; ++i)
            QVERIFY(run.master->push(cmd(7, QString::number(i))));
        QVERIFY(!run.master->push(cmd(3)));
        worker->gate.release();
        QVERIFY(waitUntil([&] { return run.master->isIdle(); }));
        // The taken reset plus the ten accepted pushes make 11. The refused command never runs.
        QCOMPARE(worker->calls().size(), 11);
        QVERIFY(run.master->push(cmd(3))); // room again
    }

    // readingMs keeps the first command busy for 300 ms, so stop() arrives while the reading is in
    // progress.
    void stopDuringReadingFinishesIt()
    {
        auto *worker = new RecordingWorker;
        worker->readingMs = 300;
        SourceMaster master(worker);
        // Declared after master, so the spy is destroyed before master's destructor deletes the
        // worker, as deletingRunningMasterStopsIt shows it does.
        QSignalSpy readings(worker, &SMUPortWorkerBase::retVoltageAndCurrent);
        master.start();
        QVERIFY(master.push(cmd(10)));
        QVERIFY(master.push(cmd(5, "x")));
        QVERIFY(master.push(cmd(7, "y")));
        QVERIFY(waitUntil([&] { return worker->calls().size() == 1; }));
        master.stop();
        QVERIFY(master.wait(5000));
        // The reading in progress still emits exactly once. The two commands still pending are
        // dropped without running.
        QCOMPARE(readings.count(), 1);
        QCOMPARE(worker->calls(), QStringList{"doReqVoltageAndCurrent"});
        QVERIFY(!master.push(cmd(3))); // a stopped queue takes nothing
    }

    void quitAloneDoesNotEnd()
    {
        auto *worker = new RecordingWorker;
        Running run{new SourceMaster(worker)};
        run.master->start();
        // quit() alone does not end the loop: the wait times out and the thread keeps taking
        // commands.
        run.master->quit();
        QVERIFY(!run.master->wait(300));
        QVERIFY(run.master->isRunning());
        QVERIFY(run.master->push(cmd(8)));
        QVERIFY(waitUntil([&] { return worker->calls() == QStringList{"doReset"}; }));
        QElapsedTimer t;
        t.start();
        // The timing check shows stop() wakes a loop that is waiting on an empty queue, instead of
        // waiting out a poll.
        run.master->stop();
        QVERIFY(run.master->wait(2000));
        QVERIFY(t.elapsed() < 1000); // stop wakes an idle loop
    }

    // handshake runs the worker's doHandshake synchronously on the caller's thread. Meanwhile the
    // worker object itself belongs to the master's thread.
    void handshakeRunsInCallersThread()
    {
        auto *worker = new RecordingWorker;
        Running run{new SourceMaster(worker)};
        run.master->start();
        QString model;
        QString serial;
        QVERIFY(run.master->handshake(model, serial));
        QCOMPARE(model, QString("M"));
        QCOMPARE(worker->handshakeThread, QThread::currentThreadId());
        QCOMPARE(worker->thread(), static_cast<QThread *>(run.master));
    }

    void typeWithoutWorker_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("hasWorker");
        QTest::newRow("2400") << 0 << true;
        QTest::newRow("2450") << 1 << true;
        QTest::newRow("2636") << 2 << true;
        QTest::newRow("2902") << 3 << true;
        QTest::newRow("4") << 4 << false;
        QTest::newRow("-1") << -1 << false;
    }
    // Types 0 to 3 construct a worker and any other value leaves it null. Without a worker, push
    // and handshake both return false instead of failing.
    void typeWithoutWorker()
    {
        QFETCH(int, type);
        QFETCH(bool, hasWorker);
        // With a null worker and a type, the master builds its worker from the type. That is why
        // rows 0 to 3 report one.
        SourceMaster master(nullptr, type);
        QCOMPARE(master.worker() != nullptr, hasWorker);
        if (!hasWorker) {
            QVERIFY(!master.push(cmd(8)));
            QString m;
            QString s;
            QVERIFY(!master.handshake(m, s));
        }
    }

    // An owner that forgets to stop the thread must not crash the program.
    void deletingRunningMasterStopsIt()
    {
        // The QPointer goes null once the worker is deleted. This shows that deleting a started
        // master with a pending command also stops it and deletes its worker.
        auto *worker = new RecordingWorker;
        QPointer<SMUPortWorkerBase> guard(worker);
        auto *master = new SourceMaster(worker);
        master->start();
        QVERIFY(master->push(cmd(8)));
        delete master;
        QVERIFY(guard.isNull());
    }
};

// The GUI-less main runs these tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSourceMaster)
#include "tst_sourcemaster.moc"
