/*
 * Lets the user pick a source meter model, open it over a serial port or a USB resource, and
 * control it through a command queue. Opening creates the port wrapper and then a SourceMaster
 * thread around it that runs the handshake; only after identification are the setting groups
 * enabled and the first set-up queued. UI actions become numeric command codes, with optional text
 * values, pushed onto SourceMaster. Readings return through worker signals that the form re-emits.
 * Closing queues the output-off, waits until idle, then deletes master before port; m_closing and
 * m_source_master decide whether commands are accepted.
 */
#include "instruments/smudeviceform.h"
#include "ui_smudeviceform.h"

#include "common/numerichelpers.h"
#include "instruments/comport.h"
#include "instruments/smulimits.h"
#include "instruments/smuportworkerbase.h"
#include "instruments/sourcemaster.h"
#include "instruments/usbport.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>

namespace {
// The prefix for every style sheet name. setStyleSheetFolder changes it only for forms built
// afterwards, because sheets are read in the constructor. It is joined with no separator, so it
// must end with one.
QString styleSheetFolder = QStringLiteral(":/stylesheet/");

// Whole file as UTF-8; false when it does not open.
bool readStyleSheet(const QString &name, QString *sheet)
{
    QFile file(styleSheetFolder + name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *sheet = QString::fromUtf8(file.readAll());
    file.close();
    return true;
}

// Gives the type code passed to SourceMaster for models opened over the serial path; -1 means the
// model is not a serial one.
int serialModelType(const QString &model)
{
    if (model == QLatin1String("2400"))
        return 0;
    if (model == QLatin1String("2636"))
        return 2;
    return -1;
}

// The same for the USB path; the four codes across both functions are all distinct.
int usbModelType(const QString &model)
{
    if (model == QLatin1String("2450"))
        return 1;
    if (model == QLatin1String("2902"))
        return 3;
    return -1;
}

// The 2400 and 2636 fall through to the last format; only name and serial come from the
// instrument.
QString identificationText(const QString &model, const QString &name, const QString &serial)
{
    if (model == QLatin1String("2450"))
        return QStringLiteral("Keithley Technologies.\nMODEL:%1 NO.:%2").arg(name, serial);
    if (model == QLatin1String("2902"))
        return QStringLiteral("Keysight Technologies.\nMODEL:%1 NO.:%2").arg(name, serial);
    return QStringLiteral("Keithley Instruments Inc.\nModel:%1, Seiral:%2").arg(name, serial);
}
} // namespace

SMUDeviceForm::SMUDeviceForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::SMUDeviceForm), m_source_name(QStringLiteral("源表"))
{
    // Registered so that logMessage, forwarded from the worker, can carry LOG_LEVEL over a queued
    // connection.
    qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
    // 1.
    ui->setupUi(this);

    // 2.
    ui->toolButtonOutputSetSpeed->hide();
    ui->labelOutputFilteringCount->hide();
    ui->lineEditOutputFilteringCount->hide();
    ui->toolButtonOutputSetFilterCount->hide();
    ui->groupBoxSMUOutputVoltageMeasurementSetting->show();
    ui->groupBoxSMUOutputCurrentMeasurementSetting->hide();
    // The settings groups stay disabled until an instrument has identified itself.
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(false);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(false);
    ui->groupBoxSMUOutputGeneralSetting->setEnabled(false);
    ui->labelModelName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The identification comes from the instrument: never interpreted as markup.
    ui->labelModelName->setTextFormat(Qt::PlainText);
    ui->groupBoxSMUSerialSetting->show();
    ui->groupBoxSMUUSBSetting->hide();

    // 3.
    loadStyleSheets();
    // 4.
    fillSerialPorts();
    // 5.
    ui->toolButtonUSBOpen->setEnabled(true);
    ui->toolButtonUSBClose->setEnabled(false);
    // 6.
    ui->comboBoxSMUModel->setCurrentIndex(0);
    updateModelView();
}

SMUDeviceForm::~SMUDeviceForm()
{
    // ui is cleared first, so model() returns an empty string for the rest of the teardown.
    delete ui;
    ui = nullptr;
    if (m_source_master) {
        // The operation log may already be gone; an undelivered output-off still
        // reaches the program's own log from the worker.
        if (SMUPortWorkerBase *w = m_source_master->worker())
            disconnect(w, nullptr, this, nullptr);
        // The thread is stopped and joined before deletion, and the master is deleted before the
        // port it uses.
        if (m_source_master->isRunning()) {
            m_source_master->stop();
            m_source_master->quit();
            m_source_master->wait();
        }
        // The worker goes with it and switches the output off while the port is open.
        delete m_source_master;
        m_source_master = nullptr;
    }
    delete m_port_wrapper;
    m_port_wrapper = nullptr;
}

