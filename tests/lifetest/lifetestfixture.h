/*
 * Gives each life-test case a freshly built LEDLifeTestForm, owned by a unique_ptr so that it is
 * destroyed when the case ends. Helpers reach the page's child widgets by object name and its axes
 * by row. The page normally receives 201 wavelengths, where index i is 400 + 0.5i nm, so index 10
 * is 405.0 nm. fillGraph gives a graph consecutive keys starting at firstKey.
 */
#ifndef LIFETESTFIXTURE_H
#define LIFETESTFIXTURE_H

#include "common/xcustomplot.h"
#include "lifetest/ledlifetestform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

// A life-test page on its own, with wavelengths 400.0, 400.5, ... 500.0 nm.
struct LifeTestPage
{
    std::unique_ptr<LEDLifeTestForm> page;
    QVector<double> wavelengths;

    explicit LifeTestPage(bool withWavelengths = true)
    {
        // SIM1 is the name that every warning from the page carries as its second argument.
        page.reset(new LEDLifeTestForm(nullptr, QStringLiteral("SIM1"),
                                       QStringLiteral("LED寿命测试")));
        for (int i = 0; i <= 200; ++i)
            wavelengths << 400.0 + 0.5 * i;
        // The wavelength list is always built, even when the page is not told about it, so tests
        // can compute expected names from it.
        if (withWavelengths)
            page->setWavelengths(wavelengths);
    }

    template <typename T> T *child(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    QToolButton *button(const char *name) const { return child<QToolButton>(name); }

    // Types the window into the fields and presses OK.
    void addPoint(const QString &start, const QString &end)
    {
        edit("lineEditWavelengthStart")->setText(start);
        edit("lineEditWavelengthEnd")->setText(end);
        button("toolButtonWavelengthOK")->click();
    }

    QCPAxis *timeAxis(int row) const { return page->rect(row)->axis(QCPAxis::atBottom); }
    QCPAxis *valueAxis(int row) const { return page->rect(row)->axis(QCPAxis::atLeft); }

    // On failure, QVERIFY returns only from this helper; the calling test goes on running.
    void invoke(const char *slot) { QVERIFY(QMetaObject::invokeMethod(page.get(), slot)); }

    // Makes the page laid out at 1600 x 600 so pixel and plot coordinates agree.
    void showSized()
    {
        page->resize(1600, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The replot after exposure gives the axis rects their final geometry before any pixel
        // conversion.
        page->plot()->replot();
    }
};

inline void fillGraph(QCPGraph *graph, const QVector<double> &values, double firstKey = 0.0)
{
    QVector<double> keys;
    for (int i = 0; i < values.size(); ++i)
        keys << firstKey + i;
    graph->setData(keys, values, true);
}

#endif // LIFETESTFIXTURE_H
