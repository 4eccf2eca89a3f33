#ifndef SMUFUZZ_H
#define SMUFUZZ_H

// One SMU model's reply parsers under arbitrary replies. The input is split at 0x1E
// into the replies the instrument sends, one per command written, in order (the
// first byte picks a serial or a USB link). The property: every reading handed on
// is a pair of finite numbers, and nothing hangs or crashes on any reply.

#include "tests/fuzz/fuzzsupport.h"
#include "tests/instruments/recordingport.h"

#include <QList>

#include <cmath>

template <class Worker>
int fuzzSmuReplies(const uint8_t *data, size_t size)
{
    static const bool quiet = (FuzzSupport::quietQtMessages(), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    QList<QByteArray> replies = bytes.split('\x1e');

    RecordingPort port(data[0] & 1 ? RecordingPort::Serial : RecordingPort::Usb);
    port.responder = [&replies](const QByteArray &) {
        return replies.isEmpty() ? QByteArray() : replies.takeFirst();
    };
    Worker worker(&port);
    int readings = 0;
    QObject::connect(&worker, &SMUPortWorkerBase::retVoltageAndCurrent, [&readings](double v, double i) {
        FUZZ_CHECK(std::isfinite(v) && std::isfinite(i), "a reading that is not finite");
        ++readings;
    });

    QString model, serial;
    worker.doHandshake(model, serial);
    // Each reading path, repeated so later replies reach it too.
    for (int round = 0; round < 3 && !replies.isEmpty(); ++round) {
        worker.doReqVoltageAndCurrent();
        worker.doReqVoltageAndCurrentWarm();
        worker.doMeasureVoltage();
        worker.doMeasureCurrent();
        worker.doReadScipBuffer();
    }
    FUZZ_CHECK(readings <= 64, "more readings than requests");
    return 0;
}

#endif // SMUFUZZ_H
