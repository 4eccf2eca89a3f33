/*
 * Implements SeariWrapper's named serial ports on POSIX terminals. open() takes a terminal device,
 * holds an exclusive advisory lock on it, sets it to raw 8N1 at a standard or custom rate, makes a
 * wake pipe, and then files a shared OpenPort under its name in a map guarded by m_mutex. write
 * and read look the port up and keep a shared_ptr to it for the whole transfer. They serialize on
 * the port's io mutex and poll both the descriptor and the wake pipe until a deadline. close and
 * the destructor take the port out of the map, mark it closed and write one byte to the wake pipe,
 * so a blocked poll returns at once; the descriptor closes only when the last shared_ptr goes.
 */
#include "instruments/serial/seariwrapper.h"
#include "instruments/serial/serialbaud.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serialdetail {

// One open port. Shared by the table and by any transfer in progress, so a close()
// from another thread never lets a descriptor be closed (and reused) under a transfer.
struct OpenPort
{
    // The descriptor is assigned right after the port object is made, so any early return in
    // open() still leaves it to the destructor to close.
    int fd = -1;
    // Stays {-1, -1} until pipe2 succeeds; the destructor checks each end, so a port that failed
    // partway closes only what exists.
    int wake[2] = {-1, -1}; // written by close() to end a blocked poll at once
    // Set before the wake byte is written, and checked after every poll, so a transfer returns
    // what it has instead of waiting out its deadline.
    std::atomic<bool> closed{false};
    // Atomic so that setTermCharEnable can change it without taking io while a read runs; read
    // copies both settings once per pass.
    std::atomic<bool> termEnabled{false};
    std::atomic<char> termChar{'\n'};
    std::mutex io;       // one transfer at a time on this port
    // Guarded by io, like every other access during a transfer.
    std::string pending; // bytes read past a terminator, for the next read

    // Runs when the last owner (the table or a transfer) lets go, so the descriptor never closes
    // while a transfer still uses it.
    ~OpenPort()
    {
        if (fd >= 0)
            ::close(fd);
        if (wake[0] >= 0)
            ::close(wake[0]);
        if (wake[1] >= 0)
            ::close(wake[1]);
    }
};

} // namespace serialdetail

using serialdetail::OpenPort;

namespace {

using Clock = std::chrono::steady_clock;

// Returns 0 for any rate without a termios constant, for example 250000; configureRaw takes 0 as
// the cue to set that rate through setCustomBaud.
speed_t standardSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return 0;
    }
}

// With VMIN and VTIME both 0, a read returns at once with whatever is there; all waiting is done
// by poll in read and write.
bool configureRaw(int fd, int baud)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t sp = standardSpeed(baud);
    if (sp != 0) {
        cfsetispeed(&tio, sp);
        cfsetospeed(&tio, sp);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    // Done after tcsetattr, because tio still carries the speed bits read by tcgetattr and would
    // otherwise overwrite the custom rate.
    if (sp == 0 && !serialdetail::setCustomBaud(fd, baud))
        return false;
    // Drops bytes queued before the port was configured, so they are never read as part of a
    // reply.
    tcflush(fd, TCIOFLUSH);
    return true;
}

// Clamped at 0, because poll treats a negative time-out as an unlimited wait; 0 makes it return at
// once.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Returns an empty string when the file is missing or unreadable; listPorts keeps such a port.
std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "ttyUSB2" before "ttyUSB10".
bool naturalLess(const std::string &a, const std::string &b)
{
    // Runs of digits compare as numbers, and other characters compare one by one. For "ttyUSB2"
    // against "ttyUSB10", the prefixes match, then 2 < 10 gives true. Runs of equal value but
    // different text, such as "01" and "1", count as equal and the scan goes on.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            // At most 18 digits are taken, so the value always fits in an unsigned 64-bit number
            // and stoull cannot throw on overflow.
            const unsigned long long na = std::stoull(a.substr(i, std::min<size_t>(ie - i, 18)));
            const unsigned long long nb = std::stoull(b.substr(j, std::min<size_t>(je - j, 18)));
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // Once one side runs out, the shorter remainder sorts first, so "tty" comes before "ttyS0";
    // two exhausted names give false, as equal.
    return a.size() - i < b.size() - j;
}

} // namespace

SeariWrapper::SeariWrapper() = default;

// Each port is marked closed and woken while the map is locked. A transfer in progress keeps its
// own reference and returns soon after; the table's reference goes with clear().
SeariWrapper::~SeariWrapper()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &entry : m_ports) {
        entry.second->closed = true;
        const char b = 1;
        (void)!::write(entry.second->wake[1], &b, 1);
    }
    m_ports.clear();
}

