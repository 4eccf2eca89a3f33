/*
 * Builds the main window of a spectrometer application. It contains a ribbon of menus and tool
 * buttons, an experiment name/path tree, an operation-log tree, a status bar and a stack of
 * application pages. Each spectrometer page is created on its first button click and shown again
 * on later clicks. The constructor runs numbered setup steps in a fixed order, then starts the
 * worker thread and arms a single-shot cycle watchdog. Device pages need an active device entry,
 * are wrapped in a scroll area, are wired through string-form connections that warn when they
 * fail, and most are recorded in applicationEntries by name. Closing is refused while a
 * measurement runs or an EQE sweep is active. Otherwise closing stops the worker thread and
 * deletes the instrument panels, and the destructor's repeat of that teardown then finds null
 * pointers.
 */
#include "mainwindow/mainwindow.h"
#include "mainwindow/cycleanswerrelay.h"
#include "ui_mainwindow.h"

#include "acquisition/radiometriccalibrationform.h"
#include "acquisition/radiometriccalibrationinfoform.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "acquisition/spectrumworker.h"
#include "app/appstyle.h"
#include "app/logger.h"
#include "common/uiseam.h"
#include "common/xprogresswait.h"
#include "eqe/spectrumeqeform.h"
#include "instruments/externaldevicesform.h"
#include "instruments/probedeviceform.h"
#include "instruments/smudeviceform.h"
#include "lifetest/ledlifetestform.h"
#include "mainwindow/experimentstore.h"
#include "mainwindow/globaloptionssettingsdialog.h"
#include "spectrumview/spectrumwidgetform.h"
#include "spectrumview/timeserieswidgetform.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cmath>

namespace {
// This is a log category name and must equal one of the child rows made in setupLogTree, otherwise
// appendLog drops the message.
const char *const kSystem = "系统";

// String-form connections fail only at run time: say so loudly.
void connectChecked(const QObject *sender, const char *signal, const QObject *receiver,
                    const char *method, Qt::ConnectionType type = Qt::AutoConnection)
{
    // signal + 1 and method + 1 skip the code digit that SIGNAL() and SLOT() put in front of the
    // signature, so the warning prints only the signatures.
    if (!QObject::connect(sender, signal, receiver, method, type))
        qWarning("connect failed: %s -> %s", signal + 1, method + 1);
}

// Every page of the measurement cycle takes each record and answers it, queued
// (ahead of the pages' own queued redraws, see CycleAnswerRelay); its reports
// go to the operation log.
void connectCyclePage(MainWindow *window, QObject *page)
{
    // Looks for a relay by object name among the window's direct children, and makes a new one
    // only when none is found.
    auto *relay = window->findChild<CycleAnswerRelay *>(QStringLiteral("cycleAnswerRelay"),
                                                        Qt::FindDirectChildrenOnly);
    if (!relay)
        relay = new CycleAnswerRelay(window);
    // DirectConnection makes onDataProcessed run inside the page's emit, in the page's thread,
    // before the emit returns.
    connectChecked(page, SIGNAL(dataProcessed(QString, SpectrumCommon::MEASURE_MODE)), relay,
                   SLOT(onDataProcessed(QString, SpectrumCommon::MEASURE_MODE)),
                   Qt::DirectConnection);
    // This uses the default connection type, so delivery is queued when the window and the page
    // live in different threads and direct otherwise.
    connectChecked(window, SIGNAL(updateData(SpectrumCommon::device_info)), page,
                   SLOT(onUpdateData(SpectrumCommon::device_info)));
    connectChecked(page, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)), window,
                   SLOT(onLogMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
}

// setStyle() leaves the style to the caller: the window keeps it. Made after the
// form, it goes after the form's widgets, so none is left with a deleted style.
QStyle *windowsStyleFor(QWidget *window)
{
    // The factory can return null when no style of that name exists. In that case nothing is
    // parented, and null is what setStyle receives.
    QStyle *style = QStyleFactory::create(QStringLiteral("windows"));
    if (style)
        style->setParent(window);
    return style;
}

// The worker's slots run only in its thread: once that has ended, both go. A later
// call (the destructor after an accepted close) finds nothing left.
void stopProcessing(QThread *&thread, SpectrumWorker *&worker)
{
    // quit() ends the thread's event loop and wait() blocks until it has returned. This ensures
    // the worker is deleted only after its slots can no longer run.
    if (thread) {
        thread->quit();
        thread->wait();
    }
    // Deleting a null pointer does nothing, so a second call only resets the two pointers to null
    // again.
    delete worker;
    worker = nullptr;
    delete thread;
    thread = nullptr;
}

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    return label;
}
} // namespace

