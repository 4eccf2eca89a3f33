#ifndef CYCLEANSWERRELAY_H
#define CYCLEANSWERRELAY_H

#include "common/spectrumcommon.h"

#include <QMetaMethod>
#include <QObject>

// Carries the cycle pages' answers (dataProcessed) to the main window queued,
// as posted events of raised priority: an answer is still handled only after
// every page has had the record, in the order the answers were sent, but ahead
// of the redraws the pages queued meanwhile. Those then run in the interval
// pause instead of lengthening every cycle.
class CycleAnswerRelay : public QObject
{
    Q_OBJECT
public:
    // receiver: an object with the slot onDataProcessed(QString, SpectrumCommon::MEASURE_MODE).
    explicit CycleAnswerRelay(QObject *receiver);

public slots:
    void onDataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);

protected:
    void customEvent(QEvent *event) override;

private:
    QObject *receiver;
    QMetaMethod slot; // looked up once: an answer arrives from every page at every cycle
};

#endif // CYCLEANSWERRELAY_H
