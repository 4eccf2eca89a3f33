// The main window's side of the experiments: loading at start, creating,
// switching and the key writers, all through the experiment store.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/experimentstore.h"
#include "mainwindow/newexperimentdialog.h"
#include "mainwindow/openexperimentdialog.h"

#include <QLabel>
#include <QLineEdit>

namespace {
// Every method in this file builds a short-lived store through this helper, so each message the
// store logs reaches the window log under the system tag. The lambda keeps the raw window pointer,
// so the store must not outlive the window. Each store here is a local that dies when its method
// returns.
ExperimentStore makeStore(MainWindow *window)
{
    ExperimentStore store;
    store.setLogHandler([window](const QString &line) {
        window->appendLog(QStringLiteral("系统"), line);
    });
    return store;
}
} // namespace

// The settings are read into a local first, so experiment is replaced only when loadCurrent
// succeeds. On failure the old settings stay, false is returned, and failure is passed to the
// store unchanged.
bool MainWindow::loadExperimentConfig(QString *failure)
{
    ExperimentStore store = makeStore(this);
    ExperimentSettings s;
    if (!store.loadCurrent(&s, failure))
        return false;
    experiment = s;
    return true;
}

void MainWindow::createExperiment(QString name, QString folder)
{
    // The seed starts as a copy of the current experiment. When a device is active, its
    // integration, averaging and smoothing times override those three fields. With no active
    // device, the new experiment inherits the current values unchanged.
    ExperimentSettings seed = experiment;
    if (device_entry *active = activatedDeviceEntry()) {
        seed.integrationTime = active->info.integration_time;
        seed.averaging = active->info.averaging_time;
        seed.smoothing = active->info.smoothing_time;
    }

    ExperimentStore store = makeStore(this);
    QString shownName, shownPath;
    // The header shows the name and path that the store returns, not the raw dialog inputs.
    // Nothing changes in the header if creation fails.
    if (store.createExperiment(name, folder, seed, &shownName, &shownPath))
        showExperiment(shownName, shownPath);
}

void MainWindow::openExperiment(QString name)
{
    ExperimentStore store = makeStore(this);
    QString shownName, shownPath;
    if (store.openExperiment(name, &shownName, &shownPath))
        showExperiment(shownName, shownPath);
}

void MainWindow::writeExperimentKey(QString key, QString value)
{
    ExperimentStore store = makeStore(this);
    // The target experiment is whatever name and path the header fields show right now. So
    // showExperiment, or anything else that fills those fields, decides where this key lands.
    store.writeKey(experimentNameEdit->text(), experimentPathLabel->text(), key, value);
}

void MainWindow::showExperiment(QString name, QString path)
{
    experimentNameEdit->setText(name);
    experimentPathLabel->setText(path);
}

void MainWindow::onSaveWavelengthRangeChanged(double min, double max)
{
    ExperimentStore store = makeStore(this);
    // Like the key writer, this writes to the experiment shown in the header fields.
    store.writeWavelengthRange(experimentNameEdit->text(), experimentPathLabel->text(), min, max);
}

void MainWindow::onSaveMeasureModeRangeChanged(double min_scope_range, double max_scope_range,
                                               double min_scope_dark_range,
                                               double max_scope_dark_range,
                                               double min_absorbance_range,
                                               double max_absorbance_range,
                                               double min_transmission_range,
                                               double max_transmission_range,
                                               double min_reflection_range,
                                               double max_reflection_range,
                                               double min_power_range, double max_power_range)
{
    // Brace initialisation is positional, so this order must match the member order of
    // DisplayRanges. The order is scope, scope dark, absorbance, transmission, reflection, power,
    // each as min then max.
    const ExperimentStore::DisplayRanges ranges{
        min_scope_range,        max_scope_range,        min_scope_dark_range,
        max_scope_dark_range,   min_absorbance_range,   max_absorbance_range,
        min_transmission_range, max_transmission_range, min_reflection_range,
        max_reflection_range,   min_power_range,        max_power_range};
    ExperimentStore store = makeStore(this);
    store.writeMeasureModeRange(experimentNameEdit->text(), experimentPathLabel->text(), ranges);
}

void MainWindow::showNewExperimentDialog()
{
    // The dialog receives the experiment path currently shown in the header.
    auto *dialog = new NewExperimentDialog(experimentPathLabel->text(), this);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("新建实验"));
    // A drawer means nothing on X11: a plain modal dialog window.
    dialog->setWindowFlags(Qt::Dialog);
    // WA_DeleteOnClose deletes the dialog when it closes. Passing the dialog as the connection's
    // context object below drops the lambda connection at that moment too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The lambda only forwards to createExperiment, so the seeding and store logic stay in one
    // place.
    connect(dialog, &NewExperimentDialog::newExperiment, dialog,
            [this](QString name, QString folder) { createExperiment(name, folder); });
}

void MainWindow::showOpenExperimentDialog()
{
    auto *dialog = new OpenExperimentDialog(this);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("打开实验"));
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // Like the new-experiment dialog, the connection lives only as long as this self-deleting
    // dialog.
    connect(dialog, &OpenExperimentDialog::experimentProjectChanged, dialog,
            [this](QString name) { openExperiment(name); });
}