MainWindow::MainWindow(FramelessWindow *frame, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), frameWindow(frame)
{
    // 2. Types that travel in queued signals, before any thread starts.
    SpectrumCommon::registerMetaTypes();
    // Registered under the spelled-out names used in the string-form signatures, so queued
    // delivery can copy these argument types.
    qRegisterMetaType<XProgressWait *>("XProgressWait *");
    qRegisterMetaType<FramelessWindow *>("FramelessWindow *");
    qRegisterMetaType<QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>>(
        "QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>");
    // The name is written without the space, which is the normalized form Qt compares signatures
    // against; the connect below written with a space normalizes to it.
    qRegisterMetaType<QMap<double, double>>("QMap<double,double>");
    RadiometricCalibrationForm::registerMetaTypes();

    // 3. The form.
    ui->setupUi(this);

    // These create the widgets that later steps read. optionsDialog and experimentPathLabel are
    // both used at step 15, and experimentPathLabel receives the event filter at step 18.
    setupHelpCorner();
    setupMenus();
    setupOptionsDialog();
    setupExperimentTree();
    setupLogTree();

    // 10. The hidden application tab widget.
    ui->tabWidgetApplication->setAttribute(Qt::WA_StyledBackground);
    ui->tabWidgetApplication->setTabsClosable(false);
    ui->tabWidgetApplication->setTabPosition(QTabWidget::West);
    // Pages go into stackedWidgetApp through addPage, not into this tab widget.
    ui->tabWidgetApplication->hide();

    setupApplicationButtons();

    // 12. Tools menu (hidden, as the SMU check box).
    appToolsMenu = new QMenu(this);
    // The actions are children of the menu, and the menu is a child of the window, so both go with
    // the window.
    pureModeAction = new QAction(QIcon(QStringLiteral(":/images/pure_mode.svg")),
                                 QStringLiteral("纯净模式"), appToolsMenu);
    readingModeAction = new QAction(QIcon(QStringLiteral(":/images/book_mode.svg")),
                                    QStringLiteral("阅读模式"), appToolsMenu);
    pureModeAction->setCheckable(true);
    readingModeAction->setCheckable(true);
    appToolsMenu->addAction(pureModeAction);
    appToolsMenu->addAction(readingModeAction);
    ui->toolButtonAppTools->setMenu(appToolsMenu);
    connect(pureModeAction, &QAction::toggled, this, &MainWindow::onPureModeToggled);
    connect(readingModeAction, &QAction::toggled, this, &MainWindow::onReadingModeToggled);
    ui->toolButtonAppTools->hide();
    ui->checkBoxSMUSetting->hide();

    // 13. Per-widget style sheets.
    bool ok = false;
    // readStyleSheet reports failure through ok. On failure the widget keeps its default look and
    // only a debug line is written.
    QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/stackedwidget_default.qss"), &ok);
    if (ok)
        ui->stackedWidgetApp->setStyleSheet(sheet);
    else
        qDebug() << "QStackedWidget样式表错误...";
    sheet = readStyleSheet(QStringLiteral(":/stylesheet/checkbox_default.qss"), &ok);
    if (ok) {
        ui->checkBoxProgectSetting->setStyleSheet(sheet);
        ui->checkBoxSMUSetting->setStyleSheet(sheet);
    } else {
        qDebug() << "QCheckBox样式表错误...";
    }

    setupStatusBar();

    // 15. No experiment yet: an empty folder rather than "/data/" at the root.
    optionsDialog->setSavePath(ExperimentStore::dataFolderOf(experimentPathLabel->text()));

    // 16. Instrument panels, owned directly.
    smuForm = new SMUDeviceForm(nullptr);
    connectChecked(smuForm, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)), this,
                   SLOT(onLogMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
    probeForm = new ProbeDeviceForm(nullptr);
    connectChecked(probeForm, SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)),
                   this, SLOT(onLogMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));

    // 17.
    createThreads();

    // 18.
    experimentPathLabel->installEventFilter(this);

    // 19.
    auto fileAppender = std::dynamic_pointer_cast<Logging::FileAppender>(
        Logging::RootLogger::instance()->appender(QStringLiteral("fileAppender")));
    // Only reports whether the root logger has a file appender; nothing depends on the result.
    if (fileAppender)
        qDebug() << "FileAppender exists";
    else
        qDebug() << "FileAppender does not exist";

    // Guards a cycle against a spectrum or acknowledgement that never comes.
    cycleWatchdog = new QTimer(this);
    // Single-shot means each start arms exactly one call to onCycleTimeout.
    cycleWatchdog->setSingleShot(true);
    connect(cycleWatchdog, &QTimer::timeout, this, &MainWindow::onCycleTimeout);
}

MainWindow::~MainWindow()
{
    qInfo() << "~MainWindow";
    // Deletes only the generated holder of widget pointers. The widgets are children of the window
    // and are deleted later by QObject's destructor.
    delete ui;
    ui = nullptr;
    // Also when the window goes away without an accepted close.
    stopProcessing(workerThread, spectrumWorker);
    // After an accepted close these pointers are already null and the deletes do nothing.
    delete smuForm;
    smuForm = nullptr;
    delete probeForm;
    probeForm = nullptr;
}

void MainWindow::setupHelpCorner()
{
    // Both corner buttons take exactly the height of the ribbon's tab bar as the form laid it out.
    const int barHeight = ui->tabWidgetMainTools->tabBar()->sizeHint().height();
    auto *corner = new QFrame(this);
    corner->setObjectName(QStringLiteral("RightButtonGroupFrame"));
    corner->setMaximumHeight(barHeight);
    auto *layout = new QHBoxLayout(corner);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(0);
    layout->addStretch();

    auto *hide = new QToolButton(corner);
    hide->setObjectName(QStringLiteral("MainHideBtn"));
    hide->setToolButtonStyle(Qt::ToolButtonIconOnly);
    hide->setAutoRaise(true);
    // The state property is true while the ribbon is shown. toggleRibbon reads and flips it, and
    // repolish lets style-sheet selectors on it take effect.
    hide->setProperty("state", true);
    hide->setToolTip(QStringLiteral("隐藏工具栏"));
    // Fixed sizes: the application style sheet arrives after the tab widget
    // has placed its corner, and must not push the buttons out of the window.
    hide->setFixedSize(24, barHeight);

    auto *help = new QToolButton(corner);
    help->setObjectName(QStringLiteral("MainHelpBtn"));
    help->setToolTip(QStringLiteral("帮助"));
    help->setAutoRaise(true);
    help->setPopupMode(QToolButton::MenuButtonPopup);
    help->setFixedSize(38, barHeight);
    // The menu is owned by the window and is shown by the clicked handler below.
    helpMenu = new QMenu(this);
    loadCalibrationAction = new QAction(QIcon(QStringLiteral(":/images/calculation.svg")),
                                        QStringLiteral("加载辐射定标文件"), helpMenu);
    helpMenu->addAction(loadCalibrationAction);
    help->setMenu(helpMenu);

    layout->addWidget(hide);
    layout->addWidget(help);
    ui->tabWidgetMainTools->setCornerWidget(corner, Qt::TopRightCorner);

    connect(hide, &QToolButton::clicked, this, &MainWindow::toggleRibbon);
    // In MenuButtonPopup mode, a click on the button body emits clicked without opening the menu,
    // so the lambda opens it just below the button.
    connect(help, &QToolButton::clicked, this, [this, help]() {
        UiSeam::execMenu(helpMenu, help->mapToGlobal(QPoint(0, help->height())));
    });
    connect(loadCalibrationAction, &QAction::triggered, this, &MainWindow::importCalibrationFile);
}

