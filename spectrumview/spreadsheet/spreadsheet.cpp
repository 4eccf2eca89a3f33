/*
 * Implements the spreadsheet layer as in-memory cells that are written out only on save.
 * Application::create hands out an application unless the test switch is set, and addWorkbook
 * gives it a single workbook. worksheet(1) is that workbook's one sheet, and setValue parses
 * A1-style addresses into a map of text or number cells ordered by row, then column. saveAs
 * streams that map through libxlsxwriter into a dot-prefixed temporary file beside the target,
 * reads it back with checkXlsxFile, syncs it, then renames it over the target. The only state
 * shared between objects is the atomic creation-failure switch.
 */
#include "spectrumview/spreadsheet/spreadsheet.h"

#include "spectrumview/spreadsheet/xlsxcheck.h"

#include "common/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <xlsxwriter.h>

namespace Spreadsheet {

namespace {
// Read by every create and set by setCreationFailsForTesting; being atomic, threads can read and
// set it without a data race.
std::atomic<bool> g_creationFails{false};

// The largest sheet the file format holds.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
} // namespace

// Letters form a bijective base-26 column ("A" = 1, "Z" = 26, "AA" = 27), and digits form a
// one-based row. Only uppercase letters count, so "G3651" gives row 3650, column 6, while "g1"
// fails.
bool Worksheet::parseAddress(const QString &address, int *row, int *column)
{
    int i = 0;
    long col = 0;
    while (i < address.size() && address.at(i) >= QLatin1Char('A') && address.at(i) <= QLatin1Char('Z')) {
        col = col * 26 + (address.at(i).unicode() - 'A' + 1);
        // Checked per letter, so a long run of letters stops before col can overflow; "XFD"
        // (24*676 + 6*26 + 4 = 16384) is the last column accepted.
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    // At least one letter followed by at least one character is needed: "A" and "12" both fail
    // here.
    if (i == 0 || i == address.size())
        return false;
    if (address.at(i) == QLatin1Char('0'))
        return false; // no leading zeros, no row 0
    long r = 0;
    for (; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        r = r * 10 + (c.unicode() - '0');
        // Checked per digit, so the row stays bounded: "A1048576" passes and "A1048577" fails.
        if (r > kMaxRows)
            return false;
    }
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

bool Worksheet::setValue(const QString &address, const QVariant &value)
{
    int row = 0, column = 0;
    if (!parseAddress(address, &row, &column))
        return false;
    const auto key = std::make_pair(row, column);
    Cell cell;
    // Only an exact QString or double is taken; an int QVariant is not converted and falls to the
    // false branch.
    if (value.userType() == QMetaType::QString) {
        cell.isText = true;
        cell.text = value.toString();
    } else if (value.userType() == QMetaType::Double) {
        cell.number = value.toDouble();
        if (!std::isfinite(cell.number)) {
            // The file format has no number for it: the cell stays empty.
            m_cells.erase(key);
            return true;
        }
    } else {
        return false;
    }
    // A later value for the same address replaces the earlier cell, text or number.
    m_cells[key] = cell;
    return true;
}

Worksheet *Workbook::worksheet(int index)
{
    // Indices are one-based and there is exactly one sheet, so 0 and 2 both give null.
    return index == 1 ? m_sheet.get() : nullptr;
}

namespace {

QString lxwText(lxw_error code)
{
    return QString::fromUtf8(lxw_strerror(code));
}

// Writes the cells to path with libxlsxwriter.
bool writeXlsx(const QByteArray &path, const Worksheet &sheet, QString *error)
{
    lxw_workbook_options options;
    // Every option except constant_memory stays zero, i.e. at the library's defaults.
    std::memset(&options, 0, sizeof options);
    // Rows arrive in order, so the sheet can stream to disk instead of living in memory.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book) {
        *error = QStringLiteral("cannot create workbook");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_error failure = LXW_NO_ERROR;
    if (!ws)
        failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
    // The map's row-then-column order is the order constant-memory mode expects; the loop stops at
    // the first failed write.
    for (auto it = sheet.cells().cbegin(); ws && failure == LXW_NO_ERROR && it != sheet.cells().cend(); ++it) {
        const lxw_row_t row = lxw_row_t(it->first.first);
        const lxw_col_t col = lxw_col_t(it->first.second);
        if (it->second.isText)
            failure = worksheet_write_string(ws, row, col, it->second.text.toUtf8().constData(), nullptr);
        else
            failure = worksheet_write_number(ws, row, col, it->second.number, nullptr);
    }
    // Closing must happen even after a failed write, since it frees book. The earlier write
    // failure wins over the close result, so the first cause is the one reported.
    const lxw_error closed = workbook_close(book); // frees book whatever happens
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        *error = lxwText(failure);
        return false;
    }
    return true;
}

} // namespace

bool Workbook::saveAs(const QString &path, QString *error)
{
    QString reason;
    // For "/data/out.xlsx" the temporary is "/data/.out.xlsx.XXXXXX", with the Xs replaced by
    // unique characters. Being in the same folder lets the final rename stay within one file
    // system.
    const QFileInfo target(path);
    // A unique file beside the target: two saves to one path never share it.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX"));
    // The file must outlive temp so it can be renamed; the failure path below deletes it by hand.
    temp.setAutoRemove(false);
    if (!temp.open()) {
        if (error)
            *error = temp.errorString();
        return false;
    }
    const QString tempPath = temp.fileName();
    // Closed so that libxlsxwriter opens the path by name itself.
    temp.close();
    // Write, read-back check and sync run in order and stop at the first failure, whose text is
    // left in reason.
    bool ok = writeXlsx(QFile::encodeName(tempPath), *m_sheet, &reason)
              && checkXlsxFile(tempPath, &reason)
              && FileReplace::syncFile(tempPath, &reason);
    if (ok) {
        // Replacing keeps an existing target's permissions; a new file gets owner read/write and
        // read for group and others.
        QFile::setPermissions(tempPath, target.exists()
                                            ? QFile::permissions(path)
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                  | QFile::ReadOther);
        // rename() replaces the target in one step, never leaving half a workbook.
        if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0) {
            // errno is read straight after the failed rename, before any other call can change it.
            reason = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
        }
    }
    if (!ok) {
        // Any failure removes the temporary, so no dot-file is left behind and the target is
        // untouched.
        QFile::remove(tempPath);
        if (error)
            *error = reason;
    }
    return ok;
}

void Workbook::close()
{
    // The old sheet is deleted, so any pointer taken from worksheet(1) before close no longer
    // points at a live sheet.
    m_sheet.reset(new Worksheet);
}

std::unique_ptr<Application> Application::create()
{
    if (g_creationFails.load())
        return nullptr;
    return std::unique_ptr<Application>(new Application);
}

Workbook *Application::addWorkbook()
{
    // A second call deletes the earlier workbook, and pointers to it stop being valid.
    m_workbook.reset(new Workbook);
    return m_workbook.get();
}

void Application::setCreationFailsForTesting(bool fails)
{
    g_creationFails.store(fails);
}

} // namespace Spreadsheet
