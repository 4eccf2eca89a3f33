#ifndef COMMPORTBASE_H
#define COMMPORTBASE_H

#include <string>
#include <vector>

// Byte port to a source-measure unit. A literal command is written with its
// terminating zero counted (length + 1), a composed one with its byte length.
class CommPortBase
{
public:
    virtual ~CommPortBase() {}
    virtual std::vector<std::string> getPortList() = 0;
    virtual bool open(const char *name, int baud) = 0;
    virtual void close() = 0;
    virtual int write(const char *data, int length) = 0;
    // Bytes placed in the buffer, 0 when nothing came, negative on failure.
    virtual int read(char *buffer, int length, int timeout) = 0;
    virtual void setTermCharEnable(bool enable, char termChar) = 0;
    virtual std::string findDevice() = 0;
    // Throws away input left over from an earlier exchange (a reply that came late or
    // was longer than its read); the number of bytes dropped.
    virtual int drain() = 0;
    // After a failure closed the link (not after close()), opens it once more;
    // true when the link is usable again.
    virtual bool reopenAfterFailure() = 0;
    // True after close() until the next successful open(): nothing may be sent then,
    // not even an output-off.
    virtual bool closedOnPurpose() const { return false; }
};

#endif // COMMPORTBASE_H
