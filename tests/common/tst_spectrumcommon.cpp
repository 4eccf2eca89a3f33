/*
 * Checks the shared spectrum types: the two enums exposed to the meta-object system and their
 * fixed values, the type names registerMetaTypes makes known, and a device_info record's defaults
 * and contents surviving a queued signal between threads. It also checks how SMUCommand copies an
 * empty value. A queued connection copies its arguments through the metatype system, so
 * registration is done before the round trip.
 */
#include "common/spectrumcommon.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Emits a record from its own thread, as the device layers do.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    // Carries the record by value; it is emitted only from the lambda in the round-trip test,
    // inside the worker thread.
    void record(SpectrumCommon::device_info info);
};
} // namespace

class TestSpectrumCommon : public QObject
{
    Q_OBJECT
private slots:
    void enumsInMetaObject()
    {
        const QMetaObject &mo = SpectrumCommon::staticMetaObject;
        // Exactly two enumerators are expected; adding another Q_ENUM changes this count.
        QCOMPARE(mo.enumeratorCount(), 2);
        const QMetaEnum mode = QMetaEnum::fromType<SpectrumCommon::MEASURE_MODE>();
        // The numeric values are pinned, so reordering the enum fails here.
        QCOMPARE(mode.keyToValue("MM_SINGLE"), 0);
        QCOMPARE(mode.keyToValue("MM_CONTINUE"), 1);
        QCOMPARE(mode.keyToValue("MM_STOP"), 2);
        QCOMPARE(mode.keyToValue("MM_IDLE"), 3);
        const QMetaEnum status = QMetaEnum::fromType<SpectrumCommon::MEASURE_STATUS>();
        QCOMPARE(status.keyToValue("MS_RUNNING"), 0);
        QCOMPARE(status.keyToValue("MS_IDLE"), 1);
    }

    void registeredNames()
    {
        // The next test calls this again, so registering twice must do no harm.
        SpectrumCommon::registerMetaTypes();
        // Each name must match the registered spelling, with the space after the comma in the QMap
        // name; a failure message gives the missing name.
        for (const char *name : {"QList<QString>", "SpectrumCommon::device_info",
                                 "QMap<QString, SpectrumCommon::device_info>",
                                 "SpectrumCommon::LOG_LEVEL", "SpectrumCommon::MEASURE_MODE",
                                 "QVector<double>"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    // A default record and a filled one both arrive intact through a queued
    // connection from another thread.
    void queuedRoundTripAcrossThread()
    {
        SpectrumCommon::registerMetaTypes();
        QThread thread;
        Emitter emitter;
        // The emitter lives in the worker thread, so its signals reach this test object across
        // threads.
        emitter.moveToThread(&thread);
        QList<SpectrumCommon::device_info> received;
        // The lambda's context is this, so with a queued connection it runs in the test thread's
        // event loop, which QTRY_COMPARE keeps spinning.
        connect(&emitter, &Emitter::record, this,
                [&](SpectrumCommon::device_info info) { received.append(info); },
                Qt::QueuedConnection);
        thread.start();

        SpectrumCommon::device_info filled;
        filled.serial_number = QStringLiteral("SIM00001");
        filled.integration_time = 12.5;
        filled.raw_spectrum = {1.0, 2.0, 3.0};
        filled.slope_xy_all.insert(380.0, 0.5);
        filled.measure_mode = SpectrumCommon::MM_CONTINUE;
        // A functor given with emitter as context runs in emitter's thread. filled is captured by
        // value, so the lambda holds its own copy.
        QMetaObject::invokeMethod(&emitter, [&emitter, filled] {
            emit emitter.record(SpectrumCommon::device_info());
            emit emitter.record(filled);
        });
        QTRY_COMPARE(received.size(), 2);
        // The thread is stopped and joined before the locals go out of scope, so it is not running
        // when the QThread is destroyed.
        thread.quit();
        thread.wait();

        const SpectrumCommon::device_info &d = received.at(0);
        // A default record is marked by -1 values, a null wrapper, empty containers and MM_SINGLE,
        // which is 0.
        QCOMPARE(d.index, -1);
        QCOMPARE(d.integration_time, -1.0);
        QCOMPARE(d.averaging_time, -1);
        QCOMPARE(d.wrapper, static_cast<Wrapper *>(nullptr));
        QVERIFY(d.raw_spectrum.isEmpty() && d.slope_xy_all.isEmpty());
        QCOMPARE(d.measure_mode, SpectrumCommon::MM_SINGLE);

        const SpectrumCommon::device_info &f = received.at(1);
        QCOMPARE(f.serial_number, QStringLiteral("SIM00001"));
        QCOMPARE(f.integration_time, 12.5);
        QCOMPARE(f.raw_spectrum, QVector<double>({1.0, 2.0, 3.0}));
        QCOMPARE(f.slope_xy_all.value(380.0), 0.5);
        QCOMPARE(f.measure_mode, SpectrumCommon::MM_CONTINUE);
    }

    void smuCommandWithoutArgumentStaysInvalid()
    {
        // The value member is never set; the copy must keep it as an invalid QVariant next to the
        // copied code.
        SMUCommand cmd;
        cmd.code = 8;
        const SMUCommand copy = cmd;
        QCOMPARE(copy.code, 8);
        QVERIFY(!copy.value.isValid());
    }
};

QTEST_MAIN(TestSpectrumCommon)
#include "tst_spectrumcommon.moc"
