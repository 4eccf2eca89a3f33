/*
 * Implements the part of the VISA C API this program calls, on Linux, keeping every session in a
 * global map from handle to a shared Session. A resource manager owns the find lists and
 * instrument sessions made through it, and closing it removes them. Instruments are found by
 * scanning sysfs for usbtmc nodes or, while the test seam is installed, by taking its
 * name-to-terminal table instead; viOpen accepts only a name that enumeration returns. Each
 * instrument session owns a Transport, either the usbtmc character device or a raw terminal framed
 * by marker bytes. g_mutex guards the map and the seam, and each session's io mutex serializes its
 * I/O and attribute changes.
 */
#include "instruments/visa/visalib.h"
#include "instruments/visa/visatestseam.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/usb/tmc.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, clamped to 0 through INT_MAX so it fits poll; 0 means
// time is up and poll returns at once.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), INT_MAX)) : 0;
}

// One way of moving messages to and from an instrument.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual ViStatus write(const ViByte *data, size_t count, size_t *done, int timeoutMs) = 0;
    virtual ViStatus read(ViByte *data, size_t count, size_t *done, int timeoutMs,
                          bool termEnabled, char term) = 0;
    virtual ViStatus clear() = 0;
};

// The Linux usbtmc character device: one write is one message (end-of-message set),
// a read returns at the end of a message or when the buffer is full.
class UsbtmcTransport : public Transport
{
public:
    explicit UsbtmcTransport(int fd) : m_fd(fd) {}
    ~UsbtmcTransport() override { ::close(m_fd); }

    // A zero-length write returns before touching the device, so no empty message is ever sent.
    ViStatus write(const ViByte *data, size_t count, size_t *done, int timeoutMs) override
    {
        *done = 0;
        if (count == 0)
            return VI_SUCCESS;
        applyTimeout(timeoutMs);
        const ssize_t r = ::write(m_fd, data, count);
        if (r < 0)
            return errno == ETIMEDOUT ? VI_ERROR_TMO : VI_ERROR_IO;
        *done = static_cast<size_t>(r);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte *data, size_t count, size_t *done, int timeoutMs, bool termEnabled,
                  char term) override
    {
        *done = 0;
        applyTimeout(timeoutMs);
        // The driver's terminator is set only when it differs from the last request; the cache is
        // updated even when the ioctl fails, so a failure is not retried.
        if (termEnabled != m_termEnabled || term != m_term) {
            usbtmc_termchar tc{};
            tc.term_char = static_cast<__u8>(term);
            tc.term_char_enabled = termEnabled ? 1 : 0;
            ioctl(m_fd, USBTMC_IOCTL_CONFIG_TERMCHAR, &tc); // devices without it end at EOM
            m_termEnabled = termEnabled;
            m_term = term;
        }
        const ssize_t r = ::read(m_fd, data, count);
        if (r < 0)
            return errno == ETIMEDOUT ? VI_ERROR_TMO : VI_ERROR_IO;
        *done = static_cast<size_t>(r);
        __u8 attr = 0;
        const bool haveAttr = ioctl(m_fd, USBTMC_IOCTL_MSG_IN_ATTR, &attr) == 0;
        // Bit 0 of the message attributes marks the end of a message; without that ioctl a short
        // read counts as the end. Example: count 64, 64 bytes read and bit 0 clear give
        // VI_SUCCESS_MAX_CNT, while 20 bytes read give VI_SUCCESS.
        const bool eom = haveAttr ? (attr & 1) != 0 : *done < count;
        // The terminator is checked first, so a full buffer whose last byte is the terminator
        // still reports VI_SUCCESS_TERM_CHAR.
        if (termEnabled && *done > 0 && static_cast<char>(data[*done - 1]) == term)
            return VI_SUCCESS_TERM_CHAR;
        if (!eom && *done == count)
            return VI_SUCCESS_MAX_CNT;
        return VI_SUCCESS;
    }

    ViStatus clear() override
    {
        return ioctl(m_fd, USBTMC_IOCTL_CLEAR) == 0 ? VI_SUCCESS : VI_ERROR_IO;
    }

private:
    void applyTimeout(int timeoutMs)
    {
        // m_timeout starts at -1, so the first call always sets the driver. It caches the
        // requested value, not the clamped one, and only when the ioctl succeeds, so a failure is
        // tried again next time. Example: 50 ms sends 100 and caches 50.
        if (timeoutMs == m_timeout)
            return;
        __u32 t = static_cast<__u32>(std::max(timeoutMs, 100)); // the driver's minimum
        if (ioctl(m_fd, USBTMC_IOCTL_SET_TIMEOUT, &t) == 0)
            m_timeout = timeoutMs;
    }