QString SMUDeviceForm::queueFullText()
{
    return QStringLiteral("源表指令队列已满,指令未执行");
}

void SMUDeviceForm::setStyleSheetFolder(const QString &folder)
{
    styleSheetFolder = folder;
}

// ---- public operations ----

bool SMUDeviceForm::isOpened() const
{
    // True from the moment a port wrapper exists, including while identification is still running.
    return m_port_wrapper != nullptr;
}

QString SMUDeviceForm::model() const
{
    return ui ? ui->comboBoxSMUModel->currentText() : QString();
}

bool SMUDeviceForm::claimForTest(QObject *test)
{
    // There is one holder at a time. The current holder may claim again, and any other object is
    // refused until the holder releases, e.g. A claims, B is refused, A releases, B succeeds.
    if (m_test_holder && m_test_holder != test)
        return false;
    m_test_holder = test;
    return true;
}

void SMUDeviceForm::releaseFromTest(QObject *test)
{
    if (m_test_holder == test)
        m_test_holder = nullptr;
}

QObject *SMUDeviceForm::testHolder() const
{
    return m_test_holder;
}

bool SMUDeviceForm::isIdle() const
{
    // Without a master, the form counts as idle.
    return !m_source_master || m_source_master->isIdle();
}

bool SMUDeviceForm::sendCommand(SMUCommand command)
{
    if (!acceptsCommands()) {
        refuse("+++++ 201");
        return false;
    }
    // The variant becomes text, and push stores it only when that text is not null.
    return push(command.code, command.value.toString());
}

SMUPortWorkerBase *SMUDeviceForm::worker() const
{
    return m_source_master ? m_source_master->worker() : nullptr;
}

void SMUDeviceForm::setSettingsEnabled(bool enabled)
{
    ui->groupBoxSMUOutputGeneralSetting->setEnabled(enabled);
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(enabled);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(enabled);
}

void SMUDeviceForm::setSerialSettingEnabled(bool enabled)
{
    ui->groupBoxSMUSerialSetting->setEnabled(enabled);
}

void SMUDeviceForm::setOutputStatus(bool on)
{
    // The button text doubles as state: 输出 means the output is off, and on_toolButtonOutputEnable
    // reads it back.
    polishIndicator(on);
    ui->toolButtonOutputEnable->setText(on ? QStringLiteral("关闭") : QStringLiteral("输出"));
}

void SMUDeviceForm::showSourceFunction(bool voltage)
{
    QComboBox *mode = ui->comboBoxOutputMeasurementSetting;
    {
        // Blocked so that the mode combo's handler does not queue a new set-up command.
        const QSignalBlocker blocker(mode);
        mode->setCurrentText(voltage ? QStringLiteral("单阶恒压输出") : QStringLiteral("单阶恒流输出"));
    }
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setVisible(voltage);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setVisible(!voltage);
    if (voltage) {
        ui->lineEditOutputVoltage->setText(QStringLiteral("0"));
        ui->comboBoxOutputVoltageUnit->setCurrentIndex(0);
    } else {
        ui->lineEditOutputCurrent->setText(QStringLiteral("0"));
        ui->comboBoxOutputCurrentUnit->setCurrentIndex(1);
    }
}

// ---- construction helpers ----

