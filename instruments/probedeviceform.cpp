/*
 * Runs the probe-station panel. The open button checks the port and address, opens the serial
 * link, starts a ProbeStation thread and handshakes, then queues an all-off and, 100 ms later, a
 * status read. From then on a 200 ms timer keeps one status read queued, and each reported status
 * sets the eight lamps bit by bit. Closing, by the button or the destructor, drops queued status
 * reads, waits at most 1000 ms for the all-off, stops the thread and closes the port. m_opening
 * and m_closing stop slots re-entered during those waits from starting a second open or close.
 */
#include "instruments/probedeviceform.h"
#include "ui_probedeviceform.h"

#include "common/numerichelpers.h"
#include "instruments/indicatorlabel.h"
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
// Upper bound in ms on both the retries to queue the all-off and the wait for the station to carry
// it out.
const int kAllOffBoundMs = 1000;

// Reads a sheet from the ":/stylesheet/" resources and cuts the text at the first zero byte, if
// any. Returns false, leaving sheet untouched, when the resource cannot be opened.
bool readSheet(const QString &name, QString *sheet)
{
    QFile file(QStringLiteral(":/stylesheet/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    *sheet = QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
    return true;
}
} // namespace

ProbeDeviceForm::ProbeDeviceForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ProbeDeviceForm), m_modelName(QStringLiteral("探针台"))
{
    // Registered so the log level can be carried by queued signal connections.
    qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
    // 1.
    ui->setupUi(this);
    // Lamp i shows bit i of the status word, so labelProbe_1 is bit 0.
    IndicatorLabel *lamps[8] = {ui->labelProbe_1, ui->labelProbe_2, ui->labelProbe_3, ui->labelProbe_4,
                                ui->labelProbe_5, ui->labelProbe_6, ui->labelProbe_7, ui->labelProbe_8};
    for (int i = 0; i < 8; ++i)
        m_lamps[i] = lamps[i];
    // 2.
    loadStyleSheets();
    // 3.
    initSerialSettings();
    // 4.
    m_serial = new SeariWrapper;
    // The port list is read once here; ports that appear later are not added to the combo box.
    const std::vector<std::string> ports = m_serial->getPortList();
    qDebug("串口设备数量:%d", static_cast<int>(ports.size()));
    for (const std::string &name : ports)
        ui->comboBoxProbeSerialPorts->addItem(QString::fromStdString(name));
    // 5.
    m_pollTimer = new QTimer;
    connect(m_pollTimer, &QTimer::timeout, this, &ProbeDeviceForm::onProbeStatusTimeout);
}

ProbeDeviceForm::~ProbeDeviceForm()
{
    delete ui;
    ui = nullptr;
    m_pollTimer->stop();
    delete m_pollTimer;
    m_pollTimer = nullptr;
    // With m_closing set, a close is already waiting for its all-off, so none is attempted here.
    if (m_station) {
        // Leave nothing connected behind: the all-off within the bound, no event loop.
        if (!m_closing && !switchAllOffAndWait(false))
            qWarning() << probesMayBeOnText();
        // The thread is stopped before the port is closed, so no exchange of the worker is cut
        // off.
        releaseStation();
        m_serial->close(m_portName.toUtf8().constData());
    }
    // Deleted only after the station is gone, because the station's worker was given this pointer.
    delete m_serial;
    m_serial = nullptr;
}

QString ProbeDeviceForm::badAddressText()
{
    return QStringLiteral("设备地址无效,请输入1~255");
}

QString ProbeDeviceForm::queueFullText()
{
    return QStringLiteral("探针台指令队列已满,指令未执行");
}

QString ProbeDeviceForm::probesMayBeOnText()
{
    return QStringLiteral("探针台未确认全部关闭,探针可能仍处于接通状态");
}

QString ProbeDeviceForm::noResponseText()
{
    return QStringLiteral("探针台无响应");
}

// Each entry names a resource sheet, the widgets that get it and the debug text for a missing
// file. An entry with no widgets only checks that the file loads, and a null text keeps a missing
// file silent.
void ProbeDeviceForm::loadStyleSheets()
{
    struct Entry
    {
        const char *file;
        QList<QWidget *> widgets;
        const char *missing;
    };
    const QList<QWidget *> combos = {ui->comboBoxProbeSerialPorts, ui->comboBoxProbeSerialBaudRate,
                                     ui->comboBoxSerialDataBits, ui->comboBoxSerialParityBits,
                                     ui->comboBoxSerialStopBits};
    const Entry entries[] = {
        {"radiobutton_mini.qss", {}, "QRadioButton样式表错误..."},
        {"toolbutton_default.qss", {}, "QToolButton样式表错误..."},
        {"toolbutton_mini.qss", {ui->toolButtonSerialOpen, ui->toolButtonSerialClose}, "QToolButton样式表错误..."},
        {"toolbutton_menu_mini.qss", {}, nullptr},
        {"groupbox_default.qss", {ui->groupBoxProbeSerialSetting}, "QGroupBox样式表错误..."},
        {"lineedit_default.qss", {ui->lineEditProbeDeviceID}, "QLineEdit样式表错误..."},
        {"combobox_default.qss", combos, "QComboBox样式表错误..."},
        {"label_no_text_default.qss", {}, "QLabel样式表错误..."},
        {"label_default.qss", {}, "QLabel样式表错误..."},
        {"frame_default.qss", {}, "QFrame样式表错误..."},
    };
    for (const Entry &e : entries) {
        QString sheet;
        if (readSheet(QString::fromLatin1(e.file), &sheet)) {
            for (QWidget *w : e.widgets)
                w->setStyleSheet(sheet);
        } else if (e.missing) {
            qDebug() << e.missing;
        }
    }
}

