/*
 * Table model that holds calibration rows as heap-allocated InformationRow objects, which it owns
 * and deletes on clear and destruction. data, setData and text all map columns 0 to 4 onto a row's
 * five texts through field. Adding a column means changing that switch and the fixed count of 5.
 * Structural changes reset the whole model rather than signalling inserted rows.
 */
#include "acquisition/informationtableview.h"

#include <QBrush>
#include <QColor>

InformationTableView::InformationTableView(QObject *parent)
    : QAbstractTableModel(parent), rows(new QList<InformationRow *>)
{
}

InformationTableView::~InformationTableView()
{
    qDeleteAll(*rows);
    delete rows;
}

int InformationTableView::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows->size();
}

int InformationTableView::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

// Returns null for any column outside 0..4, which every caller treats as no value.
static QString *field(InformationRow *row, int column)
{
    switch (column) {
    case 0: return &row->wavelength;
    case 1: return &row->dark;
    case 2: return &row->relativeIntensity;
    case 3: return &row->opticalPower;
    case 4: return &row->coefficient;
    default: return nullptr;
    }
}

QVariant InformationTableView::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows->size())
        return QVariant();
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        if (QString *f = field(rows->at(index.row()), column))
            return *f;
        return QVariant();
    }
    // Tooltips carry longer column descriptions than the headers.
    if (role == Qt::ToolTipRole) {
        static const char *const tips[] = {"波长", "暗背景", "定标光源相对强", "定标光源光功率",
                                           "辐射定标系数"};
        if (column >= 0 && column < 5)
            return QString::fromUtf8(tips[column]);
        return QVariant();
    }
    if (role == Qt::ForegroundRole)
        return QBrush(QColor(Qt::black));
    return QVariant();
}

bool InformationTableView::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows->size())
        return false;
    QString *f = field(rows->at(index.row()), index.column());
    if (!f)
        return false;
    *f = value.toString();
    // Only EditRole is reported as changed.
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

QVariant InformationTableView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[] = {"波长", "暗背景", "光强度", "光功率", "系数"};
    if (section >= 0 && section < 5)
        return QString::fromUtf8(headers[section]);
    return QVariant();
}

Qt::ItemFlags InformationTableView::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    // Cells are selectable but not editable, so views open no editors; setData still works when
    // called directly.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void InformationTableView::appendRow(InformationRow *row)
{
    // Each call does a full reset per row; ensureRowCount adds many rows under one reset.
    beginResetModel();
    rows->append(row);
    endResetModel();
}

void InformationTableView::ensureRowCount(int n)
{
    // Does nothing when the table already has n or more rows, and never removes rows.
    if (n <= rows->size())
        return;
    beginResetModel();
    while (rows->size() < n)
        rows->append(new InformationRow);
    endResetModel();
}

void InformationTableView::clear()
{
    beginResetModel();
    qDeleteAll(*rows);
    rows->clear();
    endResetModel();
}

QString InformationTableView::text(int row, int column) const
{
    if (row < 0 || row >= rows->size())
        return QString();
    QString *f = field(rows->at(row), column);
    return f ? *f : QString();
}