void SMUDeviceForm::loadStyleSheets()
{
    QString sheet;
    if (readStyleSheet(QStringLiteral("toolbutton_default.qss"), &sheet))
        ui->toolButtonOutputEnable->setStyleSheet(sheet);
    else
        qDebug() << "QToolButton样式表错误...";

    if (readStyleSheet(QStringLiteral("toolbutton_mini.qss"), &sheet)) {
        for (QWidget *w : QList<QWidget *>{ui->toolButtonSerialOpen, ui->toolButtonSerialClose,
                           ui->toolButtonOutputSetOutputVoltage,
                           ui->toolButtonOutputSetCurrentClamp,
                           ui->toolButtonOutputSetOutputCurrent,
                           ui->toolButtonOutputSetVoltageClamp,
                           ui->toolButtonUSBOpen, ui->toolButtonUSBClose})
            w->setStyleSheet(sheet);
    } else {
        qDebug() << "QToolButton样式表错误...";
    }

    if (readStyleSheet(QStringLiteral("groupbox_default.qss"), &sheet)) {
        // A braced list deduces a single element type, so every entry here must be a QGroupBox;
        // mixing widget types needs the QList form used above.
        for (QWidget *w : {ui->groupBoxSMUSerialSetting, ui->groupBoxSMUOutputGeneralSetting,
                           ui->groupBoxSMUOutputVoltageMeasurementSetting,
                           ui->groupBoxSMUOutputCurrentMeasurementSetting, ui->groupBoxSMUUSBSetting})
            w->setStyleSheet(sheet);
    } else {
        qDebug() << "QGroupBox样式表错误...";
    }

    if (readStyleSheet(QStringLiteral("lineedit_default.qss"), &sheet)) {
        for (QWidget *w : {ui->lineEditOutputFilteringCount, ui->lineEditOutputVoltage,
                           ui->lineEditOutputClampCurrent, ui->lineEditUSBResourceString})
            w->setStyleSheet(sheet);
    } else {
        qDebug() << "QLineEdit样式表错误...";
    }

    if (readStyleSheet(QStringLiteral("combobox_default.qss"), &sheet)) {
        for (QWidget *w :
             {ui->comboBoxSerialPorts, ui->comboBoxSerialBaudRate, ui->comboBoxSerialDataBits,
              ui->comboBoxSerialParityBits, ui->comboBoxSerialStopBits, ui->comboBoxOutputPanel,
              ui->comboBoxOutputWiring, ui->comboBoxOutputSpeed, ui->comboBoxOutputZeroing,
              ui->comboBoxOutputFiltering, ui->comboBoxOutputMeasurementSetting,
              ui->comboBoxOutputVoltageRangeMode, ui->comboBoxOutputVoltageUnit,
              ui->comboBoxOutputCurrentClampUnit, ui->comboBoxOutputCurrentUnit,
              ui->comboBoxOutputVoltageClampUnit, ui->comboBoxSMUModel, ui->comboBoxVoltRange2400,
              ui->comboBoxCurrRange2400, ui->comboBoxVoltRange2450, ui->comboBoxCurrRange2450,
              ui->comboBoxVoltRangeD303URAReve, ui->comboBoxCurrRangeD303URAReve})
            w->setStyleSheet(sheet);
    } else {
        qDebug() << "QComboBox样式表错误...";
    }

    if (readStyleSheet(QStringLiteral("label_no_text_default.qss"), &sheet)) {
        ui->labelEnableStatus->setStyleSheet(sheet);
        // polishIndicator later flips this property and re-polishes the label so the sheet can
        // follow it.
        ui->labelEnableStatus->setProperty("status", false);
        ui->labelEnableStatus->setScaledContents(true);
    } else {
        qDebug() << "QLabel样式表错误...";
    }

    if (readStyleSheet(QStringLiteral("label_default.qss"), &sheet)) {
        for (QWidget *w : QList<QWidget *>{ui->labelSMUModel, ui->labelModelName, ui->labelFixVoltageRange})
            w->setStyleSheet(sheet);
    } else {
        qDebug() << "QLabel样式表错误...";
    }
}

void SMUDeviceForm::fillSerialPorts()
{
    ui->toolButtonSerialClose->setEnabled(false);
    ui->toolButtonSerialOpen->setEnabled(true);
    // Only the port and the baud rate stay selectable; the other serial parameters are fixed.
    ui->comboBoxSerialDataBits->setEnabled(false);
    ui->comboBoxSerialParityBits->setEnabled(false);
    ui->comboBoxSerialStopBits->setEnabled(false);
    ComPort lister;
    // Ports are listed once, at construction.
    for (const std::string &name : lister.getPortList())
        ui->comboBoxSerialPorts->addItem(QString::fromStdString(name));
}

void SMUDeviceForm::updateModelView()
{
    const QString model = ui->comboBoxSMUModel->currentText();
    qInfo().noquote() << QStringLiteral("Change SRC to ") + model;
    const bool serial = serialModelType(model) >= 0;
    // A model in neither list leaves the serial and USB groups and the range widgets as they were.
    if (serial || usbModelType(model) >= 0) {
        ui->groupBoxSMUSerialSetting->setVisible(serial);
        ui->groupBoxSMUUSBSetting->setVisible(!serial);
        for (QWidget *w : QList<QWidget *>{ui->labelVoltRange2400, (ui->comboBoxVoltRange2400),
                           ui->labelCurrRange2400, (ui->comboBoxCurrRange2400)})
            w->setVisible(serial);
        for (QWidget *w : QList<QWidget *>{ui->labelVoltRange2450, (ui->comboBoxVoltRange2450),
                           ui->labelCurrRange2450, (ui->comboBoxCurrRange2450)})
            w->setVisible(!serial);
    }
    // For every model, the range-mode widgets are shown and the four D303URAReve widgets are
    // hidden.
    ui->label_14->show();
    ui->comboBoxOutputVoltageRangeMode->show();
    for (QWidget *w : QList<QWidget *>{ui->labelVoltRangeD303URAReve, (ui->comboBoxVoltRangeD303URAReve),
                       ui->labelCurrRangeD303URAReve, (ui->comboBoxCurrRangeD303URAReve)})
        w->hide();
}