    int m_fd;
    int m_timeout = -1;
    bool m_termEnabled = false;
    char m_term = '\n';
};

// A terminal standing in for an instrument (tests): messages are framed by an
// end-of-message byte in both directions.
class TtyTransport : public Transport
{
public:
    explicit TtyTransport(int fd) : m_fd(fd) {}
    ~TtyTransport() override { ::close(m_fd); }

    ViStatus write(const ViByte *data, size_t count, size_t *done, int timeoutMs) override
    {
        *done = 0;
        std::string frame(reinterpret_cast<const char *>(data), count);
        // The appended marker makes each write one message; *done later reports only the payload,
        // not the marker.
        frame.push_back(VisaTestSeam::kEndOfMessage);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t sent = 0;
        while (sent < frame.size()) {
            const ssize_t r = ::write(m_fd, frame.data() + sent, frame.size() - sent);
            if (r > 0) {
                sent += static_cast<size_t>(r);
                continue;
            }
            // The descriptor is non-blocking, so EAGAIN means the terminal has no room; poll waits
            // for room until the deadline, then the write fails with VI_ERROR_TMO.
            if (r < 0 && errno != EAGAIN && errno != EINTR)
                return VI_ERROR_IO;
            const int left = remainingMs(deadline);
            if (left == 0)
                return VI_ERROR_TMO;
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, left);
        }
        *done = count;
        return VI_SUCCESS;
    }

    ViStatus read(ViByte *data, size_t count, size_t *done, int timeoutMs, bool termEnabled,
                  char term) override
    {
        *done = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t used = 0;
            // m_pending holds what earlier reads received beyond their own message, so bytes are
            // taken from it first and a message split across reads stays in order.
            while (used < m_pending.size()) {
                const char c = m_pending[used];
                // The end-of-message marker is consumed and ends the read with VI_SUCCESS, even
                // when no data byte came before it.
                if (c == VisaTestSeam::kEndOfMessage) {
                    m_pending.erase(0, used + 1);
                    return VI_SUCCESS;
                }
                if (*done == count)
                    break;
                data[(*done)++] = static_cast<ViByte>(c);
                ++used;
                // Example: with a line feed as terminator and pending bytes 1.5, a line feed, then
                // the marker, four bytes are copied, the marker is eaten too, and five bytes leave
                // m_pending.
                if (termEnabled && c == term) {
                    // A terminator right before the end of the message ends both.
                    if (used < m_pending.size() && m_pending[used] == VisaTestSeam::kEndOfMessage)
                        ++used;
                    m_pending.erase(0, used);
                    return VI_SUCCESS_TERM_CHAR;
                }
            }
            m_pending.erase(0, used);
            // More pending data beyond a full buffer means the message goes on:
            // VI_SUCCESS_MAX_CNT. A full buffer with nothing pending keeps waiting, since the
            // marker may still arrive.
            if (*done == count && !m_pending.empty())
                return VI_SUCCESS_MAX_CNT;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = poll(&p, 1, remainingMs(deadline));
            if (ready < 0 && errno != EINTR)
                return VI_ERROR_IO;
            if (ready > 0) {
                char chunk[4096];
                const ssize_t r = ::read(m_fd, chunk, sizeof chunk);
                if (r > 0) {
                    m_pending.append(chunk, static_cast<size_t>(r));
                    continue;
                }
                if (r < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                // Zero bytes after poll reported the terminal readable means the far end has
                // closed it.
                return VI_ERROR_CONN_LOST;
            }
            if (remainingMs(deadline) == 0)
                return *done == count ? VI_SUCCESS_MAX_CNT : VI_ERROR_TMO;
        }
    }

    ViStatus clear() override
    {
        // Synchronous like a real device clear: everything before the far end's
        // acknowledgement is stale and dropped.
        m_pending.clear();
        const char clear = VisaTestSeam::kDeviceClear;
        if (::write(m_fd, &clear, 1) != 1)
            return VI_ERROR_IO;
        // The far end has 500 ms to acknowledge; chunks without the acknowledgement byte are
        // dropped, and bytes after the last acknowledgement in a chunk become the new pending
        // input.
        const auto deadline = Clock::now() + std::chrono::milliseconds(500);
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, remainingMs(deadline)) <= 0)
                return VI_ERROR_TMO;
            char chunk[4096];
            const ssize_t r = ::read(m_fd, chunk, sizeof chunk);
            if (r <= 0)
                continue;
            const std::string got(chunk, static_cast<size_t>(r));
            const size_t ack = got.rfind(VisaTestSeam::kDeviceClear);
            if (ack != std::string::npos) {
                m_pending = got.substr(ack + 1);
                return VI_SUCCESS;
            }
        }
    }