void MainWindow::setupMenus()
{
    // The ribbon's menus belong to the window (a tool button does not own its
    // menu), their actions to the menus.
    experimentMenu = new QMenu(this);
    newExperimentAction = new QAction(QIcon(QStringLiteral(":/images/experiment_new.svg")),
                                      QStringLiteral("新建"), experimentMenu);
    openExperimentAction = new QAction(QIcon(QStringLiteral(":/images/experiment_open.svg")),
                                       QStringLiteral("打开"), experimentMenu);
    experimentMenu->addAction(newExperimentAction);
    experimentMenu->addAction(openExperimentAction);
    ui->toolButtonExperient->setMenu(experimentMenu);
    connect(newExperimentAction, &QAction::triggered, this, &MainWindow::showNewExperimentDialog);
    connect(openExperimentAction, &QAction::triggered, this,
            &MainWindow::showOpenExperimentDialog);

    // Continuous mode is the default. The checked action and currentMeasureMode are set together
    // here and in both handlers.
    measureMenu = new QMenu(this);
    continuousAction = new QAction(QStringLiteral("连续"), measureMenu);
    singleAction = new QAction(QStringLiteral("单次"), measureMenu);
    continuousAction->setCheckable(true);
    singleAction->setCheckable(true);
    continuousAction->setChecked(true);
    measureMenu->addAction(continuousAction);
    measureMenu->addAction(singleAction);
    ui->toolButtonMeasure->setMenu(measureMenu);
    ui->toolButtonMeasure->setText(QStringLiteral("开始"));
    // The state property feeds the style sheet; repolish is needed for the new value to be styled.
    ui->toolButtonMeasure->setProperty("state", QStringLiteral("start"));
    repolish(ui->toolButtonMeasure);
    currentMeasureMode = SpectrumCommon::MM_CONTINUE;
    // The two actions are not in an action group. Each handler unchecks the other action and
    // re-checks its own, because clicking an already checked action first toggles it off.
    connect(continuousAction, &QAction::triggered, this, [this]() {
        continuousAction->setChecked(true);
        singleAction->setChecked(false);
        currentMeasureMode = SpectrumCommon::MM_CONTINUE;
    });
    connect(singleAction, &QAction::triggered, this, [this]() {
        singleAction->setChecked(true);
        continuousAction->setChecked(false);
        currentMeasureMode = SpectrumCommon::MM_SINGLE;
    });

    calibrationMenu = new QMenu(this);
    infoTableAction = new QAction(QIcon(QStringLiteral(":/images/info.svg")),
                                  QStringLiteral("信息表"), calibrationMenu);
    calibrationMenu->addAction(infoTableAction);
    ui->toolButtonRadiometricCalibration->setMenu(calibrationMenu);
    connect(infoTableAction, &QAction::triggered, this, &MainWindow::openCalibrationInfoApp);
}

void MainWindow::setupOptionsDialog()
{
    // The window is the dialog's parent, so it is deleted with the window.
    optionsDialog = new GlobalOptionsSettingsDialog(this);
    optionsDialog->setModal(true);
    optionsDialog->setWindowModality(Qt::ApplicationModal);
    optionsDialog->setAttribute(Qt::WA_ShowModal);
    optionsDialog->setWindowTitle(QStringLiteral("全局设置"));
    // A drawer means nothing on X11: a plain modal dialog window.
    optionsDialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint
                                  | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Only the two cycle signals are wired here. The precision and auto-save signals are connected
    // when the spectrum page is made.
    connect(optionsDialog, &GlobalOptionsSettingsDialog::cycleSpanceTimeChanged, this,
            &MainWindow::onCycleSpanceTimeChanged);
    connect(optionsDialog, &GlobalOptionsSettingsDialog::cycleStopTimeChanged, this,
            &MainWindow::onCycleStopTimeChanged);
}