// ---- queueing ----

bool SMUDeviceForm::acceptsCommands() const
{
    // Closed to new commands while closeInstrument drains the queue, so nothing can follow the
    // output-off.
    return m_source_master && !m_closing;
}

bool SMUDeviceForm::push(int code, const QString &value)
{
    // Requires m_source_master; callers either check acceptsCommands or run right after a
    // successful identification.
    SMUCommand command;
    command.code = code;
    if (!value.isNull())
        command.value = value;
    // A full queue returns false with a warning, and nothing is retried.
    if (m_source_master->push(command)) {
        // Every model's constant-voltage and constant-current set-up resets the
        // instrument, which switches the output off.
        if (code == 0 || code == 1)
            setOutputStatus(false);
        return true;
    }
    warn(queueFullText());
    return false;
}

void SMUDeviceForm::warn(const QString &text)
{
    emit logMessage(SpectrumCommon::LL_WARNING, m_source_name, text);
}

void SMUDeviceForm::refuse(const char *debugLine)
{
    qDebug() << debugLine;
    warn(QStringLiteral("源表异常"));
}

void SMUDeviceForm::polishIndicator(bool on)
{
    QLabel *label = ui->labelEnableStatus;
    label->setProperty("status", on);
    // Style-sheet property selectors are re-evaluated only on a repolish, so the label is
    // unpolished and polished after status changes.
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->update();
}

// ---- opening ----

bool SMUDeviceForm::startAndIdentify(int type, const QString &failureText, QString &model,
                                     QString &serial)
{
    // Created with this form as parent, but deleted explicitly on every close path.
    m_source_master = new SourceMaster(m_port_wrapper, type, this);
    // Only models on the serial path get the termination character enabled.
    if (serialModelType(ui->comboBoxSMUModel->currentText()) >= 0)
        m_port_wrapper->setTermCharEnable(true, 13);
    if (SMUPortWorkerBase *w = m_source_master->worker()) {
        // These are string-based connections: the signatures must match the worker's exactly, or
        // the connection fails at run time without a compile error.
        connect(w, SIGNAL(retVoltageAndCurrent(double, double)), this,
                SLOT(onRetVoltageAndCurrent(double, double)));
        connect(w, SIGNAL(sgnTraceBufferData(QStringList, QStringList)), this,
                SLOT(slotTraceBufferData(QStringList, QStringList)));
        connect(w, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)), this,
                SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
    }
    m_source_master->start(QThread::InheritPriority);
    // The thread is started before the handshake, which goes through the master.
    if (m_source_master->handshake(model, serial))
        return true;
    // Closed first: the worker's output-off on deletion must not reach a device that
    // never identified itself.
    m_port_wrapper->close();
    warn(failureText);
    releaseAfterFailedIdentification();
    return false;
}

void SMUDeviceForm::releaseAfterFailedIdentification()
{
    // Leaves the form in its not-open state, so the open button can be used again.
    if (m_source_master) {
        m_source_master->stop();
        m_source_master->quit();
        m_source_master->wait();
        delete m_source_master;
        m_source_master = nullptr;
    }
    delete m_port_wrapper;
    m_port_wrapper = nullptr;
}

void SMUDeviceForm::setupOutputFields(const QString &clampCurrent)
{
    ui->lineEditOutputVoltage->setText(QStringLiteral("0"));
    // In levelClicked, unit index 0 means scale 1 and index 1 means 1e-3, so a clamp text of 500
    // is sent as 5.00e-01.
    ui->comboBoxOutputVoltageUnit->setCurrentIndex(0);
    ui->lineEditOutputClampCurrent->setText(clampCurrent);
    ui->comboBoxOutputCurrentClampUnit->setCurrentIndex(1);
}