private:
    int m_fd;
    std::string m_pending;
};

// One found instrument: its VISA-style name, the device path opened for it, and whether that path
// is a terminal given by the test seam.
struct Resource
{
    std::string name;
    std::string path;
    bool tty = false;
};

enum class Kind { Manager, FindList, Instrument };

// State behind one handle. manager ties find lists and instruments to the manager that made them,
// for viClose; timeoutMs, termEnabled and term are read by every viRead and viWrite under io.
struct Session
{
    Kind kind = Kind::Manager;
    ViSession manager = 0;
    std::mutex io;
    std::unique_ptr<Transport> transport;
    ViUInt32 timeoutMs = 2000;
    bool termEnabled = false;
    char term = '\n';
    std::vector<std::string> found;
};

std::mutex g_mutex;
// Shared pointers let a viRead that holds its Session finish even if viClose erases the handle
// meanwhile; the transport, and so its file descriptor, closes when the last holder lets go.
std::map<ViObject, std::shared_ptr<Session>> g_sessions;
// Handles start at 0x1000 and skip 0 on wrap-around, so 0 stays free to mean no session, as
// UsbPort uses it.
ViObject g_nextHandle = 0x1000;
bool g_seamInstalled = false;
std::vector<std::pair<std::string, std::string>> g_seam;

// Returns null for an unknown handle or one of another kind, so a find list cannot be used as an
// instrument. The lock covers only the lookup; the returned pointer keeps the session alive after
// it.
std::shared_ptr<Session> session(ViObject handle, Kind kind)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sessions.find(handle);
    if (it == g_sessions.end() || it->second->kind != kind)
        return nullptr;
    return it->second;
}

ViObject addSession(std::shared_ptr<Session> s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ViObject h = g_nextHandle++;
    if (g_nextHandle == 0)
        g_nextHandle = 0x1000;
    g_sessions[h] = std::move(s);
    return h;
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Compares letters regardless of case, so viOpen also accepts a name written with lower-case hex
// digits.
bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                  return std::toupper(static_cast<unsigned char>(x))
                         == std::toupper(static_cast<unsigned char>(y));
              });
}

std::vector<Resource> enumerateResources()
{
    std::vector<Resource> out;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // While the seam is installed sysfs is not read at all, and every seam entry becomes a
        // terminal resource.
        if (g_seamInstalled) {
            for (const auto &r : g_seam)
                out.push_back({r.first, r.second, true});
            return out;
        }
    }
    // The two class directories are tried in turn; the first one that yields any resource ends the
    // search.
    for (const char *cls : {"/sys/class/usbmisc", "/sys/class/usb"}) {
        DIR *dir = opendir(cls);
        if (!dir)
            continue;
        std::vector<std::string> nodes;
        while (dirent *e = readdir(dir)) {
            if (std::strncmp(e->d_name, "usbtmc", 6) == 0)
                nodes.push_back(e->d_name);
        }
        closedir(dir);
        // Sorting makes the first match, the one viFindRsrc reports, independent of directory
        // order; it sorts by text, so usbtmc10 comes before usbtmc2.
        std::sort(nodes.begin(), nodes.end());
        for (const std::string &node : nodes) {
            char real[PATH_MAX];
            const std::string link = std::string(cls) + "/" + node + "/device";
            if (!realpath(link.c_str(), real))
                continue;
            std::string usbDevice = real; // the interface; its parent is the device
            const size_t slash = usbDevice.rfind('/');
            if (slash == std::string::npos)
                continue;
            usbDevice.erase(slash);
            const std::string vid = readFirstLine(usbDevice + "/idVendor");
            const std::string pid = readFirstLine(usbDevice + "/idProduct");
            std::string serial = readFirstLine(usbDevice + "/serial");
            if (vid.empty() || pid.empty())
                continue;
            // A device without a serial gets 0 there, so the name always keeps its five fields.
            if (serial.empty())
                serial = "0";
            auto upper = [](std::string t) {
                for (char &c : t)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return t;
            };
            // Hex digits upper case, as VISA prints them; the serial stays as it is.
            const std::string name = "USB0::0x" + upper(vid) + "::0x" + upper(pid) + "::" + serial
                                     + "::INSTR";
            out.push_back({name, "/dev/" + node, false});
        }
        if (!out.empty())
            break;
    }
    return out;
}