void MainWindow::setupExperimentTree()
{
    QTreeView *tree = ui->treeViewExperimentInfo;
    // The style is parented to the window by windowsStyleFor, because setStyle does not take
    // ownership.
    tree->setStyle(windowsStyleFor(this));
    bool ok = false;
    const QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/treeview_default.qss"), &ok);
    if (ok)
        tree->setStyleSheet(sheet);
    else
        qDebug() << "QTreeView样式表错误...";
    tree->setMinimumHeight(100);
    experimentModel = new QStandardItemModel(tree);
    tree->setModel(experimentModel);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // One root with two child rows. Each child is covered by an index widget holding a caption and
    // a value, which are filled from experiment at the end.
    auto *root = new QStandardItem(QStringLiteral("名称/路径"));
    root->setEditable(false);
    experimentModel->appendRow(root);
    auto *nameRow = new QStandardItem();
    auto *pathRow = new QStandardItem();
    nameRow->setEditable(false);
    pathRow->setEditable(false);
    root->appendRow(nameRow);
    root->appendRow(pathRow);

    QPalette bluePalette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        bluePalette.setColor(group, QPalette::WindowText, Qt::blue);

    auto *nameWidget = new QWidget(tree);
    auto *nameLayout = new QHBoxLayout(nameWidget);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(0);
    QLabel *nameTitle = makeLabel(QStringLiteral("名称: "), nameWidget);
    nameTitle->setObjectName(QStringLiteral("Name"));
    nameTitle->setStyleSheet(QStringLiteral("color:rgb(49,88,185)"));
    experimentNameEdit = new QLineEdit(QStringLiteral("New Experiment"), nameWidget);
    experimentNameEdit->setObjectName(QStringLiteral("experimentNameEdit"));
    // With no focus and read-only set, the edit only displays the name.
    experimentNameEdit->setFocusPolicy(Qt::NoFocus);
    experimentNameEdit->setReadOnly(true);
    QFont underlined = experimentNameEdit->font();
    underlined.setUnderline(true);
    experimentNameEdit->setFont(underlined);
    experimentNameEdit->setPalette(bluePalette);
    experimentNameEdit->setStyleSheet(QStringLiteral(
        "background:transparent;border-width:0;border-style:outset;color:blue;"));
    nameLayout->addWidget(nameTitle);
    nameLayout->addWidget(experimentNameEdit);
    nameLayout->addStretch();

    auto *pathWidget = new QWidget(tree);
    auto *pathLayout = new QHBoxLayout(pathWidget);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(0);
    QLabel *pathTitle = makeLabel(QStringLiteral("路径: "), pathWidget);
    pathTitle->setStyleSheet(QStringLiteral("color:rgb(49,88,185)"));
    experimentPathLabel = new QLabel(pathWidget);
    experimentPathLabel->setObjectName(QStringLiteral("experimentPathLabel"));
    experimentPathLabel->setFont(underlined);
    experimentPathLabel->setPalette(bluePalette);
    experimentPathLabel->setStyleSheet(QStringLiteral("color:blue"));
    // The hand cursor shows the path can be clicked; the click itself is handled in eventFilter.
    experimentPathLabel->setCursor(Qt::PointingHandCursor);
    // Plain text keeps characters in a path from being read as rich-text markup.
    experimentPathLabel->setTextFormat(Qt::PlainText);
    pathLayout->addWidget(pathTitle);
    pathLayout->addWidget(experimentPathLabel);
    pathLayout->addStretch();

    // Index widgets need the rows to be in the model already, which is why the appendRow calls
    // come first.
    tree->setIndexWidget(nameRow->index(), nameWidget);
    tree->setIndexWidget(pathRow->index(), pathWidget);
    tree->setMaximumHeight(80);
    tree->expandAll();
    // Replaces the "New Experiment" placeholder given to the edit at creation.
    experimentNameEdit->setText(experiment.name);
    experimentPathLabel->setText(experiment.path);
}

void MainWindow::setupLogTree()
{
    QTreeView *tree = ui->treeViewLog;
    tree->setStyle(windowsStyleFor(this));
    bool ok = false;
    const QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/treeview_default.qss"), &ok);
    if (ok)
        tree->setStyleSheet(sheet);
    else
        qDebug() << "QTreeView样式表错误...";
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logItemModel = new QStandardItemModel(tree);
    tree->setModel(logItemModel);
    tree->setHeaderHidden(true);
    auto *root = new QStandardItem(QStringLiteral("操作日志"));
    logItemModel->appendRow(root);
    // appendLog matches a message's category against these row texts, for example kSystem. A
    // category that is not listed here is dropped.
    for (const char *category : {"系统", "源表", "探针台"})
        root->appendRow(new QStandardItem(QString::fromUtf8(category)));
    tree->expandAll();
}

void MainWindow::setupApplicationButtons()
{
    bool ok = false;
    const QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/toolbutton_default.qss"), &ok);
    // Icons are set only when the style sheet loaded; on failure the four buttons keep the form's
    // defaults.
    if (ok) {
        const struct
        {
            QToolButton *button;
            const char *icon;
        } buttons[] = {{ui->toolButtonSpectrum, ":/images/application_spectrum.svg"},
                       {ui->toolButtonTimeSeries, ":/images/application_time_series.svg"},
                       {ui->toolButtonEQE, ":/images/application_eqe.svg"},
                       {ui->toolButtonLEDLifeTest, ":/images/application_led_life_test.svg"}};
        for (const auto &b : buttons) {
            b.button->setStyleSheet(sheet);
            b.button->setIcon(QIcon(QString::fromLatin1(b.icon)));
        }
    } else {
        qDebug() << "QToolButton样式表错误...";
    }
    // The group is non-exclusive, so onApplicationButtonClicked sets the pressed look by hand. Ids
    // are Spectrum 0, EQE 1, LED life test 2, time series 3, calibration 4.
    applicationButtons = new QButtonGroup(this);
    applicationButtons->setExclusive(false);
    applicationButtons->addButton(ui->toolButtonSpectrum, 0);
    applicationButtons->addButton(ui->toolButtonEQE, 1);
    applicationButtons->addButton(ui->toolButtonLEDLifeTest, 2);
    applicationButtons->addButton(ui->toolButtonTimeSeries, 3);
    applicationButtons->addButton(ui->toolButtonRadiometricCalibration, 4);
    // EQE starts with the pressed look although no page exists yet.
    ui->toolButtonEQE->setDown(true);
    connect(applicationButtons, &QButtonGroup::idClicked, this,
            &MainWindow::onApplicationButtonClicked);
}

