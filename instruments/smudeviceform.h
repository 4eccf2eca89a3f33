#ifndef SMUDEVICEFORM_H
#define SMUDEVICEFORM_H

#include "common/spectrumcommon.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CommPortBase;
class QComboBox;
class SMUPortWorkerBase;
class SourceMaster;

namespace Ui {
class SMUDeviceForm;
}

// Source-measure-unit panel: model choice, opening over a serial port or USB, the
// output settings and the output switch. While an instrument is open the panel owns its
// port and the SourceMaster thread that carries every command out.
class SMUDeviceForm : public QWidget
{
    Q_OBJECT
public:
    explicit SMUDeviceForm(QWidget *parent = nullptr);
    ~SMUDeviceForm() override;

    bool isOpened() const;
    // Queues a copy for the instrument. False, with a warning under "源表", when no
    // instrument is open, a close has begun, or the queue refused it.
    bool sendCommand(SMUCommand command);
    // Every queued command has been handed to the instrument (also true while closed).
    bool isIdle() const;
    // The model worker of the open instrument; null while closed.
    SMUPortWorkerBase *worker() const;
    void setSettingsEnabled(bool enabled);
    void setSerialSettingEnabled(bool enabled);
    // Shows an output state without sending anything.
    void setOutputStatus(bool on);
    // Shows the source function the instrument holds (a voltage source when true),
    // at level 0, without sending anything.
    void showSourceFunction(bool voltage);
    // The selected model ("2400", "2450", "2636", "2902").
    QString model() const;

    // One test at a time drives the instrument: an EQE sweep or a life test holds it from
    // its start to its end. False when another test holds it; claiming again is fine.
    bool claimForTest(QObject *test);
    void releaseFromTest(QObject *test);
    // The test holding the instrument, or null.
    QObject *testHolder() const;

    // Warning when the queue is full and refuses a command.
    static QString queueFullText();
    // Where the style sheets are read from (":/stylesheet/"); tests point it elsewhere.
    static void setStyleSheetFolder(const QString &folder);

signals:
    void retVoltageAndCurrent(double volt, double curr);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString model, QString msg);

private slots:
    void onRetVoltageAndCurrent(double volt, double curr);
    void slotTraceBufferData(QStringList listReading, QStringList listSource);

    void on_toolButtonSerialOpen_clicked();
    void on_toolButtonSerialClose_clicked();
    void on_comboBoxOutputPanel_currentTextChanged(const QString &text);
    void on_comboBoxOutputWiring_currentTextChanged(const QString &text);
    void on_comboBoxOutputSpeed_currentTextChanged(const QString &text);
    void on_toolButtonOutputSetSpeed_clicked();
    void on_comboBoxOutputZeroing_currentTextChanged(const QString &text);
    void on_comboBoxOutputFiltering_currentTextChanged(const QString &text);
    void on_toolButtonOutputSetFilterCount_clicked();
    void on_toolButtonOutputSetOutputVoltage_clicked();
    void on_toolButtonOutputSetCurrentClamp_clicked();
    void on_toolButtonOutputEnable_clicked();
    void on_comboBoxSerialBaudRate_activated(const QString &text);
    void on_comboBoxOutputMeasurementSetting_currentTextChanged(const QString &text);
    void on_toolButtonOutputSetOutputCurrent_clicked();
    void on_toolButtonOutputSetVoltageClamp_clicked();
    void on_comboBoxSMUModel_currentTextChanged(const QString &model);
    void on_toolButtonUSBOpen_clicked();
    void on_toolButtonUSBClose_clicked();
    void on_comboBoxVoltRange2400_currentTextChanged(const QString &text);
    void on_comboBoxVoltRange2450_currentTextChanged(const QString &text);
    void on_comboBoxCurrRange2400_currentTextChanged(const QString &text);
    void on_comboBoxCurrRange2450_currentTextChanged(const QString &text);
    void on_comboBoxOutputVoltageRangeMode_currentTextChanged(const QString &text);
    void on_comboBoxMeasureVoltRange_currentIndexChanged(int index);
    void on_pbReadVoltCurrent_clicked();

private:
    enum SettingCombo { Panel, Wiring, Speed, Zeroing, Filtering, SettingComboCount };
    enum CloseKind { SerialClose, UsbClose, ModelChangeClose };

    void loadStyleSheets();
    void fillSerialPorts();
    void updateModelView();
    // Creates the thread for the open port, identifies the instrument; false (thread
    // and port released) when it does not answer.
    bool startAndIdentify(int type, const QString &failureText, QString &model, QString &serial);
    void releaseAfterFailedIdentification();
    void closeInstrument(CloseKind kind);
    void resetAfterClose(CloseKind kind);
    void setupOutputFields(const QString &clampCurrent);

    bool acceptsCommands() const;
    // Pushes through the queue's check; warns when refused.
    bool push(int code, const QString &value = QString());
    void warn(const QString &text);
    void refuse(const char *debugLine);
    void settingChanged(SettingCombo which, QComboBox *combo, int code, const char *debugLine,
                        const QString &text);
    // Codes 7 and 5 are levels, 22 and 23 limits; a value the selected model cannot take
    // is refused with a warning and nothing is queued.
    void levelClicked(const QString &text, int unitIndex, int code, const char *debugLine);
    void polishIndicator(bool on);

    Ui::SMUDeviceForm *ui;
    QString m_source_name;
    QString m_model;
    CommPortBase *m_port_wrapper = nullptr;
    SourceMaster *m_source_master = nullptr;
    bool m_closing = false;
    QPointer<QObject> m_test_holder;
    int m_rememberedIndex[SettingComboCount] = {0, 0, 0, 0, 0};
};

#endif // SMUDEVICEFORM_H
