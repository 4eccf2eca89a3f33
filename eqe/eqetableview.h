#ifndef EQETABLEVIEW_H
#define EQETABLEVIEW_H

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

// One line of the EQE results: nine texts, formatted by the page.
struct EQEResultRow
{
    QString voltage;
    QString current;
    QString currentDensity;
    QString luminance;
    QString radiantExitance;
    QString eqe;
    QString chromaticityX;
    QString chromaticityY;
    QString centreWavelength;
};

// Results model of the EQE page. Holds texts only; owns its rows. A tenth header
// ("Peak(nm)", section 9) has no column: the automatic results file uses it.
class EQETableView : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EQETableView(QObject *parent = nullptr);
    ~EQETableView() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // Takes ownership of row.
    void appendRow(EQEResultRow *row);
    // Drops every row; the header overrides stay.
    void clearRows();

private:
    QList<EQEResultRow *> rows;
    QStringList headerTexts;
};

#endif // EQETABLEVIEW_H