void MainWindow::setupStatusBar()
{
    // setStatusBar replaces, and deletes, any status bar the form already set.
    statusBarWidget = new QStatusBar(this);
    statusBarWidget->setObjectName(QStringLiteral("statusBarWidget"));
    setStatusBar(statusBarWidget);
    auto *permanent = new QWidget(statusBarWidget);
    auto *layout = new QHBoxLayout(permanent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // A focusless push button one pixel wide serves as a vertical divider between the labels.
    auto separator = [permanent]() {
        auto *s = new QPushButton(permanent);
        s->setFocusPolicy(Qt::NoFocus);
        s->setMaximumWidth(1);
        return s;
    };
    autoSaveLabel = makeLabel(QStringLiteral("自动保存:未启用"), permanent);
    // Shows the starting cycleInterval; onCycleSpanceTimeChanged rewrites this label.
    cycleIntervalLabel = makeLabel(
        QStringLiteral("连续测量间隔:%1[ms]").arg(cycleInterval), permanent);
    lampModeLabel = makeLabel(QStringLiteral("氙灯模式:关闭"), permanent);
    layout->addWidget(autoSaveLabel);
    layout->addWidget(separator());
    layout->addWidget(cycleIntervalLabel);
    layout->addWidget(separator());
    layout->addWidget(lampModeLabel);
    // Permanent widgets stay visible while showMessage displays a temporary message, such as the
    // path shown by eventFilter.
    statusBarWidget->addPermanentWidget(permanent);
}

// ---- services ----

QString MainWindow::experimentPath() const
{
    // The label text is where the window reads the experiment path from.
    return experimentPathLabel->text();
}

QString MainWindow::experimentName() const
{
    return experimentNameEdit->text();
}

QString MainWindow::displayedExperimentName() const
{
    return experimentNameEdit->text();
}

QStandardItemModel *MainWindow::logModel() const
{
    return logItemModel;
}

// Unwraps the scroll area that addPage puts around each page. A widget in the stack without one is
// returned as it is.
QWidget *MainWindow::currentPage() const
{
    auto *area = qobject_cast<QScrollArea *>(ui->stackedWidgetApp->currentWidget());
    return area ? area->widget() : ui->stackedWidgetApp->currentWidget();
}

// A dynamic property change is not restyled on its own; unpolish plus polish re-evaluates
// style-sheet selectors such as state.
void MainWindow::repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// ---- operation log ----

void MainWindow::onLogMessage(SpectrumCommon::LOG_LEVEL level, QString serial_number, QString msg)
{
    // Every level other than LL_INFO also pops a warning box with no parent. All levels are
    // logged, with the serial number used as the log category.
    if (level != SpectrumCommon::LL_INFO) {
        UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, QStringLiteral("警告"),
                           QStringLiteral("[") + serial_number + QStringLiteral("]\n") + msg,
                           QMessageBox::Yes, QMessageBox::Yes);
    }
    appendLog(serial_number, msg);
}

void MainWindow::appendLog(const QString &category, const QString &message)
{
    QStandardItem *target = nullptr;
    // Searches only the second level: each top-level row's direct children, where the first text
    // match wins. With setupLogTree's single root these are the three category rows.
    for (int r = 0; r < logItemModel->rowCount() && !target; ++r) {
        QStandardItem *top = logItemModel->item(r);
        for (int c = 0; c < top->rowCount(); ++c) {
            if (top->child(c)->text() == category) {
                target = top->child(c);
                break;
            }
        }
    }
    // For an unknown category the log selection is cleared and the message is dropped.
    if (!target) {
        ui->treeViewLog->setCurrentIndex(QModelIndex());
        return;
    }
    // The prefix is the wall-clock time, for example "14:03:27 " followed by the message.
    auto *line = new QStandardItem(QTime::currentTime().toString(QStringLiteral("hh:mm:ss "))
                                   + message);
    QFont font = line->font();
    font.setPointSize(8);
    line->setFont(font);
    line->setEditable(false);
    line->setToolTip(line->text()); // the column is narrow: the whole line on hover
    // Inserting at row 0 keeps the newest line first. The view scrolls to it and selects it.
    target->insertRow(0, line);
    const QModelIndex first = target->child(0)->index();
    ui->treeViewLog->scrollTo(first);
    ui->treeViewLog->setCurrentIndex(first);
}

// ---- pages ----

// Each page sits in a scroll area: a page whose layout needs more room than the
// window has scrolls, instead of raising the window's minimum size past the screen.
void MainWindow::addPage(QWidget *page)
{
    auto *area = new QScrollArea(ui->stackedWidgetApp);
    area->setObjectName(QStringLiteral("scrollAreaPage"));
    area->setFrameShape(QFrame::NoFrame);
    // A resizable widget is stretched to the viewport when it fits, and scroll bars appear only
    // when it does not.
    area->setWidgetResizable(true);
    area->setWidget(page);
    // Transparent, so the page still shows on the stack's own background.
    page->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    ui->stackedWidgetApp->addWidget(area);
    // The new area has just been added, so showPage finds it on this call.
    showPage(page);
}

void MainWindow::showPage(QWidget *page)
{
    // A linear search by wrapped page; a page not added through addPage is not found and the
    // current page stays.
    for (int i = 0; i < ui->stackedWidgetApp->count(); ++i) {
        auto *area = qobject_cast<QScrollArea *>(ui->stackedWidgetApp->widget(i));
        if (area && area->widget() == page) {
            ui->stackedWidgetApp->setCurrentWidget(area);
            return;
        }
    }
}

