#include "spectrumview/timeserieswidgetform.h"

#include <QtTest>

Q_DECLARE_METATYPE(SpectrumCommon::MEASURE_MODE)

class TestTimeSeriesWidgetForm : public QObject
{
    Q_OBJECT

private slots:
    void answersEveryRecord_data();
    void answersEveryRecord();
    void mainWindowConnectionsResolveByName();
};

void TestTimeSeriesWidgetForm::answersEveryRecord_data()
{
    QTest::addColumn<SpectrumCommon::MEASURE_MODE>("mode");
    QTest::addColumn<bool>("withSpectrum");
    QTest::newRow("continuous, spectrum") << SpectrumCommon::MM_CONTINUE << true;
    QTest::newRow("single, spectrum") << SpectrumCommon::MM_SINGLE << true;
    QTest::newRow("empty record") << SpectrumCommon::MM_STOP << false;
}

void TestTimeSeriesWidgetForm::answersEveryRecord()
{
    QFETCH(SpectrumCommon::MEASURE_MODE, mode);
    QFETCH(bool, withSpectrum);
    TimeSeriesWidgetForm page(nullptr, QStringLiteral("SN9"), QStringLiteral("时许"), {400, 500});
    QSignalSpy answers(&page, &TimeSeriesWidgetForm::dataProcessed);
    SpectrumCommon::device_info info;
    info.measure_mode = mode;
    if (withSpectrum)
        info.scope = {1, 2};
    for (int i = 0; i < 3; ++i)
        page.onUpdateData(info);
    QCOMPARE(answers.count(), 3);
    for (const QList<QVariant> &answer : answers) {
        QCOMPARE(answer.at(0).toString(), QStringLiteral("时许"));
        QCOMPARE(answer.at(1).value<SpectrumCommon::MEASURE_MODE>(), mode);
    }
}

void TestTimeSeriesWidgetForm::mainWindowConnectionsResolveByName()
{
    SpectrumCommon::registerMetaTypes();
    TimeSeriesWidgetForm page(nullptr, QStringLiteral("SN9"), QStringLiteral("时许"), {});
    const QMetaObject *meta = page.metaObject();
    QVERIFY(meta->indexOfSignal("dataProcessed(QString,SpectrumCommon::MEASURE_MODE)") >= 0);
    QVERIFY(meta->indexOfSignal("logMessage(SpectrumCommon::LOG_LEVEL,QString,QString)") >= 0);
    QVERIFY(meta->indexOfSlot("onUpdateData(SpectrumCommon::device_info)") >= 0);
    QObject peer;
    QVERIFY(QObject::connect(&page, SIGNAL(dataProcessed(QString, SpectrumCommon::MEASURE_MODE)),
                             &peer, SLOT(deleteLater()), Qt::QueuedConnection));
}

QTEST_MAIN(TestTimeSeriesWidgetForm)
#include "tst_timeserieswidgetform.moc"
