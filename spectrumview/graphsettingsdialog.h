#ifndef GRAPHSETTINGSDIALOG_H
#define GRAPHSETTINGSDIALOG_H

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QMetaType>
#include <QString>

class QPushButton;

namespace Ui {
class GraphSettingsDialog;
}

// One curve of the curve settings dialog.
struct CurveInfo
{
    QString name;
    QString objectName;
    QString reserved; // always empty
    bool visible = false;
    QColor color;
    int width = 1;
};

Q_DECLARE_METATYPE(CurveInfo)

// Lists curves with their colour, visibility and width; every edit is only
// emitted, named by the curve's object name, and the owner applies it.
class GraphSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GraphSettingsDialog(QWidget *parent = nullptr);
    ~GraphSettingsDialog() override;

    // A row without remove button whose widgets report through functors.
    void addCurve(CurveInfo info);
    // One row per entry, in key order, reporting through the public slots.
    void setCurves(QMap<QString, CurveInfo> curves);

    // The colour button's sheet; it colours the button whatever its object name holds.
    static QString colorStyleSheet(const QString &objectName, const QColor &color);

signals:
    void colorChanged(QString name, QColor color);
    void visibleChanged(QString name, bool visible);
    void widthChanged(QString name, int width);
    void removeChanged(QString name);

public slots:
    void colorClicked();
    void visibleClicked(bool visible);
    void widthClicked(int width);
    void removeClicked();

private slots:
    void on_toolButtonCloseAllGraph_clicked();

private:
    // Appends a row with columns 0..3 and returns its index.
    int appendRow(const CurveInfo &info, const QString &label);
    void chooseColor(QPushButton *button, const QColor &initial);

    Ui::GraphSettingsDialog *ui;
};

#endif // GRAPHSETTINGSDIALOG_H