void MainWindow::registerApplication(const QString &name, const application_entry &entry)
{
    // Entries are keyed by page name; setSMUPanelsHidden walks them.
    applicationEntries.insert(name, entry);
}

// A page made for the active spectrometer: shows it again when it exists, and
// needs an active device to be made. Null means there is nothing to build.
MainWindow::device_entry *MainWindow::deviceForNewPage(QWidget *existing)
{
    if (existing) {
        showPage(existing);
        return nullptr;
    }
    device_entry *active = activatedDeviceEntry();
    if (!active)
        appendLog(QString::fromUtf8(kSystem), QStringLiteral("无设备连接"));
    return active;
}

void MainWindow::openSpectrumApp()
{
    // A second click finds spectrumForm set, so it shows the page again and returns before any
    // rewiring.
    device_entry *active = deviceForNewPage(spectrumForm);
    if (!active)
        return;
    const QString name = QStringLiteral("光谱");
    spectrumForm = new SpectrumWidgetForm(this, active->info.serial_number, name,
                                          active->info.wavelengths, this);
    addPage(spectrumForm);
    const ExperimentSettings &e = experiment;
    // The saved range is applied only when both bounds differ from zero by more than 1e-12. For
    // example, min 0 and max 1000 leave the form's own range.
    if (std::fabs(e.minWavelengthRange) > 1e-12 && std::fabs(e.maxWavelengthRange) > 1e-12)
        spectrumForm->setWavelengthRange(e.minWavelengthRange, e.maxWavelengthRange);
    spectrumForm->setMeasureModeRange(e.minScopeRange, e.maxScopeRange, e.minScopeDarkRange,
                                      e.maxScopeDarkRange, e.minAbsorbanceRange,
                                      e.maxAbsorbanceRange, e.minTransmissionRange,
                                      e.maxTransmissionRange, e.minReflectionRange,
                                      e.maxReflectionRange, e.minPowerRange, e.maxPowerRange);
    connectCyclePage(this, spectrumForm);
    connectChecked(optionsDialog, SIGNAL(wavelengthNumberPrecisionChanged(int)), spectrumForm,
                   SLOT(onWavelengthNumberPrecisionChanged(int)));
    connectChecked(optionsDialog, SIGNAL(spectrumNumberPrecisionChanged(int)), spectrumForm,
                   SLOT(onSpectrumNumberPrecisionChanged(int)));
    // Auto-save travels from the dialog to the window and then to the page. The window first
    // updates its status label, then re-emits.
    connectChecked(optionsDialog, SIGNAL(autoSaveSpectraPeriodicallyChanged(bool, int, QString)),
                   this, SLOT(onAutoSaveSpectraPeriodicallyChanged(bool, int, QString)));
    connectChecked(this, SIGNAL(autoSaveSpectraPeriodicallyChanged(bool, int, QString)),
                   spectrumForm, SLOT(onAutoSaveSpectraPeriodicallyChanged(bool, int, QString)));
    // The page reports range edits back so the window can keep them with the experiment.
    connectChecked(spectrumForm, SIGNAL(saveWavelengthRangeChanged(double, double)), this,
                   SLOT(onSaveWavelengthRangeChanged(double, double)));
    connectChecked(
        spectrumForm,
        SIGNAL(saveMeasureModeRangeChanged(double, double, double, double, double, double, double,
                                           double, double, double, double, double)),
        this,
        SLOT(onSaveMeasureModeRangeChanged(double, double, double, double, double, double, double,
                                           double, double, double, double, double)));
    application_entry entry;
    entry.type = APP_SPECTRUM;
    entry.serial_number = active->info.serial_number;
    entry.spectrum_form = spectrumForm;
    registerApplication(name, entry);
}

void MainWindow::openTimeSeriesApp()
{
    device_entry *active = deviceForNewPage(timeSeriesForm);
    if (!active)
        return;
    const QString name = QStringLiteral("时许");
    timeSeriesForm = new TimeSeriesWidgetForm(this, active->info.serial_number, name,
                                              active->info.wavelengths, this);
    addPage(timeSeriesForm);
    // Needs only the cycle wiring; unlike the spectrum page it takes no option-dialog signals.
    connectCyclePage(this, timeSeriesForm);
    application_entry entry;
    entry.type = APP_TIME_SERIES;
    entry.serial_number = active->info.serial_number;
    entry.time_series_form = timeSeriesForm;
    registerApplication(name, entry);
}

void MainWindow::openLedLifeTestApp()
{
    device_entry *active = deviceForNewPage(lifeTestForm);
    if (!active)
        return;
    const QString name = QStringLiteral("LED寿命测试");
    lifeTestForm = new LEDLifeTestForm(this, active->info.serial_number, name, this);
    addPage(lifeTestForm);
    connectCyclePage(this, lifeTestForm);
    // The SMU panel exists from construction, so its readings are wired at once,
    // whichever page is opened first.
    if (smuForm)
        connectChecked(smuForm, SIGNAL(retVoltageAndCurrent(double, double)), lifeTestForm,
                       SLOT(onRetVoltageAndCurrent(double, double)));
    // Wavelengths are passed after the page is added and wired.
    lifeTestForm->setWavelengths(active->info.wavelengths);
    application_entry entry;
    entry.type = APP_LIFE_TEST;
    entry.serial_number = active->info.serial_number;
    entry.life_test_form = lifeTestForm;
    registerApplication(name, entry);
}

