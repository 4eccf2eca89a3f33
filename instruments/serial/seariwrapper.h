#ifndef SEARIWRAPPER_H
#define SEARIWRAPPER_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace serialdetail {
struct OpenPort;
}

// Serial ports by name on POSIX terminals: raw 8N1 at the rate given to open().
// Every call except getPortList names the port as getPortList gave it (a device path).
// isOpened may be asked from any thread while another thread transfers on the port.
class SeariWrapper
{
public:
    SeariWrapper();
    ~SeariWrapper();
    SeariWrapper(const SeariWrapper &) = delete;
    SeariWrapper &operator=(const SeariWrapper &) = delete;

    // Serial ports with a driver behind them, as device paths in natural order.
    std::vector<std::string> getPortList();
    // Opens a terminal device at baud (> 0); anything that is not a terminal is refused,
    // and so is a port that another owner (in this process or another) holds open.
    bool open(const char *name, int baud);
    bool isOpened(const char *name);
    // Harmless on a port that is not open; wakes a read blocked on the port.
    void close(const char *name);
    // Sends all count bytes; the number sent, or -1 when the port is not open or fails.
    int write(const char *name, const char *data, int count);
    // Returns on count bytes, on the termination character (when enabled, included in the
    // result) or at the time-out; bytes after the terminator stay for the next read.
    // 0 when nothing arrived, -1 when the port is not open or failed with nothing read.
    int read(const char *name, char *buffer, int count, int timeoutMs);
    void setTermCharEnable(const char *name, bool enable, char character);

    // Listing seam for tests: the sysfs class folder and the device folder to use.
    static std::vector<std::string> listPorts(const std::string &sysClassTty,
                                              const std::string &devDir);

private:
    std::shared_ptr<serialdetail::OpenPort> find(const char *name);

    std::mutex m_mutex; // guards m_ports only, never held during a transfer
    std::map<std::string, std::shared_ptr<serialdetail::OpenPort>> m_ports;
};

#endif // SEARIWRAPPER_H