// VISA expressions: '?' any one character, '*' any number of the preceding one.
bool compileExpression(const char *expr, std::regex *re)
{
    std::string pattern;
    for (const char *p = expr; *p; ++p) {
        const char c = *p;
        // A leading '*' has nothing to repeat and is dropped. Example: USB?*INSTR becomes
        // USB.*INSTR, which regex_match must match in full, ignoring case.
        if (c == '?')
            pattern += '.';
        else if (c == '*')
            pattern += pattern.empty() ? std::string() : std::string("*");
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_')
            pattern += c;
        else {
            // Every other character is escaped so it matches only itself; a dot, for example,
            // stays a literal dot.
            pattern += '\\';
            pattern += c;
        }
    }
    try {
        *re = std::regex(pattern, std::regex::icase | std::regex::ECMAScript);
    } catch (const std::regex_error &) {
        return false;
    }
    return true;
}

std::unique_ptr<Transport> openTransport(const Resource &r)
{
    if (r.tty) {
        // Opened non-blocking and later set raw with VMIN and VTIME 0, so reads return at once and
        // TtyTransport does all its waiting through poll.
        const int fd = ::open(r.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        termios tio{};
        if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
            ::close(fd);
            return nullptr;
        }
        cfmakeraw(&tio);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tio);
        return std::make_unique<TtyTransport>(fd);
    }
    // The usbtmc node stays blocking; the driver timeout set before each call bounds every read
    // and write.
    const int fd = ::open(r.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<UsbtmcTransport>(fd);
}

} // namespace

namespace VisaTestSeam {
void install(const std::vector<std::pair<std::string, std::string>> &resourceToTty)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replaces any earlier table; sessions already open keep their transports.
    g_seamInstalled = true;
    g_seam = resourceToTty;
}

void remove()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seamInstalled = false;
    g_seam.clear();
}
} // namespace VisaTestSeam

ViStatus viOpenDefaultRM(ViSession *rm)
{
    if (!rm)
        return VI_ERROR_INV_OBJECT;
    // Each call makes a new, independent manager; no device is touched until a search or an open.
    auto s = std::make_shared<Session>();
    s->kind = Kind::Manager;
    *rm = addSession(s);
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count,
                    ViChar desc[VI_FIND_BUFLEN])
{
    // Count and description are cleared first, so on any failure the caller sees nothing found.
    if (count)
        *count = 0;
    if (desc)
        desc[0] = '\0';
    if (!session(rm, Kind::Manager))
        return VI_ERROR_INV_OBJECT;
    std::regex re;
    if (!expr || !compileExpression(expr, &re))
        return VI_ERROR_INV_EXPR;
    auto found = std::make_shared<Session>();
    found->kind = Kind::FindList;
    found->manager = rm;
    for (const Resource &r : enumerateResources())
        if (std::regex_match(r.name, re))
            found->found.push_back(r.name);
    // No match creates no find list, so the caller has nothing to close.
    if (found->found.empty())
        return VI_ERROR_RSRC_NFOUND;
    if (count)
        *count = static_cast<ViUInt32>(found->found.size());
    if (desc) {
        std::strncpy(desc, found->found.front().c_str(), VI_FIND_BUFLEN - 1);
        desc[VI_FIND_BUFLEN - 1] = '\0';
    }
    // The find list records its manager, so closing the manager frees it too.
    const ViObject h = addSession(found);
    if (list)
        *list = h;
    return VI_SUCCESS;
}