void MainWindow::openEQEApp()
{
    device_entry *active = deviceForNewPage(eqeForm);
    if (!active)
        return;
    const QString name = QStringLiteral("EQE");
    // Copies of the serial and wavelengths are taken before the page is built, and they are used
    // for the entry and the final setWavelengths.
    const QString serial = active->info.serial_number;
    const QVector<double> wavelengths = active->info.wavelengths;
    eqeForm = new SpectrumEQEForm(this, serial, name, this);
    addPage(eqeForm);
    connectCyclePage(this, eqeForm);
    // Connected before setWavelengths below, so the report that call triggers reaches the window.
    connectChecked(eqeForm, SIGNAL(colorMeasurementWavelengthChanged(QString, int, int)), this,
                   SLOT(onColorMeasurementWavelengthChanged(QString, int, int)));
    if (smuForm)
        connectChecked(smuForm, SIGNAL(retVoltageAndCurrent(double, double)), eqeForm,
                       SLOT(onRetVoltageAndCurrent(double, double)));
    application_entry entry;
    entry.type = APP_EQE;
    entry.serial_number = serial;
    entry.eqe_form = eqeForm;
    registerApplication(name, entry);
    // Reports the page's colour window through the connection just made.
    if (!wavelengths.isEmpty())
        eqeForm->setWavelengths(wavelengths);
}

void MainWindow::openRadiometricCalibrationApp()
{
    device_entry *active = deviceForNewPage(calibrationForm);
    if (!active)
        return;
    // This page joins no measurement cycle and is not recorded in applicationEntries. Its data
    // comes from deviceManage instead.
    calibrationForm = new RadiometricCalibrationForm(active->info.serial_number, this);
    addPage(calibrationForm);
    calibrationForm->setWavelengths(active->info.wavelengths);
    calibrationForm->setInitialIntegrationTime(active->info.integration_time);
    connectChecked(deviceManage, SIGNAL(spectrumDataChanged(SpectrumCommon::device_info)),
                   calibrationForm, SLOT(onSpectrumDataChanged(SpectrumCommon::device_info)));
    // The integration-time link exists only when the active device has a panel.
    if (active->panel)
        connectChecked(active->panel, SIGNAL(integrationTimeChanged(QString, double)),
                       calibrationForm, SLOT(onIntegrationTimeChanged(QString, double)));
    // The page's own signal is routed through a connection, so an emit from another thread is
    // queued into the page's thread.
    connectChecked(calibrationForm, SIGNAL(updatePlot(SpectrumCommon::device_info)),
                   calibrationForm, SLOT(onUpdatePlot(SpectrumCommon::device_info)));
    connectChecked(calibrationForm,
                   SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString)), this,
                   SLOT(onLogMessage(SpectrumCommon::LOG_LEVEL, QString, QString)));
    connectChecked(calibrationForm, SIGNAL(radiometricCalibrationChanged(QString, QMap<double, double>)),
                   this, SLOT(onRadiometricCalibrationChanged(QString, QMap<double, double>)));
    connectChecked(
        calibrationForm,
        SIGNAL(radiometricCalibratingChanged(
            QString, QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>)),
        this,
        SLOT(onRadiometricCalibratingChanged(
            QString, QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>)));
}

void MainWindow::openCalibrationInfoApp()
{
    if (calibrationInfoForm) {
        showPage(calibrationInfoForm);
        return;
    }
    calibrationInfoForm = new RadiometricCalibrationInfoForm(this);
    addPage(calibrationInfoForm);
    // Filled from calibratingTable only when the page is first made; later clicks just show it.
    calibrationInfoForm->setCalibratingData(calibratingTable);
}

void MainWindow::openExternalDevicesApp()
{
    // The external-devices button is not in applicationButtons, so every application button loses
    // its pressed look.
    for (QAbstractButton *b : applicationButtons->buttons())
        b->setDown(false);
    if (externalDevicesForm) {
        showPage(externalDevicesForm);
        return;
    }
    externalDevicesForm = new ExternalDevicesForm(this, QStringLiteral("外部设备"), this);
    addPage(externalDevicesForm);
    // The device forms are embedded after the page is in the stack.
    externalDevicesForm->embedDeviceForms();
}

// Each ribbon button slot only opens its page. The group's idClicked, handled by
// onApplicationButtonClicked, sets the pressed look separately.
void MainWindow::on_toolButtonSpectrum_clicked()
{
    openSpectrumApp();
}

void MainWindow::on_toolButtonTimeSeries_clicked()
{
    openTimeSeriesApp();
}

void MainWindow::on_toolButtonEQE_clicked()
{
    openEQEApp();
}

void MainWindow::on_toolButtonLEDLifeTest_clicked()
{
    openLedLifeTestApp();
}

void MainWindow::on_toolButtonRadiometricCalibration_clicked()
{
    openRadiometricCalibrationApp();
}

void MainWindow::on_toolButtonExternalDevices_clicked()
{
    openExternalDevicesApp();
}

void MainWindow::on_tabWidgetApplication_tabCloseRequested(int)
{
}

// ---- toggles and small handlers ----

void MainWindow::toggleRibbon()
{
    // The button is found by the object name given in setupHelpCorner; the method does nothing if
    // it is missing.
    auto *button = findChild<QToolButton *>(QStringLiteral("MainHideBtn"));
    if (!button)
        return;
    const bool shown = button->property("state").toBool();
    QTabWidget *ribbon = ui->tabWidgetMainTools;
    if (shown) {
        button->setProperty("state", false);
        // Collapses the ribbon to its tab bar height, so only the tab titles remain.
        ribbon->setMaximumHeight(ribbon->tabBar()->height());
        button->setToolTip(QStringLiteral("显示工具栏"));
    } else {
        button->setProperty("state", true);
        // A cap this large lets the layout give the ribbon its full height again.
        ribbon->setMaximumHeight(100000);
        button->setToolTip(QStringLiteral("隐藏工具栏"));
    }
    ribbon->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Restyles the button so selectors on its flipped state property apply.
    repolish(button);
}

