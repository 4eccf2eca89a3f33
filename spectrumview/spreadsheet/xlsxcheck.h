#ifndef XLSXCHECK_H
#define XLSXCHECK_H

#include <QByteArray>
#include <QString>

namespace Spreadsheet {

// Reads a written workbook back: a readable zip archive whose entries inflate to
// their recorded sizes and checksums, and whose XML parts end with the closing
// tag of their root element.
// libxlsxwriter builds the parts in temporary files without checking those
// writes, so a full disk or a file-size limit can leave a truncated part in a
// workbook it reports as saved.
bool checkXlsx(const QByteArray &bytes, QString *error);
bool checkXlsxFile(const QString &path, QString *error);

} // namespace Spreadsheet

#endif // XLSXCHECK_H
