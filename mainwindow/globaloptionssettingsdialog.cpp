/*
 * Builds a settings dialog with a left column of five checkable tool buttons, each selecting one
 * page of a stacked widget. Each finished edit on those pages becomes a signal that carries the
 * widget's current value. The buttons share one exclusive QButtonGroup with ids 0 to 4, and the
 * clicked slots select stack indices 0 to 4 in the same order. The idClicked handler,
 * mousePressEvent and showEvent keep the pressed look (setDown) in step with the button that
 * should be highlighted. The auto-save check box is refused while the folder field is blank.
 */
#include "mainwindow/globaloptionssettingsdialog.h"
#include "ui_globaloptionssettingsdialog.h"

#include "common/uiseam.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>

GlobalOptionsSettingsDialog::GlobalOptionsSettingsDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::GlobalOptionsSettingsDialog), pageButtonGroup(new QButtonGroup(this))
{
    // This must come first, because every ui-> member used below is created here.
    ui->setupUi(this);

    setStyleSheet(QStringLiteral("QDialog {background-color:rgb(235, 243, 252);}"));
    ui->frameItems->setStyleSheet(QStringLiteral(
        "QFrame#frameItems { border:1px solid rgb(132, 146, 166);background-color:white;margin:0px;padding:0px;}"));
    ui->frameDocs->setStyleSheet(QStringLiteral(
        "QFrame#frameDocs { border:1px solid rgb(132, 146, 166);background-color:white;margin:0px;padding:0px;}"));
    ui->frameFunc->setStyleSheet(QStringLiteral(
        "QFrame#frameFunc { border:0px solid rgb(132, 146, 166);background-color:rgb(235, 243, 252);"
        "margin:0px;padding:0px;}"));
    ui->frameItems->setMaximumWidth(140);

    // The array order fixes the group ids: Save 0, Export 1, SaveSpectraPeriodically 2, Measure 3,
    // System 4. These are the same numbers the clicked slots pass to the stacked widget.
    QToolButton *const buttons[] = {ui->toolButtonGlobalSave, ui->toolButtonGlobalExport,
                                    ui->toolButtonSaveSpectraPeriodically, ui->toolButtonGlobalMeasure,
                                    ui->toolButtonGlobalSystem};
    // The bound 5 has to match the length of the array above.
    for (int id = 0; id < 5; ++id) {
        buttons[id]->setCheckable(true);
        buttons[id]->setAutoExclusive(true);
        pageButtonGroup->addButton(buttons[id], id);
    }
    pageButtonGroup->setExclusive(true);
    ui->toolButtonGlobalSave->setChecked(true);
    // setDown controls the pressed look, which is separate from the checked state. After each
    // click only the clicked id stays down; for example, clicking Measure (id 3) raises the other
    // four buttons.
    connect(pageButtonGroup, &QButtonGroup::idClicked, this, [this](int clicked) {
        for (QAbstractButton *b : pageButtonGroup->buttons())
            b->setDown(pageButtonGroup->id(b) == clicked);
    });

    ui->groupBoxSaveOption->setAlignment(Qt::AlignLeft);
    ui->groupBoxAutoNameOptions->setAlignment(Qt::AlignLeft);
    ui->groupBoxAutoNameOptions->setCheckable(true);
    ui->groupBoxAutoNameOptions->setChecked(false);
    // The hidden buttons stay in the group and keep ids 0 and 4.
    ui->toolButtonGlobalSave->hide();
    ui->toolButtonGlobalSystem->hide();
    ui->stackedWidget->setCurrentIndex(1);

    // Centres the dialog using the first screen's geometry size. On a 1920x1080 screen it moves to
    // (568, 367), with the half pixel dropped by integer division.
    resize(784, 345);
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect g = screens.first()->geometry();
        move((g.width() - width()) / 2, (g.height() - height()) / 2);
    }
}

// Only ui needs deleting here; pageButtonGroup is a child of the dialog and goes with it.
GlobalOptionsSettingsDialog::~GlobalOptionsSettingsDialog()
{
    delete ui;
}

void GlobalOptionsSettingsDialog::setSavePath(QString path)
{
    ui->lineEditSaveSpectraPeriodicallySavePath->setText(path);
}

