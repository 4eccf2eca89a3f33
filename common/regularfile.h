#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QFile>
#include <QString>

#include <string>

// Loaders read only regular files (or links to one). A directory, FIFO, socket or
// device is refused before a single byte is read, so a damaged configuration folder
// can never block start-up on open() or read() of a pipe.
namespace RegularFile {

// Descriptor opened read-only on a regular file, or -1 (errno set) for anything else.
// The check is made on the opened descriptor, so the file cannot be swapped between
// the check and the read.
int openForReading(const char *path);

// Opens `file` (its fileName) for reading on such a descriptor; extra flags such as
// QIODevice::Text are kept. False, and `file` closed, for anything but a regular file.
bool open(QFile &file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The whole content of a regular file; false when it is not one or a read fails.
bool readAll(const std::string &path, std::string *content);

} // namespace RegularFile

#endif // REGULARFILE_H