void SMUDeviceForm::on_toolButtonSerialOpen_clicked()
{
    const QString portName = ui->comboBoxSerialPorts->currentText();
    // An empty port list gives an empty current text.
    if (portName.isEmpty()) {
        warn(QStringLiteral("未发现设备"));
        return;
    }
    const QString model = ui->comboBoxSMUModel->currentText();
    const int type = serialModelType(model);
    // Returns silently if a port is already open or the model is not a serial one.
    if (m_port_wrapper || type < 0)
        return;
    m_port_wrapper = new ComPort;
    // The baud rate comes from the combo text, which may be a custom entry; text that does not
    // parse gives 0.
    const int baud = ui->comboBoxSerialBaudRate->currentText().toInt(nullptr, 10);
    if (!m_port_wrapper->open(portName.toLocal8Bit().constData(), baud)) {
        warn(QStringLiteral("打开设备失败"));
        delete m_port_wrapper;
        m_port_wrapper = nullptr;
        return;
    }
    QString name;
    QString serial;
    // On failure, startAndIdentify has already warned and released both the port and the master.
    if (!startAndIdentify(type, QStringLiteral("未发现设备"), name, serial))
        return;

    ui->labelModelName->setText(identificationText(model, name, serial));
    ui->toolButtonSerialClose->setEnabled(true);
    ui->groupBoxSMUOutputGeneralSetting->setEnabled(true);
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(true);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(true);
    ui->toolButtonSerialOpen->setEnabled(false);
    ui->comboBoxSerialPorts->setEnabled(false);
    ui->comboBoxSerialBaudRate->setEnabled(false);
    // Type 0 comes from the 2400 entry in serialModelType: it is set up as a voltage source, and
    // only the voltage group is enabled.
    if (type == 0) {
        m_model = QStringLiteral("2400");
        push(0);
        ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(true);
        ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(false);
    } else {
        // m_model is set only on this serial path; on_comboBoxMeasureVoltRange_currentIndexChanged
        // reads it.
        m_model = QStringLiteral("2636");
        // Each index that changes runs its handler, which queues its setting.
        ui->comboBoxOutputPanel->setCurrentIndex(1);
        ui->comboBoxOutputWiring->setCurrentIndex(0);
        ui->comboBoxOutputSpeed->setCurrentIndex(2);
        ui->comboBoxOutputZeroing->setCurrentIndex(2);
        ui->comboBoxOutputFiltering->setCurrentIndex(0);
        ui->comboBoxOutputMeasurementSetting->setCurrentIndex(1);
        ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(false);
        ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(true);
        // Queued after the combo handlers, so the current set-up follows their settings.
        if (acceptsCommands())
            push(1);
    }
    // Fills the voltage and current-clamp fields; 500 at unit index 1 means 0.5 after scaling.
    setupOutputFields(QStringLiteral("500"));
}

void SMUDeviceForm::on_toolButtonUSBOpen_clicked()
{
    const QString model = ui->comboBoxSMUModel->currentText();
    const int type = usbModelType(model);
    if (m_port_wrapper || type < 0)
        return;
    m_port_wrapper = new UsbPort;
    // The resource string is either the one UsbPort found on the last model change or whatever the
    // user typed; 9600 is passed for the USB open as well.
    if (!m_port_wrapper->open(ui->lineEditUSBResourceString->text().toUtf8().constData(), 9600)) {
        warn(QStringLiteral("打开USB设备失败"));
        delete m_port_wrapper;
        m_port_wrapper = nullptr;
        return;
    }
    QString name;
    QString serial;
    if (!startAndIdentify(type, QStringLiteral("未发现USB设备"), name, serial))
        return;

    ui->labelModelName->setText(identificationText(model, name, serial));
    ui->toolButtonUSBClose->setEnabled(true);
    ui->groupBoxSMUOutputGeneralSetting->setEnabled(true);
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(true);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(true);
    ui->toolButtonUSBOpen->setEnabled(false);
    ui->comboBoxSerialPorts->setEnabled(false);
    ui->comboBoxSerialBaudRate->setEnabled(false);
    // USB models always start as a voltage source. No acceptsCommands check is needed because the
    // master exists at this point.
    push(0);
    setupOutputFields(QStringLiteral("300"));
}

// ---- closing ----

