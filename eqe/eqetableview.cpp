/*
 * Serves the EQE results as a flat, read-only table of nine text columns. member() maps each
 * column to one field of an EQEResultRow, and both data() and setData() go through it. The model
 * owns its rows and deletes them in clearRows() and the destructor. appendRow() and clearRows()
 * reset the whole model, so attached views re-read everything. Header texts set through
 * setHeaderData() are kept in headerTexts and take precedence over the built-in defaults.
 */
#include "eqe/eqetableview.h"

#include <QBrush>
#include <QColor>

namespace {
const int kColumns = 9;

// headerData() admits sections 0 to 9, one more than columnCount(), so every case here is
// reachable; the QChar is substituted for %1 in the unit texts.
QString defaultHeader(int section)
{
    const QChar squared(0x00B2);
    switch (section) {
    case 0: return QStringLiteral("Volt(V)");
    case 1: return QStringLiteral("Curr(mA)");
    case 2: return QStringLiteral("J(mA/cm%1)").arg(squared);
    case 3: return QStringLiteral("L(cd/m%1)").arg(squared);
    case 4: return QStringLiteral("I(W/m%1)").arg(squared);
    case 5: return QStringLiteral("EQE(%)");
    case 6: return QStringLiteral("x");
    case 7: return QStringLiteral("y");
    case 8: return QStringLiteral("CWL(nm)");
    case 9: return QStringLiteral("Peak(nm)");
    default: return QString();
    }
}

// Precondition: column is 0 to 8. tips has no entry beyond that and nothing here checks, so data()
// filters the column first.
QString toolTip(int column)
{
    static const char *const tips[kColumns] = {"电压",   "电流",         "电流密度",
                                               "亮度",   "辐照度",       "外部量子产率",
                                               "色品坐标x", "色品坐标y", "中心波长"};
    return QString::fromUtf8(tips[column]);
}

// Returns null for columns outside 0 to 8; setData() tests for that, while data() relies on its
// own range check.
QString *member(EQEResultRow *row, int column)
{
    switch (column) {
    case 0: return &row->voltage;
    case 1: return &row->current;
    case 2: return &row->currentDensity;
    case 3: return &row->luminance;
    case 4: return &row->radiantExitance;
    case 5: return &row->eqe;
    case 6: return &row->chromaticityX;
    case 7: return &row->chromaticityY;
    case 8: return &row->centreWavelength;
    default: return nullptr;
    }
}
} // namespace

EQETableView::EQETableView(QObject *parent) : QAbstractTableModel(parent) {}

EQETableView::~EQETableView()
{
    qDeleteAll(rows);
}

int EQETableView::rowCount(const QModelIndex &parent) const
{
    // Flat table: only the invisible root has children, so any valid parent reports no rows, and
    // likewise no columns below.
    return parent.isValid() ? 0 : rows.size();
}

int EQETableView::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant EQETableView::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const int column = index.column();
    if (column < 0 || column >= kColumns)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // member() cannot return null here because the column was checked against kColumns above.
        return *member(rows.at(index.row()), column);
    case Qt::ToolTipRole:
        return toolTip(column);
    case Qt::ForegroundRole:
        return QBrush(QColor(Qt::black));
    default:
        return QVariant();
    }
}

QVariant EQETableView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // A non-empty override wins; an empty entry, including the padding setHeaderData() adds, falls
    // back to the default text.
    if (section >= 0 && section < headerTexts.size() && !headerTexts.at(section).isEmpty())
        return headerTexts.at(section);
    if (section < 0 || section > 9)
        return QVariant();
    return defaultHeader(section);
}

Qt::ItemFlags EQETableView::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    // No Qt::ItemIsEditable, so views never open editors; text changes only through setData()
    // calls in code.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool EQETableView::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return false;
    // Only the edit role writes the row; other roles go to the base class unchanged.
    if (role != Qt::EditRole)
        return QAbstractTableModel::setData(index, value, role);
    QString *target = member(rows.at(index.row()), index.column());
    if (target) {
        *target = value.toString();
        // Signals just this one cell, so views repaint it without a reset.
        emit dataChanged(index, index, {Qt::EditRole});
    }
    // Callers never read the answer; the base class's is kept.
    return QAbstractTableModel::setData(index, value, role);
}

bool EQETableView::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                 int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= columnCount())
        return false;
    // Pads with empty strings so that section is a valid index; e.g. setting section 4 first
    // leaves 0 to 3 empty, which headerData() treats as no override.
    while (headerTexts.size() < columnCount())
        headerTexts.append(QString());
    headerTexts[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void EQETableView::appendRow(EQEResultRow *row)
{
    // A full reset rather than an insert: views re-read every row and their selection models
    // clear.
    beginResetModel();
    rows.append(row);
    endResetModel();
}

void EQETableView::clearRows()
{
    beginResetModel();
    // Rows are freed inside the reset bracket and the list is emptied before endResetModel(), so
    // no view reads the freed pointers.
    qDeleteAll(rows);
    rows.clear();
    endResetModel();
}
