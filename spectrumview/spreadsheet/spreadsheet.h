#ifndef SPREADSHEET_H
#define SPREADSHEET_H

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <utility>

// A small spreadsheet application over libxlsxwriter: make the application,
// add a workbook, take its first worksheet, set cells by address, save under a
// path, close, release. Cells are collected in memory; nothing reaches the disk
// before saveAs. Each export owns its own objects: nothing here is shared
// between threads.
namespace Spreadsheet {

class Worksheet
{
public:
    // "A1", "G3651": zero-based row and column; false when the text is no address.
    static bool parseAddress(const QString &address, int *row, int *column);

    // A double becomes a number cell (unrounded), a QString a text cell; a double
    // that is not finite leaves the cell empty. False for an address that does not
    // parse or a value of another type.
    bool setValue(const QString &address, const QVariant &value);

    struct Cell
    {
        bool isText = false;
        double number = 0.0;
        QString text;
    };
    // Ordered by row, then column: the order the file is written in.
    const std::map<std::pair<int, int>, Cell> &cells() const { return m_cells; }

private:
    std::map<std::pair<int, int>, Cell> m_cells;
};

class Workbook
{
public:
    // 1 is the first worksheet; null for any other index.
    Worksheet *worksheet(int index);
    // Writes the workbook to a temporary file in the target's folder and renames
    // it over the target; true only when all of that succeeded. error gets the
    // reason otherwise.
    bool saveAs(const QString &path, QString *error = nullptr);
    void close();

private:
    std::unique_ptr<Worksheet> m_sheet{new Worksheet};
};

class Application
{
public:
    // Null when the application cannot be made.
    static std::unique_ptr<Application> create();
    // The new workbook; the application keeps it until release.
    Workbook *addWorkbook();

    // Tests make creation fail with this.
    static void setCreationFailsForTesting(bool fails);

private:
    Application() = default;
    std::unique_ptr<Workbook> m_workbook;
};

} // namespace Spreadsheet

#endif // SPREADSHEET_H