void SMUDeviceForm::closeInstrument(CloseKind kind)
{
    if (m_closing) {
        // Another close is waiting for the queue; it finishes the job.
        resetAfterClose(kind);
        return;
    }
    // The poll step for both waits: 500 for USB and 100 otherwise, in whatever units delayMs
    // takes.
    const int stepMs = kind == UsbClose ? 500 : 100;
    // Other handlers can run during delayMs and may destroy the form, so each wait checks self and
    // returns without touching members.
    QPointer<SMUDeviceForm> self(this);
    if (m_source_master) {
        // Set before the first wait, so acceptsCommands refuses new commands and a second close
        // takes the early branch.
        m_closing = true;
        SourceMaster *master = m_source_master;
        SMUCommand off;
        // Code 3 is the same output-off command that on_toolButtonOutputEnable queues.
        off.code = 3;
        // The output-off is never lost to a full queue: wait for room.
        while (!master->push(off)) {
            qDebug() << "等待...";
            delayMs(stepMs);
            if (!self)
                return;
        }
        // Waiting for idle lets the output-off, and anything queued before it, reach the worker
        // before the thread stops.
        while (!master->isIdle()) {
            qDebug() << "等待...";
            delayMs(stepMs);
            if (!self)
                return;
        }
        master->stop();
        master->quit();
        master->wait();
        delete master;
        m_source_master = nullptr;
    }
    if (m_port_wrapper) {
        if (kind == UsbClose)
            qInfo() << "mark 2";
        // The port is closed and deleted only after the master is gone.
        m_port_wrapper->close();
        delete m_port_wrapper;
        m_port_wrapper = nullptr;
        if (kind == UsbClose)
            qInfo() << "mark 3";
    }
    // Cleared before the UI reset, so commands are accepted again once a new instrument opens.
    m_closing = false;
    resetAfterClose(kind);
}

// ModelChangeClose takes the serial branch and re-enables the serial buttons.
void SMUDeviceForm::resetAfterClose(CloseKind kind)
{
    ui->toolButtonOutputEnable->setText(QStringLiteral("输出"));
    polishIndicator(false);
    if (kind == UsbClose) {
        ui->toolButtonUSBClose->setEnabled(false);
        ui->toolButtonUSBOpen->setEnabled(true);
    } else {
        ui->toolButtonSerialClose->setEnabled(false);
        ui->toolButtonSerialOpen->setEnabled(true);
    }
    ui->groupBoxSMUOutputVoltageMeasurementSetting->setEnabled(false);
    ui->groupBoxSMUOutputCurrentMeasurementSetting->setEnabled(false);
    ui->groupBoxSMUOutputGeneralSetting->setEnabled(false);
    ui->comboBoxSerialPorts->setEnabled(true);
    ui->comboBoxSerialBaudRate->setEnabled(true);
    ui->labelModelName->setText(QStringLiteral("未发现源表"));
}

void SMUDeviceForm::on_toolButtonSerialClose_clicked()
{
    closeInstrument(SerialClose);
}

void SMUDeviceForm::on_toolButtonUSBClose_clicked()
{
    closeInstrument(UsbClose);
}

void SMUDeviceForm::on_comboBoxSMUModel_currentTextChanged(const QString &)
{
    // Any open instrument is closed first, and the form may be destroyed during that close.
    if (m_port_wrapper || m_source_master) {
        qWarning() << "m_port_wrapper未关闭";
        QPointer<SMUDeviceForm> self(this);
        closeInstrument(ModelChangeClose);
        if (!self)
            return;
    }
    {
        // Every model change searches for a USB device and fills the resource field, even for
        // serial models.
        UsbPort finder;
        ui->lineEditUSBResourceString->setText(QString::fromStdString(finder.findDevice()));
    }
    updateModelView();
}

// ---- settings ----

void SMUDeviceForm::settingChanged(SettingCombo which, QComboBox *combo, int code,
                                   const char *debugLine, const QString &text)
{
    // A refused change is rolled back to the last accepted index under a blocker, so the rollback
    // does not run this handler again.
    if (!acceptsCommands()) {
        {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(m_rememberedIndex[which]);
        }
        refuse(debugLine);
        return;
    }
    // Text that is not in the list, such as an edited speed, stores -1.
    m_rememberedIndex[which] = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (which == Speed) {
        // Only these four speeds count as listed; any other text makes the combo editable and
        // shows the set-speed button.
        const bool listed = text == QStringLiteral("高速") || text == QStringLiteral("中速")
                            || text == QStringLiteral("缺省") || text == QStringLiteral("高精度");
        if (!listed)
            qDebug() << "设置速度:其它";
        ui->toolButtonOutputSetSpeed->setVisible(!listed);
        if (combo->isEditable() != !listed) {
            // Switching the edit field must not run this handler again.
            const QSignalBlocker blocker(combo);
            combo->setEditable(!listed);
        }
    } else if (which == Filtering) {
        // Filtering off hides the count widgets; every other choice shows them.
        const bool off = text == QStringLiteral("关闭");
        ui->labelOutputFilteringCount->setVisible(!off);
        ui->lineEditOutputFilteringCount->setVisible(!off);
        ui->toolButtonOutputSetFilterCount->setVisible(!off);
    }
    // The combo's text goes out as the value, under the code given by its handler.
    push(code, text);
}