void ProbeDeviceForm::initSerialSettings()
{
    ui->toolButtonSerialClose->setEnabled(false);
    ui->toolButtonSerialOpen->setEnabled(true);
    ui->comboBoxSerialDataBits->setEnabled(false);
    ui->comboBoxSerialParityBits->setEnabled(false);
    ui->comboBoxSerialStopBits->setEnabled(false);
}

// While open, only the close button is enabled, and the port, baud rate and address are locked so
// they keep matching the link in use.
void ProbeDeviceForm::setOpenControls(bool open)
{
    ui->toolButtonSerialClose->setEnabled(open);
    ui->toolButtonSerialOpen->setEnabled(!open);
    ui->comboBoxProbeSerialPorts->setEnabled(!open);
    ui->comboBoxProbeSerialBaudRate->setEnabled(!open);
    ui->lineEditProbeDeviceID->setEnabled(!open);
}

// Asks about the port selected in the combo box; setOpenControls disables that box while a port is
// open, so it stays the opened one.
bool ProbeDeviceForm::isSerialOpen() const
{
    return m_serial && m_serial->isOpened(ui->comboBoxProbeSerialPorts->currentText().toUtf8().constData());
}

// The address is the one fixed at the open. In carryOut, kind 0 reads the status, 1 switches all
// probes, and 2 switches the probe at the 0-based position. Callers must have a station.
bool ProbeDeviceForm::push(int kind, bool enable, int position)
{
    ProbeCommand command;
    command.kind = kind;
    command.address = m_address;
    command.enable = enable;
    command.position = position;
    if (m_station->pushCommand(command))
        return true;
    emit logMessage(SpectrumCommon::LL_WARNING, m_modelName, queueFullText());
    return false;
}

void ProbeDeviceForm::on_toolButtonSerialOpen_clicked()
{
    // One station per port: the open's pause must not start a second one.
    if (m_station || m_opening)
        return;
    // Set before any wait, so a second click during the pause below is ignored; every failure path
    // clears it through fail.
    m_opening = true;
    ui->toolButtonSerialOpen->setEnabled(false);
    auto fail = [this](const QString &text) {
        m_opening = false;
        ui->toolButtonSerialOpen->setEnabled(true);
        emit logMessage(SpectrumCommon::LL_WARNING, m_modelName, text);
    };

    const QString portName = ui->comboBoxProbeSerialPorts->currentText();
    if (portName.isEmpty()) {
        fail(QStringLiteral("未发现串口设备"));
        return;
    }
    bool ok = false;
    // Base 10 only, so text such as "0x10" fails the check.
    const int address = ui->lineEditProbeDeviceID->text().toInt(&ok, 10);
    // 0 is the broadcast address, which every unit obeys and none answers.
    if (!ok || address < 1 || address > 255) {
        fail(badAddressText());
        return;
    }
    qDebug("打开探针台串口:%s", portName.toLocal8Bit().constData());
    const QByteArray port = portName.toUtf8();
    // An unparsable baud rate gives 0, which is passed on unchanged.
    const int baud = ui->comboBoxProbeSerialBaudRate->currentText().toInt(nullptr, 10);
    if (!m_serial->open(port.constData(), baud)) {
        fail(QStringLiteral("打开串口设备失败"));
        return;
    }
    m_portName = portName;
    m_address = address;
    m_station = new ProbeStation(m_serial, portName, this);
    connect(m_station, SIGNAL(probeStatus(int)), this, SLOT(onProbeStatus(int)));
    connect(m_station, SIGNAL(linkLost()), this, SLOT(onLinkLost()));
    m_station->start(QThread::InheritPriority);
    int status = 0;
    // Called directly on this thread while the station's queue is still empty, so the thread and
    // the handshake never use the port at the same time.
    if (!m_station->handshake(address, &status)) {
        // On failure the thread is stopped and deleted before the port is closed, and the open
        // button is enabled again.
        releaseStation();
        m_serial->close(port.constData());
        fail(QStringLiteral("未发现设备"));
        return;
    }
    emit logMessage(SpectrumCommon::LL_INFO, m_modelName, QStringLiteral("设备已连接"));
    // All probes go off first; the status read that follows after the pause fills the lamps.
    push(1, false);
    // The pause may let the form be destroyed or the station be released, so both are checked
    // before going on.
    QPointer<ProbeDeviceForm> self(this);
    delayMs(100);
    if (!self || !m_station)
        return;
    push(0);
    setOpenControls(true);
    m_opening = false;
    // Polling starts only once the open has finished.
    m_pollTimer->start(200);
}

