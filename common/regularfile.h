#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QFile>
#include <QString>

#include <string>

// Loaders read only regular files (or links to one). A directory, FIFO, socket or
// device is refused before a single byte is read, so a damaged configuration folder
// can never block start-up on open() or read() of a pipe.
namespace RegularFile {

// Files that the GUI thread reads whole for the window (spectrum files in the
// history dialog's preview and 打开, coefficient CSVs and .cal files imported on the
// coefficient table page) are refused above this size, so a stray huge file cannot
// freeze the window: the largest accepted file of each kind reads in well under a
// second (bench_guifiles). A real one is far smaller: a spectrum file or coefficient
// table of a 3648-pixel spectrometer is under 200 KiB.
constexpr qint64 kGuiReadLimit = qint64(4) * 1024 * 1024;

// Descriptor opened read-only on a regular file, or -1 (errno set) for anything else.
// The check is made on the opened descriptor, so the file cannot be swapped between
// the check and the read. With maxSize >= 0 a larger file is refused too (EFBIG).
int openForReading(const char *path, qint64 maxSize = -1);

// Opens `file` (its fileName) for reading on such a descriptor; extra flags such as
// QIODevice::Text are kept. False, and `file` closed, for anything but a regular file
// (or one larger than maxSize, when that is >= 0).
bool open(QFile &file, QIODevice::OpenMode mode = QIODevice::ReadOnly, qint64 maxSize = -1);

// The whole content of a regular file; false when it is not one or a read fails.
bool readAll(const std::string &path, std::string *content);

} // namespace RegularFile

#endif // REGULARFILE_H