void SMUDeviceForm::on_comboBoxOutputPanel_currentTextChanged(const QString &text)
{
    // The combo handlers differ only in their slot in m_rememberedIndex, their code and their
    // debug line.
    settingChanged(Panel, ui->comboBoxOutputPanel, 11, "+++++ 202", text);
}

void SMUDeviceForm::on_comboBoxOutputWiring_currentTextChanged(const QString &text)
{
    settingChanged(Wiring, ui->comboBoxOutputWiring, 12, "+++++ 203", text);
}

void SMUDeviceForm::on_comboBoxOutputSpeed_currentTextChanged(const QString &text)
{
    settingChanged(Speed, ui->comboBoxOutputSpeed, 13, "+++++ 204", text);
}

void SMUDeviceForm::on_toolButtonOutputSetSpeed_clicked()
{
}

void SMUDeviceForm::on_comboBoxOutputZeroing_currentTextChanged(const QString &text)
{
    settingChanged(Zeroing, ui->comboBoxOutputZeroing, 15, "+++++ 205", text);
}

void SMUDeviceForm::on_comboBoxOutputFiltering_currentTextChanged(const QString &text)
{
    settingChanged(Filtering, ui->comboBoxOutputFiltering, 16, "+++++ 206", text);
}

void SMUDeviceForm::on_toolButtonOutputSetFilterCount_clicked()
{
    if (!acceptsCommands()) {
        refuse("+++++ 207");
        return;
    }
    bool ok = false;
    const uint count = ui->lineEditOutputFilteringCount->text().toUInt(&ok, 10);
    // Accepts 1 to 100 inclusive; toUInt also rejects non-digits, e.g. 0 and 12a warn, while 100
    // goes out as 100.
    if (!ok || count < 1 || count > 100) {
        warn(QStringLiteral("滤波次数输入错误"));
        return;
    }
    push(17, QString::number(count));
}

void SMUDeviceForm::levelClicked(const QString &text, int unitIndex, int code,
                                 const char *debugLine)
{
    if (!acceptsCommands()) {
        refuse(debugLine);
        return;
    }
    using namespace SmuLimits;
    // Output voltage and current are levels; the two clamps are limits.
    const bool limit = code == 22 || code == 23;
    // || binds tighter than ?:, so codes 7 and 23 are voltage, and 5 and 22 are current.
    const Quantity quantity = code == 7 || code == 23 ? Voltage : Current;
    // Unit index n scales by 10^(-3n): index 0 gives 1, index 1 gives 1e-3, index 2 gives 1e-6.
    const double scale = std::pow(10.0, -3.0 * unitIndex);
    // Judged as it goes out: two decimals can carry a value over the range edge.
    const int decimals = 2;
    double value = 0.0;
    // The check uses the model combo's text and writes the scaled value through value.
    const Verdict verdict = limit ? checkLimit(model(), quantity, text, scale, &value, decimals)
                                  : checkLevel(model(), quantity, text, scale, &value, decimals);
    // There is no default, so a verdict outside these four neither sends nor warns.
    switch (verdict) {
    case Accepted:
        // Sent in exponent form with two decimals, e.g. text 1.234 at unit index 1 becomes
        // 1.23e-03.
        push(code, QString::number(value, 'e', decimals));
        return;
    case BeyondRange:
        warn(beyondRangeText());
        return;
    case NotAboveZero:
        warn(limitNotAboveZeroText());
        return;
    case NotANumber:
        warn(QStringLiteral("输入错误,请重新输入"));
        return;
    }
}

void SMUDeviceForm::on_toolButtonOutputSetOutputVoltage_clicked()
{
    // Logged only when the form accepts commands.
    if (acceptsCommands())
        qDebug().noquote() << QStringLiteral("设置电压：") + ui->lineEditOutputVoltage->text();
    levelClicked(ui->lineEditOutputVoltage->text(), ui->comboBoxOutputVoltageUnit->currentIndex(), 7,
                 "+++++ 208");
}

void SMUDeviceForm::on_toolButtonOutputSetCurrentClamp_clicked()
{
    levelClicked(ui->lineEditOutputClampCurrent->text(),
                 ui->comboBoxOutputCurrentClampUnit->currentIndex(), 22, "+++++ 209");
}

void SMUDeviceForm::on_toolButtonOutputSetOutputCurrent_clicked()
{
    levelClicked(ui->lineEditOutputCurrent->text(), ui->comboBoxOutputCurrentUnit->currentIndex(), 5,
                 "+++++ 211");
}

