#ifndef LIFETESTRECORDS_H
#define LIFETESTRECORDS_H

#include <QString>
#include <QVector>
#include <QtGlobal>

class QCPGraph;
class QCPItemTracer;
class QCPItemText;

// One sample of one watched point.
struct LifeTestSample
{
    double time = 0.0; // s since 1970-01-01 UTC, fraction kept
    double voltage = 0.0;
    double current = 0.0; // A
    double luminance = 0.0;
    double radiance = 0.0;
    double eqe = 0.0;
};
// Plain doubles: long sample vectors grow by realloc instead of element copies.
Q_DECLARE_TYPEINFO(LifeTestSample, Q_PRIMITIVE_TYPE);

// One wavelength window the life test follows, with its plot objects and samples.
struct WatchedPoint
{
    QString name;
    QString caption;
    bool visible = true;
    int startIndex = 0;
    int endIndex = 0;
    double area = 0.0; // mm²
    QCPGraph *luminanceGraph = nullptr;
    QCPItemTracer *luminanceTracer = nullptr;
    QCPItemText *luminanceLabel = nullptr;
    QCPGraph *radianceGraph = nullptr;
    QCPItemTracer *radianceTracer = nullptr;
    QCPItemText *radianceLabel = nullptr;
    QCPGraph *eqeGraph = nullptr;
    QCPItemTracer *eqeTracer = nullptr;
    QCPItemText *eqeLabel = nullptr;
    QVector<LifeTestSample> samples;
    double luminance = 0.0;
    double radiance = 0.0;
    double eqe = 0.0;
};

#endif // LIFETESTRECORDS_H