void MainWindow::onApplicationButtonClicked(int id)
{
    // Only the clicked id keeps the pressed look; for example, id 3 leaves only the time-series
    // button down.
    for (QAbstractButton *b : applicationButtons->buttons())
        b->setDown(applicationButtons->id(b) == id);
}

void MainWindow::on_checkBoxProgectSetting_clicked(bool checked)
{
    // Pure mode writes the same frame's visibility, so whichever of the two ran last wins.
    ui->frame->setVisible(checked);
}

void MainWindow::on_checkBoxProgectSetting_stateChanged(int)
{
}

void MainWindow::on_checkBoxSMUSetting_clicked(bool checked)
{
    // Reading mode calls the same method with the opposite polarity: checked hides the panels
    // there.
    setSMUPanelsHidden(!checked);
}

void MainWindow::onPureModeToggled(bool checked)
{
    ui->frame->setVisible(!checked);
    pureModeAction->setText(checked ? QStringLiteral("退出纯净模式") : QStringLiteral("纯净模式"));
    pureModeAction->setIcon(QIcon(checked ? QStringLiteral(":/images/normal_mode.svg")
                                          : QStringLiteral(":/images/pure_mode.svg")));
}

void MainWindow::onReadingModeToggled(bool checked)
{
    setSMUPanelsHidden(checked);
    readingModeAction->setText(checked ? QStringLiteral("退出阅读模式")
                                       : QStringLiteral("阅读模式"));
    readingModeAction->setIcon(QIcon(checked ? QStringLiteral(":/images/normal_mode.svg")
                                             : QStringLiteral(":/images/book_mode.svg")));
}

void MainWindow::setSMUPanelsHidden(bool hidden)
{
    // Only life-test pages already registered are changed; one opened later keeps its own default.
    for (auto it = applicationEntries.cbegin(); it != applicationEntries.cend(); ++it) {
        if (it->type == APP_LIFE_TEST && it->life_test_form)
            it->life_test_form->setSMUControlHidden(hidden);
    }
}

void MainWindow::on_toolButtonExperient_clicked()
{
    UiSeam::execMenu(experimentMenu,
                     ui->toolButtonExperient->mapToGlobal(
                         QPoint(0, ui->toolButtonExperient->height())));
}

void MainWindow::on_toolButtonSettings_clicked()
{
    // The save path is rewritten from the current experiment on every opening, replacing any
    // folder browsed earlier. show() returns at once, while modality is set in setupOptionsDialog.
    optionsDialog->setSavePath(ExperimentStore::dataFolderOf(experimentPathLabel->text()));
    optionsDialog->show();
}

void MainWindow::onCycleSpanceTimeChanged(int value)
{
    // Repeated values from editingFinished are ignored, so the label and log change only on a real
    // edit.
    if (value == cycleInterval)
        return;
    qDebug("连续采集时间间隔改变:%d", value);
    cycleInterval = value;
    cycleIntervalLabel->setText(QStringLiteral("连续测量间隔:%1[ms]").arg(value));
}

void MainWindow::onCycleStopTimeChanged(int value)
{
    if (value == maxCycleCount)
        return;
    qDebug("连续采集最大次数:%d", value);
    maxCycleCount = value;
}

void MainWindow::onAutoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path)
{
    // The status label follows the dialog's flag before the value is passed on to the spectrum
    // page.
    autoSaveLabel->setText(enable ? QStringLiteral("自动保存:已启用")
                                  : QStringLiteral("自动保存:未启用"));
    emit autoSaveSpectraPeriodicallyChanged(enable, period, path);
}

// ---- closing ----

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A sweep waiting for a reading leaves the cycle idle, but closing would
    // delete the SMU panel under it.
    if (currentMeasureStatus == SpectrumCommon::MS_RUNNING || (eqeForm && eqeForm->isSweeping())) {
        // The first guard refuses the close outright without asking anything.
        UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, windowTitle(),
                           QStringLiteral(" 采集中...\n请停止采集再退出 "), QMessageBox::Ok,
                           QMessageBox::Ok, {{QMessageBox::Ok, QStringLiteral("确 定")}});
        event->ignore();
        return;
    }
    // Cancel is the default button. Any answer other than Ok, including dismissing the box, keeps
    // the window open.
    const auto answer = UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, windowTitle(),
                                           QStringLiteral(" 确认退出吗？"),
                                           QMessageBox::Ok | QMessageBox::Cancel,
                                           QMessageBox::Cancel,
                                           {{QMessageBox::Ok, QStringLiteral("确 定")},
                                            {QMessageBox::Cancel, QStringLiteral("取 消")}});
    if (answer != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    // Teardown happens before accept. The destructor's later repeat finds the thread, worker and
    // panels already null.
    stopProcessing(workerThread, spectrumWorker);
    delete smuForm;
    smuForm = nullptr;
    delete probeForm;
    probeForm = nullptr;
    event->accept();
    qInfo() << "************************系统退出************************";
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == experimentPathLabel) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QString path = experimentPathLabel->text();
                // With an empty path the press is consumed and nothing opens.
                if (path.isEmpty())
                    return true;
                statusBarWidget->showMessage(path, 3000);
                // The path stays in the status bar for 3 seconds. The trailing slash makes the URL
                // name the folder itself.
                QDesktopServices::openUrl(QUrl::fromLocalFile(path + QStringLiteral("/")));
                return true;
            }
        }
        // Other events on the label, and other mouse buttons, go on to the label.
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}
