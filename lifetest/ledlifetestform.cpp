/*
 * Builds the LED life-test page's widgets and timers, and turns each incoming spectrum into
 * figures for every watched window. The sampling timer drives onSampleTick. The hold timer stops
 * itself at its first timeout, so it marks a span only by being active. The single-shot restore
 * timer retries giving the main window back after a stop. Voltage and current readings and
 * spectrum updates arrive through slots that only store the latest values, which the next sample
 * then records.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "common/xcustomplot.h"
#include "lifetest/lifetestjournal.h"
#include "mainwindow/mainwindow.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

QToolButton *smallButton(const QString &text, Qt::ToolButtonStyle style)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolButtonStyle(style);
    return button;
}

// Puts a small button at the right end inside a line edit.
void embedButton(QLineEdit *edit, QToolButton *button)
{
    // The layout belongs to the line edit. The stretch pushes the button to the right end, and the
    // zero margins keep it inside the edit's frame. The button's height is taken from the edit's
    // height at this moment, less 5 pixels, so it fits within the border.
    auto *layout = new QHBoxLayout(edit);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(button);
    button->setFixedHeight(edit->height() - 5);
}

} // namespace

LEDLifeTestForm::LEDLifeTestForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                 QWidget *parent)
    : QWidget(parent),
      ui(new Ui::LEDLifeTestForm),
      mainWindow(mainWindow),
      serialNumber(serialNumber),
      m_appName(appName)
{
    ui->setupUi(this);
    loadStyleSheets();
    setupPlot();
    setupWatchedPointTable();

    // Started with refreshInterval by the start button, and stopped on pause and stop; each
    // timeout records one sample.
    samplingTimer = new QTimer(this);
    connect(samplingTimer, &QTimer::timeout, this, &LEDLifeTestForm::onSampleTick);
    // Because it stops at its first timeout, it stays active for exactly one interval after each
    // start. onSampleTick leaves the time window where it is for as long as it is active.
    holdTimer = new QTimer(this);
    holdTimer->setTimerType(Qt::PreciseTimer);
    connect(holdTimer, &QTimer::timeout, holdTimer, &QTimer::stop);
    // restoreMainWindow restarts it for each poll while the main window is still measuring.
    restoreTimer = new QTimer(this);
    restoreTimer->setSingleShot(true);
    connect(restoreTimer, &QTimer::timeout, this, &LEDLifeTestForm::restoreMainWindow);
    // Created closed; openJournal opens a file only when a test starts.
    journal.reset(new LifeTestJournal);

    adjustWidgets();
    // The filter hands every event on unchanged.
    ui->lineEditAddWatchedPoint->installEventFilter(this);
    // The main window deletes its pages after its own destructor has run: the
    // page must not reach back into it then.
    if (mainWindow)
        connect(mainWindow, &QObject::destroyed, this, [this] { this->mainWindow = nullptr; });
}

LEDLifeTestForm::~LEDLifeTestForm()
{
    // Going mid-test, or before the main window was given back, the page still
    // undoes its hold on the measure buttons and on the SMU.
    if (mainWindow && (testStarted || restorePending()))
        mainWindow->setMeasureButtonsEnabled(true);
    // Runs after the buttons are given back. It does nothing when no panel is claimed, or when the
    // claimed panel is gone.
    releaseSMU();
    delete ui;
}

void LEDLifeTestForm::adjustWidgets()
{
    // The three buttons get the mini style sheet. When the sheet cannot be read, they keep the
    // default look, and the two confirm buttons get no icon.
    QToolButton *setpointOk = smallButton(QStringLiteral("确定"), Qt::ToolButtonIconOnly);
    QToolButton *intervalOk = smallButton(QStringLiteral("确定"), Qt::ToolButtonIconOnly);
    QToolButton *addButton = smallButton(QStringLiteral("添加"), Qt::ToolButtonTextOnly);
    setpointOk->setObjectName(QStringLiteral("toolButtonSMUValueOK"));
    intervalOk->setObjectName(QStringLiteral("toolButtonSetFrequencyOK"));
    addButton->setObjectName(QStringLiteral("toolButtonAddWatchedPoint"));
    QFile sheet(QStringLiteral(":/stylesheet/toolbutton_mini.qss"));
    if (sheet.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(sheet.readAll());
        for (QToolButton *b : {setpointOk, intervalOk, addButton})
            b->setStyleSheet(text);
        setIconProperty(setpointOk, QStringLiteral(":/images/ensure.svg"));
        setIconProperty(intervalOk, QStringLiteral(":/images/ensure.svg"));
    } else {
        qDebug() << "QToolButton样式表错误...";
    }
    embedButton(ui->lineEditSMUValue, setpointOk);
    embedButton(ui->lineEditSetFrequency, intervalOk);
    embedButton(ui->lineEditAddWatchedPoint, addButton);
    connect(setpointOk, &QToolButton::clicked, this, &LEDLifeTestForm::applySMUSetpoint);
    connect(intervalOk, &QToolButton::clicked, this, &LEDLifeTestForm::applyRefreshInterval);

    ui->lineEditSMUValue->setPlaceholderText(QStringLiteral("请输入电压值"));
    // The mode combo, setpoint field and unit combos start hidden. A change of mode text shows one
    // unit combo and hides the other.
    ui->comboBoxSMUMode->hide();
    ui->lineEditSMUValue->hide();
    ui->comboBoxOutputVoltageUnit->hide();
    ui->comboBoxOutputCurrentUnit->hide();

    ui->frameLEDLifeTestFunc->setMaximumHeight(50);
    ui->tableWidgetWatchedPoint->setMinimumWidth(140);
    ui->tableWidgetWatchedPoint->setMaximumWidth(140);
    ui->lineEditAddWatchedPoint->setMinimumWidth(250);
    ui->lineEditSetFrequency->setMinimumWidth(200);
    ui->lineEditEnergizeArea->setMaximumWidth(30);
    ui->lineEditWavelengthStart->setMaximumWidth(100);
    ui->lineEditWavelengthEnd->setMaximumWidth(100);

    ui->lineEditAddWatchedPoint->hide();
    ui->labelUpdateFre->hide();
    ui->labelUpdateFreUnit->hide();
    ui->toolButtonExport->hide();
}

void LEDLifeTestForm::setIconProperty(QToolButton *button, const QString &icon)
{
    // Re-polishing makes the style sheet re-evaluate rules that depend on the new icon property;
    // setting the property alone leaves the drawn button unchanged.
    button->setProperty("icon", QIcon(icon));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void LEDLifeTestForm::setWavelengths(QVector<double> wavelengths)
{
    // Stored even when empty; an empty list keeps the old placeholder. Example: a first value of
    // 380 and a last of 780 give the range [380~780].
    this->wavelengths = wavelengths;
    if (wavelengths.isEmpty())
        return;
    ui->lineEditAddWatchedPoint->setPlaceholderText(
        QStringLiteral("监测点[%1~%2]").arg(wavelengths.first()).arg(wavelengths.last()));
}

void LEDLifeTestForm::setSMUControlHidden(bool hidden)
{
    ui->frameSMUCtrl->setVisible(!hidden);
}

bool LEDLifeTestForm::isSMUControlHidden() const
{
    return ui->frameSMUCtrl->isHidden();
}

bool LEDLifeTestForm::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void LEDLifeTestForm::onRetVoltageAndCurrent(double volt, double curr)
{
    qDebug("寿命测试--->vol:%0.2f, currencies:%0.2f", volt, curr);
    // Kept until the next reading. recordSample copies them into every sample, and
    // requestMeasurement sets both to NaN when no reading arrives.
    latestVoltage = volt;
    latestCurrent = curr;
}

void LEDLifeTestForm::onUpdateData(SpectrumCommon::device_info info)
{
    // Counts every spectrum, even when there are no watched points; updateCount reads it.
    ++updates;
    bool ok = false;
    // A non-numeric area falls back to 0 and is passed to the luminance and radiance figures as 0.
    double area = ui->lineEditEnergizeArea->text().toDouble(&ok);
    if (!ok)
        area = 0.0;
    // Every window is recomputed from the same spectrum, so the next recordSample stores figures
    // that all belong to it.
    for (auto it = watchedPoints.begin(); it != watchedPoints.end(); ++it) {
        it->luminance = computeLuminance(it->startIndex, it->endIndex, area, wavelengths,
                                         info.power, info.luminous_efficiency);
        it->radiance = computeRadiance(it->startIndex, it->endIndex, area, wavelengths, info.power);
        it->eqe = computeEQEFigure(it->startIndex, it->endIndex, wavelengths, info.power);
    }
    // Emitted only after the figures are updated, and carries the spectrum's own measure mode.
    emit dataProcessed(m_appName, info.measure_mode);
}

void LEDLifeTestForm::on_checkBoxYAutoScale_clicked(bool checked)
{
    // Only stored here: onSampleTick reads the check box itself.
    yAutoScale = checked;
}

// The record file is written through the stop button.
void LEDLifeTestForm::on_toolButtonExport_clicked()
{
}
