#ifndef PTYBAUD_H
#define PTYBAUD_H

// The output rate a terminal device is set to, read with termios2 (any rate); -1 on failure.
int terminalBaud(const char *path);

#endif // PTYBAUD_H
