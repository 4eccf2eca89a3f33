#ifndef GRAPHLISTFORM_H
#define GRAPHLISTFORM_H

#include <QDialog>
#include <QStringList>

namespace Ui {
class GraphListForm;
}

// One-column pick list of curve names; answers selectedGraph with the chosen one.
class GraphListForm : public QDialog
{
    Q_OBJECT

public:
    explicit GraphListForm(QStringList names, QWidget *parent = nullptr);
    ~GraphListForm() override;

signals:
    void selectedGraph(QString name);

private slots:
    void on_toolButtonGraphSelectedOK_clicked();
    void on_toolButtonGraphSelectedCancel_clicked();

private:
    Ui::GraphListForm *ui;
};

#endif // GRAPHLISTFORM_H
