/*
 * Implements the byte port over a SeariWrapper serial link, naming the port kept from the last
 * successful open in every call. close() sets the closed-on-purpose mark and a successful open()
 * clears it.
 */
#include "instruments/comport.h"
#include "instruments/serial/seariwrapper.h"

ComPort::ComPort() : m_serial(new SeariWrapper) {}

ComPort::~ComPort()
{
    m_serial->close(m_portName.toLatin1().constData());
    delete m_serial;
}

std::vector<std::string> ComPort::getPortList()
{
    return m_serial->getPortList();
}

bool ComPort::open(const char *name, int baud)
{
    if (!m_serial->open(name, baud))
        return false;
    // The name is stored only after the open succeeds, so a failed open leaves the earlier name in
    // use by later calls.
    m_portName = QString::fromLatin1(name);
    m_closed = false;
    return true;
}

void ComPort::close()
{
    m_closed = true;
    m_serial->close(m_portName.toLatin1().constData());
}

int ComPort::write(const char *data, int length)
{
    return m_serial->write(m_portName.toLatin1().constData(), data, length);
}

int ComPort::read(char *buffer, int length, int timeout)
{
    return m_serial->read(m_portName.toLatin1().constData(), buffer, length, timeout);
}

void ComPort::setTermCharEnable(bool enable, char termChar)
{
    if (m_portName.isEmpty())
        return;
    m_serial->setTermCharEnable(m_portName.toLatin1().constData(), enable, termChar);
}

std::string ComPort::findDevice()
{
    return "RetNull";
}

int ComPort::drain()
{
    // Converted once, so each of the reads below uses the same bytes.
    const QByteArray name = m_portName.toLatin1();
    char scratch[1024];
    int dropped = 0;
    // Only what has already arrived; bounded so a chattering line cannot hold us.
    for (int i = 0; i < 64; ++i) {
        // Time-out 0 takes only bytes already buffered. The loop stops at the first empty or
        // failed read, so at most 64 × 1024 bytes are dropped per call.
        const int n = m_serial->read(name.constData(), scratch, sizeof scratch, 0);
        if (n <= 0)
            break;
        dropped += n;
    }
    return dropped;
}

bool ComPort::reopenAfterFailure()
{
    // Serial failures never close the port; a port closed on purpose stays closed.
    return false;
}
