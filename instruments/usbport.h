#ifndef USBPORT_H
#define USBPORT_H

#include "instruments/commportbase.h"
#include "instruments/visa/visalib.h"

#include <QString>

// Source-measure unit on a USB instrument link (VISA).
class UsbPort : public CommPortBase
{
public:
    UsbPort();
    ~UsbPort() override;

    std::vector<std::string> getPortList() override;
    bool open(const char *name, int baud) override;
    void close() override;
    int write(const char *data, int length) override;
    int read(char *buffer, int length, int timeout) override;
    void setTermCharEnable(bool enable, char termChar) override;
    std::string findDevice() override;
    int drain() override;
    bool reopenAfterFailure() override;
    bool closedOnPurpose() const override { return m_closedOnPurpose; }

private:
    bool openInstrument(const QByteArray &name);
    void closeBoth();     // on purpose: the port stays closed
    void failAndClose();  // after a link failure: one reopen is allowed

    ViSession m_defaultRM = 0;
    ViSession m_instr = 0;
    QString m_resourceName;
    bool m_closedByFailure = false;
    bool m_closedOnPurpose = false;
    bool m_staleInput = false; // the last read left part of a reply behind
};

#endif // USBPORT_H