// A press on the dialog itself re-syncs the pressed look to the checked button, undoing a setDown
// left by the idClicked handler.
void GlobalOptionsSettingsDialog::mousePressEvent(QMouseEvent *event)
{
    for (QAbstractButton *b : pageButtonGroup->buttons())
        b->setDown(b == pageButtonGroup->checkedButton());
    QWidget::mousePressEvent(event);
}

void GlobalOptionsSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every opening starts on the export page; its button is also made the checked
    // one so a later click on the dialog keeps it highlighted.
    ui->toolButtonGlobalExport->setChecked(true);
    for (QAbstractButton *b : pageButtonGroup->buttons())
        b->setDown(b == ui->toolButtonGlobalExport);
    ui->stackedWidget->setCurrentIndex(1);
}

void GlobalOptionsSettingsDialog::on_toolButtonGlobalSave_clicked()
{
    ui->stackedWidget->setCurrentIndex(0);
}

void GlobalOptionsSettingsDialog::on_toolButtonGlobalExport_clicked()
{
    ui->stackedWidget->setCurrentIndex(1);
}

void GlobalOptionsSettingsDialog::on_toolButtonSaveSpectraPeriodically_clicked()
{
    ui->stackedWidget->setCurrentIndex(2);
}

void GlobalOptionsSettingsDialog::on_toolButtonClose_clicked()
{
    accept();
}

void GlobalOptionsSettingsDialog::on_toolButtonGlobalMeasure_clicked()
{
    ui->stackedWidget->setCurrentIndex(3);
}

// editingFinished fires on Enter or on focus loss, even when the value did not change.
// MainWindow's receivers ignore a value equal to the one they hold.
void GlobalOptionsSettingsDialog::on_spinBoxCycleTime_editingFinished()
{
    emit cycleSpanceTimeChanged(ui->spinBoxCycleTime->value());
}

void GlobalOptionsSettingsDialog::on_spinBoxTargetCycleTime_editingFinished()
{
    emit cycleStopTimeChanged(ui->spinBoxTargetCycleTime->value());
}

void GlobalOptionsSettingsDialog::on_spinBoxExportWavelengthDecimals_editingFinished()
{
    emit wavelengthNumberPrecisionChanged(ui->spinBoxExportWavelengthDecimals->value());
}

void GlobalOptionsSettingsDialog::on_spinBoxExportMeasurementDecimals_editingFinished()
{
    emit spectrumNumberPrecisionChanged(ui->spinBoxExportMeasurementDecimals->value());
}

void GlobalOptionsSettingsDialog::on_checkBoxSaveSpectraPeriodicallyAutoSave_clicked(bool checked)
{
    const QString folder = ui->lineEditSaveSpectraPeriodicallySavePath->text();
    // Auto-save into an empty folder would write beside the program or into the
    // file-system root: ask for a folder first.
    if (checked && folder.trimmed().isEmpty()) {
        // Unticking the box again means the refused click leaves no auto-save state behind.
        ui->checkBoxSaveSpectraPeriodicallyAutoSave->setChecked(false);
        UiSeam::messageBox(UiSeam::BoxKind::Warning, this, QStringLiteral("警告"),
                           QStringLiteral("请先选择保存文件夹"), QMessageBox::Yes, QMessageBox::Yes);
        return;
    }
    // This is also reached when the box is unticked, so a false here still carries the current
    // period and the untrimmed folder text.
    emit autoSaveSpectraPeriodicallyChanged(checked, ui->spinBoxSaveSpectraPeriodicallyAutoSavePeriod->value(),
                                            folder);
}

void GlobalOptionsSettingsDialog::on_toolButtonGlobalSystem_clicked()
{
    ui->stackedWidget->setCurrentIndex(4);
}

void GlobalOptionsSettingsDialog::on_checkBoxSystemSleep_clicked(bool)
{
}

void GlobalOptionsSettingsDialog::on_toolButtonSaveSpectraPeriodicallyBrowsePath_clicked()
{
    // Browsing starts at the folder already typed. An empty result leaves the field as it was.
    const QString dir = UiSeam::getExistingDirectory(this, QStringLiteral("选择文件夹"),
                                                     ui->lineEditSaveSpectraPeriodicallySavePath->text(),
                                                     QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        ui->lineEditSaveSpectraPeriodicallySavePath->setText(dir);
}