void ProbeDeviceForm::onProbeStatusTimeout()
{
    if (m_closing || !m_station || !isSerialOpen())
        return;
    // One status read in the queue is enough; more would crowd out switching commands.
    if (!m_station->hasPendingStatusRead())
        push(0);
}

void ProbeDeviceForm::onProbeStatus(int status)
{
    // A status from a station that is gone, or arriving during a close, is stale.
    if (!m_station || sender() != m_station || m_closing)
        return;
    // Example: status 0x05 has bits 0 and 2 set, so lamps 1 and 3 turn blue and the other six turn
    // grey.
    for (int i = 0; i < 8; ++i)
        m_lamps[i]->setState((status >> i) & 1 ? 1 : 0);
}

void ProbeDeviceForm::onLinkLost()
{
    if (!m_station || sender() != m_station || m_closing)
        return;
    // The last states read may no longer hold: blinking until the unit answers again.
    for (IndicatorLabel *lamp : m_lamps)
        lamp->setState(2);
    // Logged without a box (the main window boxes every warning): the unit may come back.
    emit logMessage(SpectrumCommon::LL_INFO, m_modelName, noResponseText());
}

void ProbeDeviceForm::setProbe(QString which)
{
    if (!m_station || m_closing || !isSerialOpen())
        return;
    if (which == QStringLiteral("全关")) {
        push(1, false);
        return;
    }
    if (which == QStringLiteral("全开")) {
        push(1, true);
        return;
    }
    bool ok = false;
    const int probe = which.toInt(&ok, 10);
    // Comparing with the number written back rejects text that toInt accepts but that is not in
    // plain form, such as "05".
    if (!ok || probe < 1 || probe > 8 || which != QString::number(probe)) {
        qDebug() << "探针选择无效:" << which;
        return;
    }
    // Probe "1" is position 0. For kind 2 the station switches all probes off before switching
    // this one on.
    push(2, true, probe - 1);
}

bool ProbeDeviceForm::switchAllOffAndWait(bool processEvents)
{
    // Kind 1 with enable false: all probes off, at the address given at the open.
    ProbeCommand off;
    off.kind = 1;
    off.address = m_address;
    off.enable = false;
    QElapsedTimer clock;
    clock.start();
    QPointer<ProbeDeviceForm> self(this);
    // With events, the pause is delayMs(10) so the window keeps responding; without, this thread
    // sleeps 5 ms.
    auto pause = [&] {
        if (processEvents)
            delayMs(10);
        else
            QThread::msleep(5);
    };
    // The all-off goes next: status reads queued ahead of it would each take up to a
    // read time-out from the bound.
    m_station->dropStatusReads();
    bool queued = m_station->pushCommand(off);
    // Retries while the queue, full of switching commands, refuses the all-off, until the bound
    // has passed.
    while (!queued && clock.elapsed() < kAllOffBoundMs) {
        pause();
        if (!self || !m_station)
            return false;
        queued = m_station->pushCommand(off);
    }
    // Idle means nothing queued and nothing in hand, so the all-off and everything ahead of it
    // have been carried out.
    while (queued && !m_station->isIdle() && clock.elapsed() < kAllOffBoundMs) {
        pause();
        if (!self || !m_station)
            return false;
    }
    // Reports success only when the station finished within the bound and its last switching
    // command, normally this all-off, succeeded.
    return queued && m_station->isIdle() && m_station->lastSwitchSucceeded();
}

// Asks run() to end, blocks until it has, then deletes the station and with it the worker. The
// port is left open for the caller to close.
void ProbeDeviceForm::releaseStation()
{
    if (!m_station)
        return;
    m_station->stop();
    m_station->wait();
    delete m_station;
    m_station = nullptr;
}

void ProbeDeviceForm::on_toolButtonSerialClose_clicked()
{
    if (!m_station || m_closing)
        return;
    // From here on, the poll, setProbe and the status and link slots ignore everything until the
    // close has finished.
    m_closing = true;
    ui->toolButtonSerialClose->setEnabled(false);
    m_pollTimer->stop();
    QPointer<ProbeDeviceForm> self(this);
    // Events are processed while waiting, so the form may be destroyed meanwhile; because
    // m_closing is set, the destructor then skips its own all-off.
    const bool off = switchAllOffAndWait(true);
    if (!self)
        return;
    releaseStation();
    m_serial->close(m_portName.toUtf8().constData());
    m_portName.clear();
    // The lamps go grey whatever the outcome; the warning below says when the probes may still be
    // on.
    for (IndicatorLabel *lamp : m_lamps)
        lamp->setState(0);
    if (!off)
        emit logMessage(SpectrumCommon::LL_WARNING, m_modelName, probesMayBeOnText());
    emit logMessage(SpectrumCommon::LL_INFO, m_modelName, QStringLiteral("串口已关闭"));
    setOpenControls(false);
    m_closing = false;
}
