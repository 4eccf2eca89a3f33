#ifndef FILEREPLACE_H
#define FILEREPLACE_H

#include <QByteArray>
#include <QString>

// Every file the program saves whole replaces its earlier contents through here, the
// INI configuration included. One writer does its own replace: the spreadsheet
// workbook (Workbook::saveAs), since libxlsxwriter writes a file by name rather than
// bytes; it writes a temporary file beside the target, checks and syncs it, and
// renames it over the target. Files that are only made new or appended to (crash
// reports, the life-test journal, the log) replace nothing and keep their own writers.
namespace FileReplace {

// Writes bytes to a temporary file beside path, flushes and syncs it, and renames it
// over path only when every byte has gone out. QSaveFile::commit() alone is not
// enough: it does not notice when writing its last buffered bytes fails (a full
// disk) and would rename a cut file over a good one. On any failure the earlier file
// stays byte for byte, no temporary file is left, and error (when given) says why.
bool replaceContents(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Puts a file that was written by name on the disk, for the writer that replaces its
// file itself: before the rename, as replaceContents does.
bool syncFile(const QString &path, QString *error = nullptr);

} // namespace FileReplace

#endif // FILEREPLACE_H
