#include "mainwindow/cycleanswerrelay.h"

#include <QtTest>

// Stands for the main window: records the answers it is handed.
class AnswerSink : public QObject
{
    Q_OBJECT
public:
    QStringList *order = nullptr;
public slots:
    void onDataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode)
    {
        *order << appName + QLatin1Char('/') + QString::number(int(mode));
    }
};

class TestCycleAnswerRelay : public QObject
{
    Q_OBJECT

private slots:
    // Answers arrive queued, in the order sent, ahead of work the pages queued
    // between them (a redraw), and are dropped with their receiver.
    void answersAreQueuedAheadOfQueuedRedraws()
    {
        QStringList order;
        auto *sink = new AnswerSink;
        sink->order = &order;
        auto *relay = new CycleAnswerRelay(sink);
        QCOMPARE(relay->parent(), sink);

        // What the cycle's record handling does: pages answer and queue redraws.
        QMetaObject::invokeMethod(
            this,
            [&] {
                relay->onDataProcessed(QStringLiteral("光谱"), SpectrumCommon::MM_CONTINUE);
                QMetaObject::invokeMethod(this, [&] { order << QStringLiteral("redraw"); }, Qt::QueuedConnection);
                relay->onDataProcessed(QStringLiteral("时许"), SpectrumCommon::MM_CONTINUE);
                relay->onDataProcessed(QStringLiteral("EQE"), SpectrumCommon::MM_SINGLE);
                QVERIFY(order.isEmpty());
            },
            Qt::QueuedConnection);
        QTRY_COMPARE(order.size(), 4);
        QCOMPARE(order, (QStringList{"光谱/1", "时许/1", "EQE/0", "redraw"}));

        relay->onDataProcessed(QStringLiteral("光谱"), SpectrumCommon::MM_CONTINUE);
        delete sink;
        QCoreApplication::processEvents();
        QCOMPARE(order.size(), 4);
    }
};

QTEST_MAIN(TestCycleAnswerRelay)
#include "tst_cycleanswerrelay.moc"
