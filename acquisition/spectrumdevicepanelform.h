#ifndef SPECTRUMDEVICEPANELFORM_H
#define SPECTRUMDEVICEPANELFORM_H

#include "common/spectrumcommon.h"

#include <QString>
#include <QVector>
#include <QWidget>

namespace Ui {
class SpectrumDeviceForm;
}

class QLabel;
class QToolButton;
class SpectrometerSettingsForm;

// Side panel of one spectrometer. It decides nothing itself: every change is
// emitted with the serial number, and the main window applies or caches it.
class SpectrumDevicePanelForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool activated READ activated WRITE setActivated)
    Q_PROPERTY(QVector<double> wavelengths READ wavelengths WRITE setWavelengths)
    Q_PROPERTY(QString serialNumber READ serialNumber WRITE setSerialNumber)
    Q_PROPERTY(QString darkState READ darkState WRITE setDarkState)
    Q_PROPERTY(QString referenceState READ referenceState WRITE setReferenceState)

public:
    // What the panel's popups accept; values loaded from elsewhere are held to the same.
    static constexpr double kMinIntegrationTimeMs = 0.06;     // 60 us
    static constexpr double kMaxIntegrationTimeMs = 100000.0; // 100000000 us
    static constexpr int kMinAveraging = 1;
    static constexpr int kMaxAveraging = 255;
    static constexpr int kMinSmoothing = 0;
    static constexpr int kMaxSmoothing = 200;

    explicit SpectrumDevicePanelForm(QWidget *parent = nullptr);
    ~SpectrumDevicePanelForm() override;

    bool activated() const;
    QVector<double> wavelengths() const;
    QString serialNumber() const;
    QString darkState() const;
    QString referenceState() const;

    // The values as displayed on the labels (a label that is no number reads 0).
    double integrationTime() const;
    int averagingTime() const;
    int smoothingTime() const;

    // Spectra counted in the current continuous run.
    int measuredCount() const;
    // True once the device was reported offline; stays so for the rest of the run.
    bool isOffline() const;

    // The open settings window of this panel's device, or null.
    SpectrometerSettingsForm *settingsForm() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Integration time in ms for an entry in the popup's unit ("us", "ms", "sec"):
    // limited to 60 .. 100000000 us and truncated to whole microseconds.
    static double integrationTimeFromEntry(double value, const QString &unit);

public slots:
    void setWavelengths(QVector<double> wavelengths);
    void setSerialNumber(QString serialNumber);
    void setIntegrationTime(double value);
    void setAveragingTime(int value);
    void setSmoothingTime(int value);
    void setActivated(bool activated);
    void setDarkState(QString darkState);
    void setReferenceState(QString referenceState);

    // Collapses the panel to its tab bar, or expands it again.
    void toggleTabWidgetCollapse();

signals:
    void integrationTimeChanged(QString serialNumber, double newIntegrationTime);
    void averagingTimeChanged(QString serialNumber, int value);
    void smoothingTimeChanged(QString serialNumber, int value);
    void activateStateChanged(QString serialNumber, bool state);
    void measureDark(QString serialNumber);
    void measureReference(QString serialNumber);
    void reqTurnOnOff(QString serialNumber, bool onOff);
    void cycleTimeChanged(int value);

public slots:
    // Answers from the main window (public so either connect syntax works).
    void onMeasuredCountChanged(SpectrumCommon::MEASURE_MODE mode);
    void onRetTurnOnOff(QString serialNumber, bool onOff);
    void onDeviceStatusChanged(QString serialNumber);

private slots:
    // Keep an open settings window in step with values confirmed in a popup.
    void onIntegrationTimeChanged(QString serialNumber, double value);
    void onAveragingTimeChanged(QString serialNumber, int value);
    void onSmoothingTimeChanged(QString serialNumber, int value);

    void on_toolButtonSwitch_clicked();
    void on_toolButtonDark_clicked();
    void on_toolButtonReference_clicked();
    void on_toolButtonDevicePannelSettings_clicked();

private:
    void openIntegrationTimePopup(QLabel *label);
    void openCountPopup(QLabel *label, bool averaging);
    void applyActivated(bool activated);
    void updateTabText();
    SpectrometerSettingsForm *findSettingsWindow() const;
    void connectSettingsWindow(SpectrometerSettingsForm *form);

    Ui::SpectrumDeviceForm *ui;
    QToolButton *m_hideButton = nullptr;
    QVector<double> m_wavelengths;
    QString m_serialNumber;
    double m_integrationTimeValue = 0.0;
    int m_averagingTimeValue = 0;
    int m_smoothingTimeValue = 0;
    bool m_activated = false;
    bool m_offline = false;
    QString m_darkState;
    QString m_referenceState;
    int m_measuredCount = 0;
    // Set while a value from the settings window is handled, so it is not pushed back.
    bool m_fromSettingsWindow = false;
};

#endif // SPECTRUMDEVICEPANELFORM_H
