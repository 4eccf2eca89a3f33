#ifndef SERIALBAUD_H
#define SERIALBAUD_H

namespace serialdetail {
// Sets an arbitrary input and output rate with the Linux termios2 interface.
bool setCustomBaud(int fd, int baud);
}

#endif // SERIALBAUD_H
