/*
 * Wraps the VISA calls for one USB instrument: a resource-manager session made in the constructor
 * and an instrument session opened by resource name. A link failure in write, read or
 * setTermCharEnable closes both sessions and, once a name is known, arms one reopen through
 * reopenAfterFailure, which makes a new manager first. A reply cut short or timed out marks the
 * input stale, and drain then clears the device so the next exchange starts fresh. close marks the
 * port closed on purpose and disarms the reopen.
 */
#include "instruments/usbport.h"

#include <QByteArray>
#include <QDebug>
#include <cstring>

namespace {
// Device bytes for a log line: exactly `count` of them, never past the end.
QByteArray shown(const char *buffer, int count)
{
    return count > 0 ? QByteArray(buffer, count) : QByteArray();
}
} // namespace

UsbPort::UsbPort()
{
    const ViStatus status = viOpenDefaultRM(&m_defaultRM);
    if (status != VI_SUCCESS) {
        // Zero marks the manager as missing; open and findDevice refuse while it is.
        m_defaultRM = 0;
        qInfo("Error opening default resource manager: 0x%x", static_cast<unsigned>(status));
    } else {
        qInfo("Opening default resource manager succeful");
    }
}

UsbPort::~UsbPort()
{
    if (m_instr)
        viClose(m_instr);
    if (m_defaultRM)
        viClose(m_defaultRM);
}

std::vector<std::string> UsbPort::getPortList()
{
    return {};
}

std::string UsbPort::findDevice()
{
    if (!m_defaultRM) {
        qInfo("An error occurred while finding resources.\n");
        return "RET_NULL";
    }
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN] = {};
    // The expression becomes the pattern USB.*INSTR, so any name that begins with USB and ends
    // with INSTR matches; only the first description is kept and the list is closed straight away.
    const ViStatus status = viFindRsrc(m_defaultRM, "USB?*INSTR", &list, &count, desc);
    if (status < VI_SUCCESS) {
        qInfo("An error occurred while finding resources.\n");
        // A failed search also closes the manager, so open returns false afterwards.
        viClose(m_defaultRM);
        m_defaultRM = 0;
        return "RET_NULL";
    }
    desc[VI_FIND_BUFLEN - 1] = '\0';
    qInfo() << "Found usb src number is: " << count;
    qInfo() << "Found usb first src address: " << desc;
    if (list)
        viClose(list);
    return desc;
}

bool UsbPort::openInstrument(const QByteArray &name)
{
    const ViStatus status = viOpen(m_defaultRM, name.constData(), VI_NULL, VI_NULL, &m_instr);
    qDebug() << "m_instr1: " << m_instr;
    if (status != VI_SUCCESS) {
        qInfo("Error opening device:%d", static_cast<int>(status));
        // Closes the manager as well; this path leaves m_closedByFailure as it is, so it does not
        // arm a reopen.
        m_instr = 0;
        closeBoth();
        return false;
    }
    qInfo("Opening device:%s successful", name.constData());
    // Kept so reopenAfterFailure can open the same resource again after a link failure.
    m_resourceName = QString::fromLatin1(name);
    // Byte 10 is a line feed; reads stop on it only after setTermCharEnable turns termination on.
    if (viSetAttribute(m_instr, VI_ATTR_TERMCHAR, 10) != VI_SUCCESS) {
        qInfo("无法设置终止字符");
        closeBoth();
        return false;
    }
    return true;
}

// The baud argument has no meaning on USB and is ignored.
bool UsbPort::open(const char *name, int)
{
    if (!m_defaultRM || !name)
        return false;
    if (!openInstrument(QByteArray(name)))
        return false;
    m_closedOnPurpose = false;
    return true;
}

void UsbPort::closeBoth()
{
    if (m_instr)
        viClose(m_instr);
    if (m_defaultRM)
        viClose(m_defaultRM);
    m_instr = 0;
    m_defaultRM = 0;
    m_staleInput = false;
}

