#include "ptybaud.h"

// Kept apart from <termios.h>: the kernel's termios2 header clashes with it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int terminalBaud(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct termios2 tio;
    const int rc = ioctl(fd, TCGETS2, &tio);
    ::close(fd);
    return rc == 0 ? static_cast<int>(tio.c_ospeed) : -1;
}
