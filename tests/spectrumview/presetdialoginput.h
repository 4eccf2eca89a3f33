#ifndef PRESETDIALOGINPUT_H
#define PRESETDIALOGINPUT_H

#include "spectrumview/graphpresetsettingsdialog.h"

#include <QDoubleSpinBox>
#include <QList>
#include <QString>

// The axis-preset dialog's four spin boxes: 0 x min, 1 x max, 2 y min, 3 y max.
inline QDoubleSpinBox *presetBox(const GraphPresetSettingsDialog *dialog, int i)
{
    static const char *const names[4] = {"doubleSpinBoxWavelengthMin", "doubleSpinBoxWavelengthMax",
                                         "doubleSpinBoxYAxisMin", "doubleSpinBoxYAxisMax"};
    return dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(names[i]));
}

// Types x min, x max, y min and y max, as a user would before OK.
inline void typePreset(const GraphPresetSettingsDialog *dialog, const QList<double> &values)
{
    for (int i = 0; i < 4; ++i)
        presetBox(dialog, i)->setValue(values.at(i));
}

#endif // PRESETDIALOGINPUT_H