std::vector<std::string> SeariWrapper::listPorts(const std::string &sysClassTty,
                                                 const std::string &devDir)
{
    std::vector<std::string> names;
    // A missing or unreadable folder gives an empty list.
    DIR *dir = opendir(sysClassTty.c_str());
    if (!dir)
        return names;
    while (dirent *e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.empty() || entry[0] == '.')
            continue;
        const std::string base = sysClassTty + "/" + entry;
        struct stat st{};
        // Only ports with a driver behind them (no virtual consoles, no ptys).
        if (stat((base + "/device/driver").c_str(), &st) != 0)
            continue;
        // Legacy UART nodes exist whether or not a UART answers; their type tells.
        const std::string type = readFirstLine(base + "/type");
        // Only a type that reads exactly "0" drops the port; a missing type file keeps it.
        if (!type.empty() && type == "0")
            continue;
        names.push_back(devDir + "/" + entry);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

std::vector<std::string> SeariWrapper::getPortList()
{
    return listPorts("/sys/class/tty", "/dev");
}

std::shared_ptr<OpenPort> SeariWrapper::find(const char *name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_ports.find(name);
    return it == m_ports.end() ? nullptr : it->second;
}

// Refuses null or empty names and non-positive rates. O_NOCTTY keeps the device from becoming the
// controlling terminal, and O_NONBLOCK lets the transfer loops rely on poll.
bool SeariWrapper::open(const char *name, int baud)
{
    if (!name || !*name || baud <= 0)
        return false;
    // An early check that avoids opening a port already held; the map is checked again under the
    // lock below.
    if (find(name))
        return false;
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto port = std::make_shared<OpenPort>();
    port->fd = fd;
    // One owner per port, as serial ports are opened exclusively elsewhere; an advisory
    // lock, since root ignores TIOCEXCL. Released when the descriptor closes.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // On any failure here the local shared_ptr goes out of scope, and ~OpenPort closes the
    // descriptor and any pipe ends.
    if (!isatty(fd) || !configureRaw(fd, baud) || pipe2(port->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false; // the port object closes what was opened
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have opened the same name since find(); the loser returns false and its
    // descriptor closes with its port object.
    if (m_ports.count(name))
        return false;
    m_ports[name] = port;
    return true;
}

bool SeariWrapper::isOpened(const char *name)
{
    return find(name) != nullptr;
}

// The entry is removed under the lock, but the wake happens outside it. A read blocked in poll on
// this port wakes, sees closed and returns what it has.
void SeariWrapper::close(const char *name)
{
    if (!name)
        return;
    std::shared_ptr<OpenPort> port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_ports.find(name);
        if (it == m_ports.end())
            return;
        port = it->second;
        m_ports.erase(it);
    }
    port->closed = true;
    const char b = 1;
    (void)!::write(port->wake[1], &b, 1);
}

// Keeps writing until all bytes are out, with a two-second overall deadline. On EAGAIN it polls
// for room or a wake. A deadline or close that cuts the transfer short returns the partial count,
// which callers must compare with count.
int SeariWrapper::write(const char *name, const char *data, int count)
{
    std::shared_ptr<OpenPort> port = find(name);
    if (!port)
        return -1;
    // An empty request counts as success with 0 bytes, not as a failure.
    if (count <= 0 || !data)
        return 0;
    std::lock_guard<std::mutex> io(port->io);
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    int sent = 0;
    while (sent < count && !port->closed) {
        const ssize_t r = ::write(port->fd, data + sent, static_cast<size_t>(count - sent));
        if (r > 0) {
            sent += static_cast<int>(r);
            continue;
        }
        // Any error other than "try again" or an interrupt ends the loop at once.
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        const int left = remainingMs(deadline);
        if (left == 0)
            break;
        pollfd fds[2] = {{port->fd, POLLOUT, 0}, {port->wake[0], POLLIN, 0}};
        if (poll(fds, 2, left) < 0 && errno != EINTR)
            break;
    }
    // A transfer that sent nothing counts as a failure.
    return sent > 0 ? sent : -1;
}

// Serves buffered bytes first, then polls and appends fresh chunks until it hits a terminator,
// count bytes or the deadline. Example: with '\n' enabled and "OK\nXY" pending, a 64-byte read
// returns 3 ("OK\n") and leaves "XY" for the next read.
int SeariWrapper::read(const char *name, char *buffer, int count, int timeoutMs)
{
    std::shared_ptr<OpenPort> port = find(name);
    if (!port)
        return -1;
    if (count <= 0 || !buffer)
        return 0;
    std::lock_guard<std::mutex> io(port->io);
    // A negative time-out counts as 0, so the read makes one poll that does not wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    int got = 0;
    for (;;) {
        // Serve what is already here, stopping after a terminator.
        size_t used = 0;
        bool atTerm = false;
        // Copied once per pass, so a concurrent setTermCharEnable cannot change the rules halfway
        // through a pass.
        const bool useTerm = port->termEnabled;
        const char term = port->termChar;
        while (got < count && used < port->pending.size()) {
            const char c = port->pending[used++];
            buffer[got++] = c;
            if (useTerm && c == term) {
                atTerm = true;
                break;
            }
        }
        // Only the bytes copied out are removed; anything after a terminator stays in pending.
        port->pending.erase(0, used);
        if (atTerm || got == count || port->closed)
            return got;

        pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->wake[0], POLLIN, 0}};
        const int ready = poll(fds, 2, remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return got > 0 ? got : -1;
        }
        if (port->closed)
            return got;
        // Hang-up and error also go to ::read, whose 0 or error return tells that the device is
        // gone.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            const ssize_t r = ::read(port->fd, chunk, sizeof chunk);
            if (r > 0) {
                port->pending.append(chunk, static_cast<size_t>(r));
                continue;
            }
            // Readiness without data: the loop tries again unless the deadline has passed.
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (remainingMs(deadline) == 0)
                    return got;
                continue;
            }
            // Hang-up or I/O error: the device is gone.
            return got > 0 ? got : -1;
        }
        // A poll that timed out, or a deadline that passed during a wake, ends the read with what
        // has been gathered.
        if (ready == 0 || remainingMs(deadline) == 0)
            return got;
    }
}

// The character is stored before the enable flag, so a read that sees the new flag also sees the
// new character.
void SeariWrapper::setTermCharEnable(const char *name, bool enable, char character)
{
    std::shared_ptr<OpenPort> port = find(name);
    if (!port)
        return;
    port->termChar = character;
    port->termEnabled = enable;
}
