#ifndef INFORMATIONTABLEVIEW_H
#define INFORMATIONTABLEVIEW_H

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One row of a calibration table, kept as the texts shown.
struct InformationRow
{
    QString wavelength;
    QString dark;
    QString relativeIntensity; // S0 counts
    QString opticalPower;      // lamp power
    QString coefficient;
};

// Five-column table model of a radiometric calibration (display texts only).
class InformationTableView : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit InformationTableView(QObject *parent = nullptr);
    ~InformationTableView() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Takes ownership of row.
    void appendRow(InformationRow *row);
    // Appends empty rows up to n in one reset (long tables fill much faster).
    void ensureRowCount(int n);
    // Removes every row.
    void clear();
    QString text(int row, int column) const;

private:
    QList<InformationRow *> *rows;
};

#endif // INFORMATIONTABLEVIEW_H