void SMUDeviceForm::on_toolButtonOutputSetVoltageClamp_clicked()
{
    levelClicked(ui->lineEditOutputClampVoltage->text(),
                 ui->comboBoxOutputVoltageClampUnit->currentIndex(), 23, "+++++ 212");
}

void SMUDeviceForm::on_toolButtonOutputEnable_clicked()
{
    if (!acceptsCommands()) {
        refuse("+++++ 210");
        return;
    }
    // The text and indicator follow only a command that was really queued.
    const bool switchOn = ui->toolButtonOutputEnable->text() == QStringLiteral("输出");
    if (!push(switchOn ? 2 : 3))
        return;
    ui->toolButtonOutputEnable->setText(switchOn ? QStringLiteral("关闭") : QStringLiteral("输出"));
    polishIndicator(switchOn);
}

void SMUDeviceForm::on_comboBoxSerialBaudRate_activated(const QString &text)
{
    QComboBox *combo = ui->comboBoxSerialBaudRate;
    // Custom turns the combo into a cleared, focused edit field; any other choice locks it again.
    if (text == QLatin1String("Custom")) {
        combo->setEditable(true);
        combo->clearEditText();
        combo->setFocus(Qt::OtherFocusReason);
    } else {
        combo->setEditable(false);
    }
}

void SMUDeviceForm::on_comboBoxOutputMeasurementSetting_currentTextChanged(const QString &text)
{
    // Groups and fields switch even when no command is accepted; only the set-up push depends on
    // acceptsCommands.
    if (text == QStringLiteral("单阶恒压输出")) {
        ui->groupBoxSMUOutputVoltageMeasurementSetting->show();
        ui->groupBoxSMUOutputCurrentMeasurementSetting->hide();
        if (acceptsCommands())
            push(0);
        setupOutputFields(QStringLiteral("500"));
    } else if (text == QStringLiteral("单阶恒流输出")) {
        ui->groupBoxSMUOutputCurrentMeasurementSetting->show();
        ui->groupBoxSMUOutputVoltageMeasurementSetting->hide();
        if (acceptsCommands())
            push(1);
        // Sets the current level to 0 at unit index 1 and the voltage clamp to 3 at unit index 0,
        // which is scale 1.
        ui->lineEditOutputCurrent->setText(QStringLiteral("0"));
        ui->comboBoxOutputCurrentUnit->setCurrentIndex(1);
        ui->lineEditOutputClampVoltage->setText(QStringLiteral("3"));
        ui->comboBoxOutputVoltageClampUnit->setCurrentIndex(0);
    }
}

void SMUDeviceForm::on_comboBoxVoltRange2400_currentTextChanged(const QString &text)
{
    // Range choices go out as their own text: both voltage variants use code 19, and both current
    // variants use 21.
    if (acceptsCommands())
        push(19, text);
}

void SMUDeviceForm::on_comboBoxVoltRange2450_currentTextChanged(const QString &text)
{
    if (acceptsCommands())
        push(19, text);
}

void SMUDeviceForm::on_comboBoxCurrRange2400_currentTextChanged(const QString &text)
{
    if (acceptsCommands())
        push(21, text);
}

void SMUDeviceForm::on_comboBoxCurrRange2450_currentTextChanged(const QString &text)
{
    if (acceptsCommands())
        push(21, text);
}

void SMUDeviceForm::on_comboBoxOutputVoltageRangeMode_currentTextChanged(const QString &text)
{
    if (!acceptsCommands())
        return;
    // Only the exact text 自动量程 queues code 20; any other mode queues the 2450 current-range text
    // under code 21.
    if (text == QStringLiteral("自动量程"))
        push(20, text);
    else
        push(21, ui->comboBoxCurrRange2450->currentText());
}

void SMUDeviceForm::on_comboBoxMeasureVoltRange_currentIndexChanged(int index)
{
    // Applies only after a serial 2636 open, and only for index 0.
    if (acceptsCommands() && m_model == QLatin1String("2636") && index == 0)
        push(19, QStringLiteral("10E-3"));
}

void SMUDeviceForm::on_pbReadVoltCurrent_clicked()
{
    // Code 10 with a null value, so the command's value is left unset.
    if (acceptsCommands())
        push(10);
}

// ---- readings ----

void SMUDeviceForm::onRetVoltageAndCurrent(double volt, double curr)
{
    // Re-emitted so that outside code connects to the form, which outlives the worker created on
    // each open.
    emit retVoltageAndCurrent(volt, curr);
}

void SMUDeviceForm::slotTraceBufferData(QStringList, QStringList)
{
}