// Access mode and open timeout are ignored.
ViStatus viOpen(ViSession rm, const char *name, ViAccessMode, ViUInt32, ViSession *vi)
{
    if (vi)
        *vi = 0;
    if (!session(rm, Kind::Manager) || !vi)
        return VI_ERROR_INV_OBJECT;
    if (!name)
        return VI_ERROR_INV_RSRC_NAME;
    // Only a resource found by the enumeration: a name never becomes a path.
    for (const Resource &r : enumerateResources()) {
        // Each call enumerates afresh and opens the first matching resource; if its transport
        // fails to open, the result is VI_ERROR_SYSTEM_ERROR and no later entry is tried.
        if (!sameName(r.name, name))
            continue;
        auto s = std::make_shared<Session>();
        s->kind = Kind::Instrument;
        s->manager = rm;
        s->transport = openTransport(r);
        if (!s->transport)
            return VI_ERROR_SYSTEM_ERROR;
        *vi = addSession(s);
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value)
{
    std::shared_ptr<Session> s = session(vi, Kind::Instrument);
    if (!s)
        return session(vi, Kind::Manager) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
    // Taken so an attribute never changes in the middle of a read or write that uses it.
    std::lock_guard<std::mutex> io(s->io);
    switch (attribute) {
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        s->term = static_cast<char>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        if (value > 1)
            return VI_ERROR_NSUP_ATTR_STATE;
        s->termEnabled = value == 1;
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        // Bounded so the cast to int in viRead and viWrite stays non-negative.
        if (value > 0x7FFFFFFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        s->timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus viRead(ViSession vi, ViByte *buffer, ViUInt32 count, ViUInt32 *returned)
{
    if (returned)
        *returned = 0;
    std::shared_ptr<Session> s = session(vi, Kind::Instrument);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    // A null buffer is allowed only with count 0, which is still passed on to the transport.
    if (!buffer && count > 0)
        return VI_ERROR_IO;
    // Calls on one session run one at a time; other sessions are not held up.
    std::lock_guard<std::mutex> io(s->io);
    size_t done = 0;
    const ViStatus st = s->transport->read(buffer, count, &done, static_cast<int>(s->timeoutMs),
                                           s->termEnabled, s->term);
    // The partial count is reported even on a timeout or an error.
    if (returned)
        *returned = static_cast<ViUInt32>(done);
    return st;
}

ViStatus viWrite(ViSession vi, const ViByte *buffer, ViUInt32 count, ViUInt32 *returned)
{
    if (returned)
        *returned = 0;
    std::shared_ptr<Session> s = session(vi, Kind::Instrument);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (!buffer && count > 0)
        return VI_ERROR_IO;
    std::lock_guard<std::mutex> io(s->io);
    size_t done = 0;
    const ViStatus st = s->transport->write(buffer, count, &done, static_cast<int>(s->timeoutMs));
    if (returned)
        *returned = static_cast<ViUInt32>(done);
    return st;
}

ViStatus viClear(ViSession vi)
{
    std::shared_ptr<Session> s = session(vi, Kind::Instrument);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard<std::mutex> io(s->io);
    // The io lock is held through the whole clear, up to 500 ms on a terminal.
    return s->transport->clear();
}

// The object is not looked up; a status without a text of its own gets the unknown-status text,
// and a non-null buffer always yields VI_SUCCESS.
ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[256])
{
    if (!desc)
        return VI_ERROR_INV_OBJECT;
    const char *text = "Unknown status value.";
    switch (status) {
    case VI_SUCCESS: text = "Operation completed successfully."; break;
    case VI_SUCCESS_TERM_CHAR: text = "The specified termination character was read."; break;
    case VI_SUCCESS_MAX_CNT: text = "The number of bytes read is equal to the input count."; break;
    case VI_ERROR_SYSTEM_ERROR: text = "Unknown system error (miscellaneous error)."; break;
    case VI_ERROR_INV_OBJECT: text = "The given session or object reference is invalid."; break;
    case VI_ERROR_INV_EXPR: text = "Invalid expression specified for search."; break;
    case VI_ERROR_RSRC_NFOUND: text = "Insufficient location information or resource not present in the system."; break;
    case VI_ERROR_INV_RSRC_NAME: text = "Invalid resource reference specified. Parsing error."; break;
    case VI_ERROR_TMO: text = "Timeout expired before operation completed."; break;
    case VI_ERROR_NSUP_ATTR: text = "The specified attribute is not defined or supported by the referenced session."; break;
    case VI_ERROR_NSUP_ATTR_STATE: text = "The specified state of the attribute is not valid, or is not supported as defined by the session."; break;
    case VI_ERROR_IO: text = "Could not perform operation because of I/O error."; break;
    case VI_ERROR_CONN_LOST: text = "The connection for the given session has been lost."; break;
    default: break;
    }
    std::strncpy(desc, text, 255);
    desc[255] = '\0';
    return VI_SUCCESS;
}

ViStatus viClose(ViObject object)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sessions.find(object);
    if (it == g_sessions.end())
        return VI_ERROR_INV_OBJECT;
    if (it->second->kind == Kind::Manager) {
        // Closing a resource manager closes everything opened through it.
        for (auto c = g_sessions.begin(); c != g_sessions.end();) {
            if (c->second->kind != Kind::Manager && c->second->manager == object)
                c = g_sessions.erase(c);
            else
                ++c;
        }
        it = g_sessions.find(object);
    }
    // Erasing drops the map's reference only; the transport closes once no viRead, viWrite or
    // viClear still holds the session.
    g_sessions.erase(it);
    return VI_SUCCESS;
}