void UsbPort::failAndClose()
{
    closeBoth();
    m_closedByFailure = !m_resourceName.isEmpty();
}

void UsbPort::close()
{
    // With only the manager open nothing is closed here; either way the flags leave no automatic
    // reopen.
    if (m_instr && m_defaultRM)
        closeBoth();
    m_closedByFailure = false;
    m_closedOnPurpose = true;
}

int UsbPort::write(const char *data, int length)
{
    if (!m_instr)
        return -1;
    // The caller's last counted byte is never sent; 0 or 1 leaves nothing to send.
    if (!data || length <= 1)
        return 0;
    // Example: length 6 sends the first five bytes and returns the device's count of bytes
    // written, at most 5.
    ViUInt32 written = 0;
    const ViStatus status = viWrite(m_instr, reinterpret_cast<const ViByte *>(data),
                                    static_cast<ViUInt32>(length - 1), &written);
    if (status != VI_SUCCESS) {
        qInfo("Error when writing data to instrument.");
        qInfo("Error write value:%d", static_cast<int>(status));
        failAndClose();
        // -101 lets callers tell a link failure, after which the port is closed, from -1 for a
        // port that was not open.
        return -101;
    }
    return static_cast<int>(written);
}

// The timeout argument is unused; the VISA session's own timeout bounds the read.
int UsbPort::read(char *buffer, int length, int)
{
    if (!m_instr) {
        qInfo("Read error");
        return -1;
    }
    if (!buffer || length <= 0)
        return 0;
    ViUInt32 got = 0;
    const ViStatus status = viRead(m_instr, reinterpret_cast<ViByte *>(buffer),
                                   static_cast<ViUInt32>(length), &got);
    const int count = static_cast<int>(got);
    if (status == VI_SUCCESS || status == VI_SUCCESS_TERM_CHAR) {
        m_staleInput = false;
        return count;
    }
    if (status == VI_SUCCESS_MAX_CNT) {
        // A full buffer without the end of the message: the rest waits in the device.
        m_staleInput = true;
        return count;
    }
    qInfo("Error reading from device:%d--->%s", static_cast<int>(status),
          shown(buffer, count).constData());
    if (status == VI_ERROR_TMO) {
        qInfo("读取超时");
        m_staleInput = true; // the reply may still come
        return count;
    }
    qInfo("读取错误");
    ViChar desc[256];
    std::memset(desc, 0, sizeof desc);
    viStatusDesc(m_instr, status, desc);
    desc[255] = '\0';
    qInfo("viRead failed with error: %s", desc);
    // Any other status counts as a link failure: both sessions close and one reopen is armed.
    failAndClose();
    return -1;
}

// termChar is ignored; the terminator stays the line feed set in openInstrument.
void UsbPort::setTermCharEnable(bool enable, char)
{
    if (!m_instr)
        return;
    if (viSetAttribute(m_instr, VI_ATTR_TERMCHAR_EN, enable ? 1 : 0) != VI_SUCCESS) {
        qInfo("无法启用终止字符");
        failAndClose();
    }
}

int UsbPort::drain()
{
    if (!m_instr || !m_staleInput)
        return 0;
    // Only after a reply was cut short or timed out: reading an instrument with
    // nothing to say would make it raise an error, so clear it instead.
    m_staleInput = false;
    // The flag is cleared before the clear, so a failed clear reports -1 once and later drains do
    // nothing.
    return viClear(m_instr) == VI_SUCCESS ? 0 : -1;
}

bool UsbPort::reopenAfterFailure()
{
    if (!m_closedByFailure || m_instr)
        return false;
    m_closedByFailure = false; // once per failure
    // A new manager is needed because failAndClose closed the old one; since the flag is already
    // cleared, a failed attempt is not repeated.
    if (viOpenDefaultRM(&m_defaultRM) != VI_SUCCESS) {
        m_defaultRM = 0;
        return false;
    }
    return openInstrument(m_resourceName.toLatin1());
}
