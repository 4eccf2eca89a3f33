/*
 * Declares the serial implementation of CommPortBase: it owns a SeariWrapper and keeps the name of
 * the port last opened and whether close() was called since.
 */
#ifndef COMPORT_H
#define COMPORT_H

#include "instruments/commportbase.h"

#include <QString>

class SeariWrapper;

// Source-measure unit on a serial port.
class ComPort : public CommPortBase
{
public:
    ComPort();
    ~ComPort() override;

    std::vector<std::string> getPortList() override;
    bool open(const char *name, int baud) override;
    void close() override;
    int write(const char *data, int length) override;
    int read(char *buffer, int length, int timeout) override;
    void setTermCharEnable(bool enable, char termChar) override;
    std::string findDevice() override;
    int drain() override;
    bool reopenAfterFailure() override;
    bool closedOnPurpose() const override { return m_closed; }

private:
    SeariWrapper *m_serial;
    QString m_portName;
    // Set by close(), cleared by a successful open(); read back through closedOnPurpose().
    bool m_closed = false;
};

#endif // COMPORT_H
