/*
 * Panel for one spectrometer: serial number, wavelength range, integration time, averaging,
 * smoothing, dark and reference states and measured count, in a tab whose title tells unused, in
 * use or offline. Clicking a value label opens a modal popup; confirming writes the label and the
 * stored value and emits the change signal with the serial number. A settings window owned by the
 * panel and found by object name edits the same values both ways: its edits are re-emitted as the
 * panel's signals, and the panel's own change signals push popup values back into it, guarded by
 * m_fromSettingsWindow. Activation requests leave through reqTurnOnOff and take effect only when
 * onRetTurnOnOff answers for this serial number.
 */
#include "acquisition/spectrumdevicepanelform.h"
#include "ui_spectrumdevicepanelform.h"

#include "acquisition/spectrometersettingsform.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include <cmath>

namespace {

const char *const kTabUnused = "测量设备-未使用";
const char *const kTabInUse = "测量设备-使用中";
const char *const kTabOffline = "测量设备-已离线";
// Object name that marks the settings window; findSettingsWindow looks it up by this name.
const char *const kSettingsWindowName = "SpectrometerSettings";
// Height cap while expanded; collapsing cuts the tab widget down to its bar height.
const int kExpandedMaximumHeight = 100000;

void repolish(QWidget *w)
{
    // Style sheet rules on dynamic properties take effect only after a re-polish, so this follows
    // each change of a "state" property.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// A label's text as a number; anything else reads as 0.
double labelNumber(const QLabel *label)
{
    // E.g. "12.5" gives 12.5, while an empty label or "abc" gives 0.
    bool ok = false;
    const double value = label->text().toDouble(&ok);
    return ok ? value : 0.0;
}

int tabBarHeight(const QTabWidget *tabs)
{
    // Larger of the bar's current height and its size hint, so a bar not yet laid out still yields
    // a usable height.
    return qMax(tabs->tabBar()->height(), tabs->tabBar()->sizeHint().height());
}

// A small parentless modal popup under the clicked label, deleted when closed.
QDialog *makePopup(QWidget *anchor, const QString &title)
{
    // Nothing owns the dialog: WA_DeleteOnClose frees it when closed, and each opener closes it
    // when the panel is destroyed.
    auto *dialog = new QDialog(nullptr, Qt::Dialog);
    dialog->setObjectName(QStringLiteral("panelPopup"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QHBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Placed 30 px below the label's top-left corner, in screen coordinates.
    dialog->move(anchor->mapToGlobal(QPoint(0, 0)) + QPoint(0, 30));
    dialog->resize(200, 30);
    return dialog;
}

QPushButton *addConfirmButton(QDialog *dialog)
{
    auto *button = new QPushButton(QStringLiteral("确定"), dialog);
    button->setObjectName(QStringLiteral("pushButtonPopupConfirm"));
    // As the default button it is triggered by Enter inside the dialog.
    button->setDefault(true);
    dialog->layout()->addWidget(button);
    return button;
}

} // namespace

SpectrumDevicePanelForm::SpectrumDevicePanelForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SpectrumDeviceForm)
{
    ui->setupUi(this);
    ui->tabWidgetDevicePannel->setAttribute(Qt::WA_StyledBackground);
    // The tab starts as unused; updateTabText keeps the title in step afterwards.
    ui->tabWidgetDevicePannel->setTabText(0, QString::fromUtf8(kTabUnused));

    for (QLabel *label : {ui->labelIntegrationTimeValue, ui->labelAveragingTimeValue,
                          ui->labelSmoothingTimeValue}) {
        label->setCursor(Qt::PointingHandCursor);
        // eventFilter turns left clicks on these three labels into value popups.
        label->installEventFilter(this);
    }

    // The switch starts as "not activated", so a click asks to switch on.
    ui->toolButtonSwitch->setProperty("state", true);

    // Collapse button in the tab bar's corner.
    const int barHeight = tabBarHeight(ui->tabWidgetDevicePannel);
    auto *corner = new QFrame(ui->tabWidgetDevicePannel);
    corner->setObjectName(QStringLiteral("rightButtonGroupFrame"));
    // Capped at the bar height so the corner widget cannot make the tab bar taller.
    corner->setMaximumHeight(barHeight);
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(0);
    cornerLayout->addStretch();
    m_hideButton = new QToolButton(corner);
    m_hideButton->setObjectName(QStringLiteral("hideDevicePanelBtn"));
    m_hideButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_hideButton->setFixedHeight(barHeight);
    // "state" true means expanded; toggleTabWidgetCollapse flips it.
    m_hideButton->setProperty("state", true);
    cornerLayout->addWidget(m_hideButton);
    ui->tabWidgetDevicePannel->setCornerWidget(corner, Qt::TopRightCorner);
    connect(m_hideButton, &QToolButton::clicked, this, &SpectrumDevicePanelForm::toggleTabWidgetCollapse);

    ui->tabWidgetDevicePannel->setMaximumHeight(kExpandedMaximumHeight);
    ui->tabWidgetDevicePannel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    // Keep an open settings window in step with values confirmed in the popups.
    connect(this, &SpectrumDevicePanelForm::integrationTimeChanged, this,
            &SpectrumDevicePanelForm::onIntegrationTimeChanged);
    connect(this, &SpectrumDevicePanelForm::averagingTimeChanged, this,
            &SpectrumDevicePanelForm::onAveragingTimeChanged);
    connect(this, &SpectrumDevicePanelForm::smoothingTimeChanged, this,
            &SpectrumDevicePanelForm::onSmoothingTimeChanged);
}

SpectrumDevicePanelForm::~SpectrumDevicePanelForm()
{
    delete ui;
}

bool SpectrumDevicePanelForm::activated() const
{
    return m_activated;
}

QVector<double> SpectrumDevicePanelForm::wavelengths() const
{
    return m_wavelengths;
}

QString SpectrumDevicePanelForm::serialNumber() const
{
    return m_serialNumber;
}

QString SpectrumDevicePanelForm::darkState() const
{
    return m_darkState;
}

QString SpectrumDevicePanelForm::referenceState() const
{
    return m_referenceState;
}

double SpectrumDevicePanelForm::integrationTime() const
{
    // The three settings getters read back the label text rather than the m_*Value fields, so they
    // return what is shown.
    return labelNumber(ui->labelIntegrationTimeValue);
}

int SpectrumDevicePanelForm::averagingTime() const
{
    return static_cast<int>(labelNumber(ui->labelAveragingTimeValue));
}

int SpectrumDevicePanelForm::smoothingTime() const
{
    return static_cast<int>(labelNumber(ui->labelSmoothingTimeValue));
}

int SpectrumDevicePanelForm::measuredCount() const
{
    return m_measuredCount;
}

bool SpectrumDevicePanelForm::isOffline() const
{
    return m_offline;
}

SpectrometerSettingsForm *SpectrumDevicePanelForm::settingsForm() const
{
    SpectrometerSettingsForm *form = findSettingsWindow();
    return form && form->parent() == this ? form : nullptr;
}

double SpectrumDevicePanelForm::integrationTimeFromEntry(double value, const QString &unit)
{
    // Factor to microseconds; "ms" and any unknown unit count as ms.
    double factor = 1000.0;
    if (unit == QLatin1String("us"))
        factor = 1.0;
    else if (unit == QLatin1String("sec"))
        factor = 1000000.0;
    // Examples: 2.5 sec gives 2500000 us, returned as 2500 ms; 10 us is raised to 60 and returned
    // as 0.06 ms; 200 sec is cut to 100000000 us, returned as 100000 ms.
    double us = qBound(kMinIntegrationTimeMs * 1000.0, value * factor, kMaxIntegrationTimeMs * 1000.0);
    // Whole microseconds; the small lift keeps 1.001 ms (1000.9999999999999 us) at 1001.
    us = std::floor(us + 1e-6);
    return us / 1000.0;
}

bool SpectrumDevicePanelForm::eventFilter(QObject *watched, QEvent *event)
{
    // Left presses on the value labels are consumed here; every other event takes the normal path.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->labelIntegrationTimeValue) {
            openIntegrationTimePopup(ui->labelIntegrationTimeValue);
            return true;
        }
        if (watched == ui->labelAveragingTimeValue) {
            openCountPopup(ui->labelAveragingTimeValue, true);
            return true;
        }
        if (watched == ui->labelSmoothingTimeValue) {
            openCountPopup(ui->labelSmoothingTimeValue, false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpectrumDevicePanelForm::openIntegrationTimePopup(QLabel *label)
{
    QDialog *dialog = makePopup(label, QStringLiteral("设置积分时间"));
    auto *spin = new QDoubleSpinBox(dialog);
    spin->setObjectName(QStringLiteral("doubleSpinBoxPopupValue"));
    // The range applies in whichever unit is picked, so a large sec entry is still cut down by
    // integrationTimeFromEntry.
    spin->setRange(0.06, 100000000.0);
    spin->setSingleStep(0.1);
    spin->setMaximumWidth(300);
    // Set while the box still has two decimals, so the start value shows rounded.
    spin->setValue(labelNumber(label));
    spin->setDecimals(3);
    auto *unit = new QComboBox(dialog);
    unit->setObjectName(QStringLiteral("comboBoxPopupUnit"));
    unit->addItems({QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("sec")});
    // Starts in ms, the unit of the label value.
    unit->setCurrentText(QStringLiteral("ms"));
    dialog->layout()->addWidget(spin);
    dialog->layout()->addWidget(unit);
    QPushButton *ok = addConfirmButton(dialog);

    // The parentless dialog may outlive the panel; the guarded pointer makes confirming a plain
    // close once the panel is gone.
    QPointer<SpectrumDevicePanelForm> self(this);
    connect(ok, &QPushButton::pressed, dialog, [self, dialog, spin, unit]() {
        if (self) {
            const double value = integrationTimeFromEntry(spin->value(), unit->currentText());
            // Three fixed decimals here, while setIntegrationTime writes up to six significant
            // digits.
            self->ui->labelIntegrationTimeValue->setText(QString::number(value, 'f', 3));
            self->m_integrationTimeValue = value;
            // Through the self-connection this also updates an open settings window, since the
            // guard flag is false here.
            emit self->integrationTimeChanged(self->m_serialNumber, value);
        }
        dialog->accept();
    });
    connect(this, &QObject::destroyed, dialog, &QDialog::close);
    dialog->show();
    // Focus and selection let the user type over the old value at once.
    spin->setFocus();
    spin->selectAll();
}

void SpectrumDevicePanelForm::openCountPopup(QLabel *label, bool averaging)
{
    QDialog *dialog = makePopup(label, averaging ? QStringLiteral("设置平均次数")
                                                 : QStringLiteral("设置平滑次数"));
    auto *spin = new QSpinBox(dialog);
    spin->setObjectName(QStringLiteral("spinBoxPopupValue"));
    // Limits come from the class constants; setValue clamps the label's value into them.
    if (averaging)
        spin->setRange(kMinAveraging, kMaxAveraging);
    else
        spin->setRange(kMinSmoothing, kMaxSmoothing);
    spin->setSingleStep(1);
    spin->setMaximumWidth(150);
    spin->setValue(static_cast<int>(labelNumber(label)));
    dialog->layout()->addWidget(spin);
    QPushButton *ok = addConfirmButton(dialog);

    QPointer<SpectrumDevicePanelForm> self(this);
    connect(ok, &QPushButton::pressed, dialog, [self, dialog, spin, averaging]() {
        if (self) {
            const int value = spin->value();
            if (averaging) {
                self->ui->labelAveragingTimeValue->setText(QString::number(value));
                self->m_averagingTimeValue = value;
                emit self->averagingTimeChanged(self->m_serialNumber, value);
            } else {
                self->ui->labelSmoothingTimeValue->setText(QString::number(value));
                self->m_smoothingTimeValue = value;
                emit self->smoothingTimeChanged(self->m_serialNumber, value);
            }
        }
        dialog->accept();
    });
    connect(this, &QObject::destroyed, dialog, &QDialog::close);
    dialog->show();
    spin->setFocus();
    spin->selectAll();
}

void SpectrumDevicePanelForm::setWavelengths(QVector<double> wavelengths)
{
    m_wavelengths = std::move(wavelengths);
    if (m_wavelengths.isEmpty()) {
        // An empty list shows "0.0-0.0"; otherwise first and last entry with two decimals, e.g.
        // "339.50~1020.13".
        ui->labelWavelengthRangeValue->setText(QStringLiteral("0.0-0.0"));
        return;
    }
    ui->labelWavelengthRangeValue->setText(QString::number(m_wavelengths.first(), 'f', 2)
                                           + QLatin1Char('~')
                                           + QString::number(m_wavelengths.last(), 'f', 2));
}

void SpectrumDevicePanelForm::setSerialNumber(QString serialNumber)
{
    m_serialNumber = std::move(serialNumber);
    ui->labelSerialNumberValue->setText(m_serialNumber);
}

void SpectrumDevicePanelForm::setIntegrationTime(double value)
{
    // Stores and shows the value without emitting, so neither the device side nor an open settings
    // window hears of it.
    m_integrationTimeValue = value;
    ui->labelIntegrationTimeValue->setText(QString::number(value, 'g', 6));
}

void SpectrumDevicePanelForm::setAveragingTime(int value)
{
    m_averagingTimeValue = value;
    ui->labelAveragingTimeValue->setText(QString::number(double(value), 'g', 6));
}

void SpectrumDevicePanelForm::setSmoothingTime(int value)
{
    m_smoothingTimeValue = value;
    ui->labelSmoothingTimeValue->setText(QString::number(double(value), 'g', 6));
}

void SpectrumDevicePanelForm::setActivated(bool activated)
{
    // Applies the state and tells listeners; applyActivated alone only updates this panel.
    applyActivated(activated);
    emit activateStateChanged(m_serialNumber, activated);
}

void SpectrumDevicePanelForm::applyActivated(bool activated)
{
    m_activated = activated;
    updateTabText();
    // The switch's "state" holds what a click will request: false while active, so a click asks to
    // switch off.
    ui->toolButtonSwitch->setProperty("state", !activated);
    repolish(ui->toolButtonSwitch);
}

void SpectrumDevicePanelForm::updateTabText()
{
    // Offline outranks activation in the title.
    const char *text = m_offline ? kTabOffline : (m_activated ? kTabInUse : kTabUnused);
    ui->tabWidgetDevicePannel->setTabText(0, QString::fromUtf8(text));
}

void SpectrumDevicePanelForm::setDarkState(QString darkState)
{
    m_darkState = std::move(darkState);
    ui->labelDarkMeasuredValue->setText(m_darkState);
}

void SpectrumDevicePanelForm::setReferenceState(QString referenceState)
{
    m_referenceState = std::move(referenceState);
    ui->labelReferenceMeasuredValue->setText(m_referenceState);
}

void SpectrumDevicePanelForm::toggleTabWidgetCollapse()
{
    QTabWidget *tabs = ui->tabWidgetDevicePannel;
    // Expanded: collapse to the bar height; collapsed: restore the large cap.
    if (m_hideButton->property("state").toBool()) {
        m_hideButton->setProperty("state", false);
        tabs->setMaximumHeight(tabBarHeight(tabs));
    } else {
        m_hideButton->setProperty("state", true);
        tabs->setMaximumHeight(kExpandedMaximumHeight);
    }
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Re-polish so style rules for the new "state" apply to the button.
    repolish(m_hideButton);
}

void SpectrumDevicePanelForm::onMeasuredCountChanged(SpectrumCommon::MEASURE_MODE mode)
{
    // Example: three MM_CONTINUE calls show 1, 2, 3; MM_SINGLE shows 1 and resets the count to 0,
    // so a following continuous run starts again at 1.
    switch (mode) {
    case SpectrumCommon::MM_CONTINUE:
        ++m_measuredCount;
        ui->labelMeasuredCountValue->setText(QString::number(m_measuredCount));
        emit cycleTimeChanged(m_measuredCount);
        break;
    case SpectrumCommon::MM_SINGLE:
        m_measuredCount = 0;
        ui->labelMeasuredCountValue->setText(QStringLiteral("1"));
        emit cycleTimeChanged(0);
        break;
    default:
        // A stop ends the run: the count restarts, the last figure stays on show.
        m_measuredCount = 0;
        emit cycleTimeChanged(0);
        break;
    }
}

void SpectrumDevicePanelForm::onRetTurnOnOff(QString serialNumber, bool onOff)
{
    // Replies for other spectrometers are ignored; a matching one goes through setActivated, which
    // re-emits activateStateChanged.
    if (serialNumber != m_serialNumber)
        return;
    setActivated(onOff);
}

void SpectrumDevicePanelForm::onDeviceStatusChanged(QString serialNumber)
{
    // Another spectrometer going offline says nothing about this one.
    if (!serialNumber.isEmpty() && serialNumber != m_serialNumber)
        return;
    // An empty serial number also marks this panel offline; nothing in this file clears m_offline
    // or re-enables the two buttons.
    m_offline = true;
    ui->toolButtonDevicePannelSettings->setEnabled(false);
    ui->toolButtonSwitch->setEnabled(false);
    updateTabText();
}

void SpectrumDevicePanelForm::on_toolButtonSwitch_clicked()
{
    // Sends the property value, true to ask for on while inactive; the panel itself changes only
    // when onRetTurnOnOff confirms.
    emit reqTurnOnOff(m_serialNumber, ui->toolButtonSwitch->property("state").toBool());
}

void SpectrumDevicePanelForm::on_toolButtonDark_clicked()
{
    emit measureDark(m_serialNumber);
}

void SpectrumDevicePanelForm::on_toolButtonReference_clicked()
{
    emit measureReference(m_serialNumber);
}

SpectrometerSettingsForm *SpectrumDevicePanelForm::findSettingsWindow() const
{
    // The search covers every descendant of the parent widget, so a settings window opened by a
    // sibling panel is found too; settingsForm keeps only this panel's own.
    const QObject *root = parentWidget() ? static_cast<const QObject *>(parentWidget()) : this;
    return root->findChild<SpectrometerSettingsForm *>(QString::fromLatin1(kSettingsWindowName));
}

void SpectrumDevicePanelForm::on_toolButtonDevicePannelSettings_clicked()
{
    // An open window is restored and brought to the front instead of opening a second one under
    // the same search root.
    if (SpectrometerSettingsForm *open = findSettingsWindow()) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }

    // Starts from the stored values rather than the label texts.
    auto *form = new SpectrometerSettingsForm(m_serialNumber, m_wavelengths, m_integrationTimeValue,
                                              m_averagingTimeValue, m_smoothingTimeValue, this);
    form->setObjectName(QString::fromLatin1(kSettingsWindowName));
    form->setWindowModality(Qt::NonModal);
    form->setWindowTitle(QStringLiteral("光谱仪设置-%1").arg(m_serialNumber));
    // The Window flag makes it a top-level window while the panel still owns it; WA_DeleteOnClose
    // frees it on close.
    form->setWindowFlags(Qt::Window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setMaximumHeight(kExpandedMaximumHeight);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    form->show();
    // The window's edits reach the panel only from here on.
    connectSettingsWindow(form);
}

void SpectrumDevicePanelForm::connectSettingsWindow(SpectrometerSettingsForm *form)
{
    // Shown with up to six significant digits, like setIntegrationTime.
    connect(form, &SpectrometerSettingsForm::integrationTimeChanged, this, [this](double value) {
        ui->labelIntegrationTimeValue->setText(QString::number(value, 'g', 6));
        m_integrationTimeValue = value;
        // The flag is set around the emit: the self-connection runs directly in this thread, sees
        // it set, and does not push the value back into the window that produced it.
        m_fromSettingsWindow = true;
        emit integrationTimeChanged(m_serialNumber, value);
        m_fromSettingsWindow = false;
    });
    connect(form, &SpectrometerSettingsForm::averagingTimeChanged, this, [this](int value) {
        ui->labelAveragingTimeValue->setText(QString::number(value));
        m_averagingTimeValue = value;
        m_fromSettingsWindow = true;
        emit averagingTimeChanged(m_serialNumber, value);
        m_fromSettingsWindow = false;
    });
    connect(form, &SpectrometerSettingsForm::smoothingTimeChanged, this, [this](int value) {
        ui->labelSmoothingTimeValue->setText(QString::number(value));
        m_smoothingTimeValue = value;
        m_fromSettingsWindow = true;
        emit smoothingTimeChanged(m_serialNumber, value);
        m_fromSettingsWindow = false;
    });
}

// The window itself sent the value: pushing it back would rewrite the editor
// under the user's cursor while typing.
void SpectrumDevicePanelForm::onIntegrationTimeChanged(QString serialNumber, double value)
{
    // settingsForm returns null when no window is open or the one found belongs to another panel;
    // values for another serial number are ignored as well.
    SpectrometerSettingsForm *form = settingsForm();
    if (form && !m_fromSettingsWindow && serialNumber == m_serialNumber)
        form->setIntegrationTime(value);
}

void SpectrumDevicePanelForm::onAveragingTimeChanged(QString serialNumber, int value)
{
    // Same rules as onIntegrationTimeChanged, for the averaging editor.
    SpectrometerSettingsForm *form = settingsForm();
    if (form && !m_fromSettingsWindow && serialNumber == m_serialNumber)
        form->setAveragingTime(value);
}

void SpectrumDevicePanelForm::onSmoothingTimeChanged(QString serialNumber, int value)
{
    // Same rules again, for the smoothing editor.
    SpectrometerSettingsForm *form = settingsForm();
    if (form && !m_fromSettingsWindow && serialNumber == m_serialNumber)
        form->setSmoothingTime(value);
}
