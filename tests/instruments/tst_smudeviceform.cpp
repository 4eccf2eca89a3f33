/*
 * Checks the SMUDeviceForm panel by driving its widgets by object name against SmuSimulator
 * instruments on pseudo-terminals; USB models reach their simulator through VisaTestSeam, which
 * maps a resource string to the simulator's path. Three things are watched: a SourceMaster push
 * observer records each queued command as (code, value) in recorded, a message handler captures
 * debug and warning lines, and Panel's signal spy collects the panel's logMessage warnings. init
 * and cleanup reset these for every test, and only levelButtons keeps its panels from one row to
 * the next. The tests cover layout, style-sheet loading, widget states across opening and closing,
 * queued commands, input checks, failed opens, the output switch, closing and shutdown.
 */
#include "instruments/smudeviceform.h"
#include "instruments/smuportworkerbase.h"
#include "instruments/sourcemaster.h"
#include "instruments/visa/visatestseam.h"
#include "ptybaud.h"
#include "smusimulator.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <map>
#include <memory>
#include <mutex>

namespace {
// Resource strings that the tests map to a simulator's path with VisaTestSeam::install; they are
// used only as keys.
const char *const kUsbResource = "USB0::0x05E6::0x2450::04412345::INSTR";
const char *const kUsb2902Resource = "USB0::0x0957::0x8C18::MY51141234::INSTR";

// The models these tests open over USB; every other model opens over serial.
bool isUsbModel(const QString &model)
{
    return model == QLatin1String("2450") || model == QLatin1String("2902");
}

// Any name other than 2400, 2450 and 2902 gives the K2636 simulator.
SmuSimulator::Model simulatorModel(const QString &model)
{
    return model == QLatin1String("2400")   ? SmuSimulator::K2400
           : model == QLatin1String("2450") ? SmuSimulator::K2450
           : model == QLatin1String("2902") ? SmuSimulator::K2902
                                            : SmuSimulator::K2636;
}

using Recorded = QList<QPair<int, QString>>;
// Filled by the push observer set in initTestCase; cleared in init and again right before each
// action whose commands are compared.
Recorded recorded;
// The handler also runs in the SMU worker thread: every use of the lines holds the lock.
std::mutex debugMutex;
QStringList debugLines;
// Kept so captureMessages can pass every message on and cleanupTestCase can put the handler back.
QtMessageHandler previousHandler = nullptr;

// Only debug, info and warning lines are stored; every type is still passed to the previous
// handler.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        std::lock_guard<std::mutex> lock(debugMutex);
        debugLines << msg;
    }
    if (previousHandler)
        previousHandler(type, context, msg);
}

// Returns a copy made under the lock, so the caller can go through it while the worker thread
// keeps logging.
QStringList capturedLines()
{
    std::lock_guard<std::mutex> lock(debugMutex);
    return debugLines;
}

void clearCapturedLines()
{
    std::lock_guard<std::mutex> lock(debugMutex);
    debugLines.clear();
}

// With the default empty value, cmd(1) matches a pushed command whose value is empty, since a null
// QVariant's toString() is empty.
QPair<int, QString> cmd(int code, const QString &value = QString())
{
    return qMakePair(code, value);
}

// One panel with its warnings, driven by object names.
struct Panel
{
    // The form is owned here and destroyed with the Panel, which closes any instrument it has
    // open.
    std::unique_ptr<SMUDeviceForm> form{new SMUDeviceForm};
    // Records each logMessage with its three arguments (level, source, text), which warningTexts
    // reads.
    QSignalSpy warnings{form.get(), SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString))};

    // qFatal ends the whole run when a name is missing, so a renamed widget fails at once instead
    // of as a null pointer later.
    template <typename T = QWidget> T *w(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QComboBox *combo(const char *name) const { return w<QComboBox>(name); }
    void click(const char *name) const { w<QAbstractButton>(name)->click(); }
    // Each warning becomes its text; a wrong source or level is recorded as a marker text instead,
    // so a comparison with the expected texts fails and shows which part was wrong.
    QStringList warningTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : warnings) {
            if (args.at(1).toString() != QStringLiteral("源表"))
                texts << QStringLiteral("wrong source ") + args.at(1).toString();
            else if (args.at(0).value<SpectrumCommon::LOG_LEVEL>() != SpectrumCommon::LL_WARNING)
                texts << QStringLiteral("wrong level");
            else
                texts << args.at(2).toString();
        }
        return texts;
    }
    // 2400 and 2902 are not among the combo's items, so they are added first; setting the text
    // triggers the panel's own handling of a model change.
    void selectModel(const QString &model) const
    {
        QComboBox *c = combo("comboBoxSMUModel");
        if (c->findText(model) < 0)
            c->addItem(model);
        c->setCurrentText(model);
    }
    // The model combo is touched only when it shows another model, and the simulator's path is
    // added to the port list so the open can pick it.
    bool openSerial(const SmuSimulator &sim, const QString &model = QStringLiteral("2636")) const
    {
        if (combo("comboBoxSMUModel")->currentText() != model)
            selectModel(model);
        QComboBox *ports = combo("comboBoxSerialPorts");
        if (ports->findText(sim.slavePath()) < 0)
            ports->addItem(sim.slavePath());
        ports->setCurrentText(sim.slavePath());
        click("toolButtonSerialOpen");
        return form->isOpened();
    }
    // The USB resource must already be mapped with VisaTestSeam::install, or the open fails.
    bool openUsb(const QString &model = QStringLiteral("2450")) const
    {
        selectModel(model);
        click("toolButtonUSBOpen");
        return form->isOpened();
    }
    // For cases whose subject is not the opening. The panel gives the instrument 200 ms
    // to identify itself, and a loaded machine now and then holds the simulator's
    // thread back longer: the open then fails as on a silent instrument (its one
    // warning, the panel closed), so the warning is taken back and the open tried again.
    bool openPatiently(const SmuSimulator &sim, const QString &model)
    {
        // For USB the model's resource is mapped to this simulator before each try.
        const bool usb = isUsbModel(model);
        if (usb) {
            const char *resource = model == QLatin1String("2450") ? kUsbResource : kUsb2902Resource;
            VisaTestSeam::install({{resource, sim.slavePath().toStdString()}});
        }
        // The warning that a silent instrument gives; only this failure is retried.
        const QString miss = usb ? QStringLiteral("未发现USB设备") : QStringLiteral("未发现设备");
        for (int attempt = 1;; ++attempt) {
            if (usb ? openUsb(model) : openSerial(sim, model))
                return true;
            // Gives up after five tries or when the last warning is something else; value() on a
            // list with no warnings gives an empty string, which also ends the loop.
            if (attempt == 5 || warningTexts().value(warnings.size() - 1) != miss)
                return false;
            // The retried warning is removed, so tests that expect no warnings are not upset by a
            // slow start.
            warnings.removeLast();
        }
    }
    // Waits until every queued command has been carried out.
    bool settle(int ms = 5000) const
    {
        auto *master = form->findChild<SourceMaster *>();
        QElapsedTimer t;
        t.start();
        while (master && !master->isIdle()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
};

// A panel opened on a simulated instrument of one model.
struct OpenPanel
{
    // Members are built in the order they are declared: the simulator first, then the panel, then
    // opened, whose initializer needs both.
    SmuSimulator sim; // outlives the panel, which switches its output off as it goes
    Panel panel;
    bool opened;
    explicit OpenPanel(const QString &model)
        : sim(simulatorModel(model), isUsbModel(model)), opened(panel.openPatiently(sim, model))
    {
    }
};

// Item texts in combo order, for comparing whole lists.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}
} // namespace

class TestSMUDeviceForm : public QObject
{
    Q_OBJECT

    // levelButtons opens one panel per model on the model's first row and keeps it for
    // the others: a button's check does not depend on what the panel sent before.
    std::map<QString, std::unique_ptr<OpenPanel>> levelPanels;

private slots:
    // One observer and one handler for the whole run; the tests only clear what they collect.
    void initTestCase()
    {
        SourceMaster::setPushObserver([](const SMUCommand &c) {
            recorded << cmd(c.code, c.value.toString());
        });
        previousHandler = qInstallMessageHandler(captureMessages);
    }
    void cleanupTestCase()
    {
        // The panels kept by levelButtons are destroyed first, while the observer and handler are
        // still in place.
        levelPanels.clear();
        SourceMaster::setPushObserver(nullptr);
        qInstallMessageHandler(previousHandler);
    }
    void init()
    {
        // Only levelButtons keeps its panels from row to row; every other test starts with none,
        // which closes those instruments.
        if (QTest::currentTestFunction() != QByteArray("levelButtons"))
            levelPanels.clear();
        recorded.clear();
        clearCapturedLines();
        // An empty seam means no USB resource resolves unless a test maps one.
        VisaTestSeam::install({});
    }
    void cleanup()
    {
        // missingStyleSheet points the panel at another folder; later tests get the built-in style
        // sheets again.
        VisaTestSeam::remove();
        SMUDeviceForm::setStyleSheetFolder(QStringLiteral(":/stylesheet/"));
    }

    void layoutItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // Shared by the 2450 and D303 current-range combos.
        const QStringList ranges = {"1A", "100mA", "10nA", "100nA", "1uA", "10uA", "100uA", "1mA", "10mA"};
        QTest::newRow("model") << "comboBoxSMUModel" << QStringList{"2636", "2450"};
        QTest::newRow("baud") << "comboBoxSerialBaudRate"
                              << QStringList{"9600", "19200", "38400", "57600", "115200", "Custom"};
        QTest::newRow("data bits") << "comboBoxSerialDataBits" << QStringList{"8", "7", "6", "5"};
        QTest::newRow("parity") << "comboBoxSerialParityBits"
                                << QStringList{"None", "Even", "Odd", "Mark", "Space"};
        QTest::newRow("stop bits") << "comboBoxSerialStopBits" << QStringList{"1", "1.5", "2"};
        QTest::newRow("panel") << "comboBoxOutputPanel" << QStringList{"前面板", "后面板"};
        QTest::newRow("wiring") << "comboBoxOutputWiring" << QStringList{"2线制", "4线制"};
        QTest::newRow("speed") << "comboBoxOutputSpeed"
                               << QStringList{"缺省", "高速", "中速", "高精度", "其它"};
        QTest::newRow("zeroing") << "comboBoxOutputZeroing" << QStringList{"开启", "关闭", "单次"};
        QTest::newRow("filter") << "comboBoxOutputFiltering"
                                << QStringList{"关闭", "滑动滤波", "重复滤波"};
        QTest::newRow("source mode") << "comboBoxOutputMeasurementSetting"
                                     << QStringList{"单阶恒压输出", "单阶恒流输出"};
        QTest::newRow("range mode") << "comboBoxOutputVoltageRangeMode"
                                    << QStringList{"固定量程", "自动量程"};
        QTest::newRow("volt 2400") << "comboBoxVoltRange2400" << QStringList{"20V", "200mV", "2V", "200V"};
        QTest::newRow("curr 2400") << "comboBoxCurrRange2400"
                                   << QStringList{"1A", "100mA", "1uA", "10uA", "100uA", "1mA", "10mA"};
        QTest::newRow("volt 2450") << "comboBoxVoltRange2450"
                                   << QStringList{"20V", "20mV", "200mV", "2V", "200V"};
        QTest::newRow("curr 2450") << "comboBoxCurrRange2450" << ranges;
        QTest::newRow("volt D303") << "comboBoxVoltRangeD303URAReve"
                                   << QStringList{"20V", "20mV", "200mV", "2V", "24V"};
        QTest::newRow("curr D303") << "comboBoxCurrRangeD303URAReve" << ranges;
        QTest::newRow("clamp current unit") << "comboBoxOutputCurrentClampUnit"
                                            << QStringList{" A", "mA", "uA", "nA", "pA", "fA", "aA"};
        QTest::newRow("voltage unit") << "comboBoxOutputVoltageUnit"
                                      << QStringList{" V", "mV", "uV", "nV", "pV", "fV", "aV"};
        QTest::newRow("measuring range") << "comboBoxMeasureVoltRange"
                                         << QStringList{"自动量程", "200mV", "2V", "20V"};
        QTest::newRow("clamp voltage unit") << "comboBoxOutputVoltageClampUnit"
                                            << QStringList{" V", "mV", "uV"};
        QTest::newRow("current unit") << "comboBoxOutputCurrentUnit" << QStringList{"A", "mA", "uA", "nA"};
    }
    void layoutItems()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        Panel p;
        QCOMPARE(items(p.combo(name.toLatin1().constData())), expected);
    }

    void layoutDefaults()
    {
        Panel p;
        QCOMPARE(p.form->size(), QSize(250, 1013));
        QCOMPARE(p.form->maximumWidth(), 250);
        QCOMPARE(p.combo("comboBoxSerialBaudRate")->currentText(), QStringLiteral("9600"));
        QCOMPARE(p.combo("comboBoxSerialDataBits")->currentText(), QStringLiteral("8"));
        QCOMPARE(p.combo("comboBoxSerialParityBits")->currentText(), QStringLiteral("None"));
        QCOMPARE(p.combo("comboBoxSerialStopBits")->currentText(), QStringLiteral("1"));
        QCOMPARE(p.combo("comboBoxSMUModel")->currentText(), QStringLiteral("2636"));
        QCOMPARE(p.w<QLineEdit>("lineEditUSBResourceString")->text(), QStringLiteral("#########"));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputFilteringCount")->placeholderText(),
                 QStringLiteral("重复滤波次数(1~100)"));
        QCOMPARE(p.w<QLabel>("lbDisplay")->text(), QStringLiteral("####"));
        QCOMPARE(p.w<QLabel>("labelModelName")->text(), QStringLiteral("未发现源表"));
        QCOMPARE(p.w<QLabel>("labelModelName")->textFormat(), Qt::PlainText);
        QCOMPARE(p.w<QLabel>("labelFixVoltageRange")->text(), QStringLiteral("固定量程:0-10V(0-500mA)"));
        for (const char *hidden : {"labelVoltRangeD303URAReve", "comboBoxVoltRangeD303URAReve",
                                   "labelCurrRangeD303URAReve", "comboBoxCurrRangeD303URAReve",
                                   "toolButtonOutputSetSpeed", "lineEditOutputFilteringCount",
                                   "groupBoxSMUUSBSetting", "groupBoxSMUOutputCurrentMeasurementSetting",
                                   "comboBoxVoltRange2450"})
            QVERIFY2(p.w(hidden)->isHidden(), hidden);
        for (const char *off : {"comboBoxSerialDataBits", "comboBoxSerialParityBits", "comboBoxSerialStopBits"})
            QVERIFY2(!p.w(off)->isEnabled(), off);
        QCOMPARE(p.w<QLabel>("labelEnableStatus")->property("status"), QVariant(false));
        QVERIFY(p.warnings.isEmpty());
        QVERIFY(!p.form->worker());
    }

    void missingStyleSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::newRow("tool button") << "toolbutton_mini.qss" << "QToolButton样式表错误...";
        QTest::newRow("group box") << "groupbox_default.qss" << "QGroupBox样式表错误...";
        QTest::newRow("line edit") << "lineedit_default.qss" << "QLineEdit样式表错误...";
        QTest::newRow("combo box") << "combobox_default.qss" << "QComboBox样式表错误...";
        QTest::newRow("lamp") << "label_no_text_default.qss" << "QLabel样式表错误...";
    }
    void missingStyleSheet()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QTemporaryDir dir;
        for (const QString &name : QDir(QStringLiteral(":/stylesheet/")).entryList(QDir::Files)) {
            if (name != file)
                QVERIFY(QFile::copy(QStringLiteral(":/stylesheet/") + name, dir.filePath(name)));
        }
        SMUDeviceForm::setStyleSheetFolder(dir.path() + QLatin1Char('/'));
        clearCapturedLines();
        Panel p;
        QStringList errors;
        // Only the style-sheet error lines are kept, so other debug output does not affect the
        // comparison.
        for (const QString &l : capturedLines())
            if (l.contains(QStringLiteral("样式表错误")))
                errors << l;
        QCOMPARE(errors, QStringList{line});
        auto *lamp = p.w<QLabel>("labelEnableStatus");
        QCOMPARE(lamp->text(), QStringLiteral("输出状态"));
        // The lamp's own style sheet is empty only when its file is the one left out; its text
        // stays in either case.
        QCOMPARE(lamp->styleSheet().isEmpty(), file == QLatin1String("label_no_text_default.qss"));
    }

    // Widget states through the panel's transitions.
    void widgetStates_data()
    {
        // For example "10101000" (constructed): serial open on, serial close off, USB open on, USB
        // close off, ports on, and the three setting groups off.
        QTest::addColumn<QString>("scenario");
        // serial open, serial close, usb open, usb close, port+baud, general, volt, curr
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("modelName");
        QTest::newRow("constructed") << "constructed" << "10101000" << "未发现源表";
        QTest::newRow("serial 2400") << "2400" << "01100110"
                                     << "Keithley Instruments Inc.\nModel:2400, Seiral:1234567";
        QTest::newRow("serial 2636") << "2636" << "01100101"
                                     << "Keithley Instruments Inc.\nModel:2636B, Seiral:4321234";
        QTest::newRow("usb 2450") << "2450" << "10010111" << "Keithley Technologies.\nMODEL:2450 NO.:04412345";
        QTest::newRow("usb 2902") << "2902" << "10010111" << "Keysight Technologies.\nMODEL:B2902A NO.:MY51141234";
        QTest::newRow("serial close") << "serial close" << "10101000" << "未发现源表";
        QTest::newRow("usb close") << "usb close" << "10101000" << "未发现源表";
        QTest::newRow("model change close") << "model change" << "10101000" << "未发现源表";
    }
    void widgetStates()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, enabled);
        QFETCH(QString, modelName);
        SmuSimulator serial2636(SmuSimulator::K2636, false);
        SmuSimulator serial2400(SmuSimulator::K2400, false);
        SmuSimulator usb2450(SmuSimulator::K2450, true);
        SmuSimulator usb2902(SmuSimulator::K2902, true);
        Panel p;
        if (scenario == "2400") {
            QVERIFY(p.openPatiently(serial2400, "2400"));
        } else if (scenario == "2636" || scenario == "serial close" || scenario == "model change") {
            QVERIFY(p.openPatiently(serial2636, "2636"));
            if (scenario == "serial close")
                p.click("toolButtonSerialClose");
            else if (scenario == "model change")
                p.selectModel("2450");
        } else if (scenario == "2450" || scenario == "usb close") {
            QVERIFY(p.openPatiently(usb2450, "2450"));
            if (scenario == "usb close")
                p.click("toolButtonUSBClose");
        } else if (scenario == "2902") {
            QVERIFY(p.openPatiently(usb2902, "2902"));
        }
        const char *names[] = {"toolButtonSerialOpen", "toolButtonSerialClose", "toolButtonUSBOpen",
                               "toolButtonUSBClose", "comboBoxSerialPorts",
                               "groupBoxSMUOutputGeneralSetting",
                               "groupBoxSMUOutputVoltageMeasurementSetting",
                               "groupBoxSMUOutputCurrentMeasurementSetting"};
        QString actual;
        for (const char *n : names)
            actual += p.w(n)->isEnabled() ? '1' : '0';
        QCOMPARE(actual, enabled);
        // The baud-rate combo is always enabled together with the port list.
        QCOMPARE(p.combo("comboBoxSerialBaudRate")->isEnabled(), p.combo("comboBoxSerialPorts")->isEnabled());
        QCOMPARE(p.w<QLabel>("labelModelName")->text(), modelName);
        QCOMPARE(p.w<QToolButton>("toolButtonOutputEnable")->text(), QStringLiteral("输出"));
        // The general-settings character (index 5) also tells whether the panel is open and has a
        // worker.
        QCOMPARE(p.form->isOpened(), enabled.at(5) == '1');
        QCOMPARE(p.form->worker() != nullptr, enabled.at(5) == '1');
        QVERIFY2(p.warnings.isEmpty(), qPrintable(p.warningTexts().join(';')));
    }

    void openingQueuesItsSetUp()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openSerial(sim));
        QCOMPARE(recorded, Recorded({cmd(11, "后面板"), cmd(13, "中速"), cmd(15, "单次"), cmd(1), cmd(1)}));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputVoltage")->text(), QStringLiteral("0"));
        QCOMPARE(p.combo("comboBoxOutputVoltageUnit")->currentText(), QStringLiteral(" V"));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputClampCurrent")->text(), QStringLiteral("500"));
        QCOMPARE(p.combo("comboBoxOutputCurrentClampUnit")->currentText(), QStringLiteral("mA"));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputCurrent")->text(), QStringLiteral("0"));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputClampVoltage")->text(), QStringLiteral("3"));
        QVERIFY(!p.w("groupBoxSMUOutputCurrentMeasurementSetting")->isHidden());
        p.click("toolButtonSerialClose");
        recorded.clear();
        // A second open queues only code 1, so the settings are not sent again.
        QVERIFY(p.openSerial(sim));
        QCOMPARE(recorded, Recorded({cmd(1)}));
        QVERIFY(p.settle());
        // After settling, the current-source line of the set-up has reached the simulator.
        QVERIFY(sim.messages().contains("smua.source.func = smua.OUTPUT_DCAMPS"));

        // The 2450 opening: a voltage set-up with its own current limit.
        p.click("toolButtonSerialClose");
        SmuSimulator usb(SmuSimulator::K2450, true);
        // The 2450 resource must be mapped before the USB open can reach the simulator.
        VisaTestSeam::install({{kUsbResource, usb.slavePath().toStdString()}});
        recorded.clear();
        QVERIFY(p.openUsb());
        // The 2450 opening queues only code 0 and shows a 300 mA limit.
        QCOMPARE(recorded, Recorded({cmd(0)}));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputClampCurrent")->text(), QStringLiteral("300"));
        QCOMPARE(p.combo("comboBoxOutputCurrentClampUnit")->currentText(), QStringLiteral("mA"));
        QCOMPARE(p.w<QLineEdit>("lineEditOutputVoltage")->text(), QStringLiteral("0"));
        QCOMPARE(p.combo("comboBoxOutputVoltageUnit")->currentText(), QStringLiteral(" V"));
        QVERIFY(p.warnings.isEmpty());
    }

    void controlsQueueTheirCommand_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Recorded>("expected");
        QTest::newRow("panel") << "2636" << "comboBoxOutputPanel" << "前面板" << Recorded{cmd(11, "前面板")};
        QTest::newRow("wiring") << "2636" << "comboBoxOutputWiring" << "4线制" << Recorded{cmd(12, "4线制")};
        QTest::newRow("speed") << "2636" << "comboBoxOutputSpeed" << "高精度" << Recorded{cmd(13, "高精度")};
        QTest::newRow("speed other") << "2636" << "comboBoxOutputSpeed" << "其它" << Recorded{cmd(13, "其它")};
        QTest::newRow("zeroing") << "2636" << "comboBoxOutputZeroing" << "开启" << Recorded{cmd(15, "开启")};
        QTest::newRow("filter") << "2636" << "comboBoxOutputFiltering" << "重复滤波" << Recorded{cmd(16, "重复滤波")};
        QTest::newRow("voltage mode") << "2636" << "comboBoxOutputMeasurementSetting" << "单阶恒压输出"
                                      << Recorded{cmd(0)};
        QTest::newRow("volt range 2400") << "2636" << "comboBoxVoltRange2400" << "2V" << Recorded{cmd(19, "2V")};
        QTest::newRow("curr range 2400") << "2636" << "comboBoxCurrRange2400" << "1mA" << Recorded{cmd(21, "1mA")};
        QTest::newRow("auto range") << "2636" << "comboBoxOutputVoltageRangeMode" << "自动量程"
                                    << Recorded{cmd(20, "自动量程")};
        QTest::newRow("measuring range other") << "2636" << "comboBoxMeasureVoltRange" << "2V" << Recorded{};
        // On a 2450, switching to the fixed range queues the current range 1A with code 21.
        QTest::newRow("fixed range 2450") << "2450" << "comboBoxOutputVoltageRangeMode" << "固定量程"
                                          << Recorded{cmd(21, "1A")};
        QTest::newRow("volt range 2450") << "2450" << "comboBoxVoltRange2450" << "200mV" << Recorded{cmd(19, "200mV")};
        QTest::newRow("curr range 2450") << "2450" << "comboBoxCurrRange2450" << "10uA" << Recorded{cmd(21, "10uA")};
        QTest::newRow("measuring range without 2636") << "2450" << "comboBoxMeasureVoltRange" << "自动量程"
                                                      << Recorded{};
    }
    void controlsQueueTheirCommand()
    {
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(Recorded, expected);
        SmuSimulator sim(simulatorModel(model), isUsbModel(model));
        Panel p;
        QVERIFY(p.openPatiently(sim, model));
        QComboBox *c = p.combo(name.toLatin1().constData());
        // Start away from the target so the change is real.
        {
            // The move to the starting item is made with signals blocked, so it queues nothing and
            // the choice below is a real change.
            const QSignalBlocker blocker(c);
            c->setCurrentIndex(c->findText(text) == 0 ? 1 : 0);
        }
        recorded.clear();
        c->setCurrentText(text);
        QCOMPARE(recorded, expected);
        // "其它" makes the speed combo editable and shows its set button; typed text is queued at
        // once with code 13, and picking a listed item hides the button and ends editing.
        if (text == "其它") {
            QVERIFY(!p.w("toolButtonOutputSetSpeed")->isHidden());
            QVERIFY(c->isEditable());
            recorded.clear();
            c->setEditText("5");
            QCOMPARE(recorded, Recorded({cmd(13, "5")}));
            c->setCurrentIndex(1);
            QVERIFY(p.w("toolButtonOutputSetSpeed")->isHidden());
            QVERIFY(!c->isEditable());
        }
        if (text == "重复滤波")
            QVERIFY(!p.w("lineEditOutputFilteringCount")->isHidden());
        QVERIFY(p.warnings.isEmpty());
    }

    void measuringRangeAfterA2636()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openSerial(sim));
        QComboBox *c = p.combo("comboBoxMeasureVoltRange");
        c->setCurrentIndex(2);
        recorded.clear();
        c->setCurrentIndex(0);
        QCOMPARE(recorded, Recorded({cmd(19, "10E-3")}));
    }

    // The four "确定" buttons of the source groups on each model: what the model cannot
    // take is refused with its warning and reaches neither the queue nor the wire; the
    // rest goes out with two decimals, judged as it is written (1515 mA is 1.52 A).
    void levelButtons_data()
    {
        QTest::addColumn<QString>("model");
        // The button column picks one of the four source controls; sent is the exact text expected
        // in the queued command.
        QTest::addColumn<QString>("button"); // level V, level I, limit I, limit V
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("sent");    // empty: refused
        QTest::addColumn<QString>("warning"); // empty: none

        const QString wrong = QStringLiteral("输入错误,请重新输入");
        const QString notAboveZero = QStringLiteral("输入限制值应大于0,请重新输入");
        const QString beyond = QStringLiteral("输入值超出源表量程,请重新输入");
        // Row names join the model, the button, the text and the trimmed unit, such as "2636 level
        // V \"500\" mV".
        auto row = [](const QString &model, const QString &button, const QString &text,
                      const QString &unit, const QString &sent, const QString &warning) {
            QTest::addRow("%s %s \"%s\" %s", qPrintable(model), qPrintable(button), qPrintable(text),
                          qPrintable(unit.trimmed()))
                << model << button << text << unit << sent << warning;
        };

        // Valid values keep their formatting.
        row("2636", "level V", "500", "mV", "5.00e-01", QString());
        row("2636", "level V", "1.2345", " V", "1.23e+00", QString());
        row("2636", "level V", "7", "aV", "7.00e-18", QString());
        row("2636", "level V", "-5", " V", "-5.00e+00", QString());
        row("2636", "level I", "3", "uA", "3.00e-06", QString());
        row("2636", "level I", "-1", "mA", "-1.00e-03", QString());
        row("2636", "limit I", "2", "mA", "2.00e-03", QString());
        row("2636", "limit V", "1", "uV", "1.00e-06", QString());

        // Texts that are no usable number.
        for (const char *button : {"level V", "level I"}) {
            const char *unit = button[6] == 'V' ? " V" : "mA";
            for (const char *text : {"", "abc", "nan", "inf", "-inf", "1e309"})
                row("2636", button, text, unit, "", wrong);
            // 26 nines is a finite number, so it gets the out-of-range warning, not the
            // input-error one.
            row("2636", button, "99999999999999999999999999", unit, "", beyond);
        }
        for (const char *button : {"limit I", "limit V"}) {
            const char *unit = button[6] == 'V' ? " V" : "mA";
            // A limit must be above zero: 0, -0 and -1 are refused with the same warning as
            // non-numbers, and 1e309, which overflows a double, counts as a non-number.
            for (const char *text : {"", "abc", "nan", "inf", "1e309", "0", "-0", "-1"})
                row("2636", button, text, unit, "", notAboveZero);
            row("2636", button, "99999999999999999999999999", unit, "", beyond);
        }
        // The number that reached the wire of the SCPI models.
        for (const char *model : {"2400", "2450", "2902"})
            row(model, "level V", "99999999999999999999999999", " V", "", beyond);

        // Range edges: voltage, current (given in mA where the range has more digits than
        // are sent), and both limits.
        struct Edge
        {
            // For each model: the highest voltage accepted, the first one refused, and the text
            // sent for the highest; then the same for current in mA, sent in amps.
            const char *model, *volts, *voltsAbove, *voltsSent, *milliamps, *milliampsAbove, *ampsSent;
        };
        // 2636: 202 V is sent as 2.02e+02 and 203 V is refused; 1510 mA goes out as 1.51e+00 while
        // 1515 mA is refused.
        for (const Edge &e : {Edge{"2400", "210", "211", "2.10e+02", "1050", "1060", "1.05e+00"},
                              Edge{"2450", "210", "211", "2.10e+02", "1050", "1060", "1.05e+00"},
                              Edge{"2636", "202", "203", "2.02e+02", "1510", "1515", "1.51e+00"},
                              Edge{"2902", "210", "211", "2.10e+02", "3030", "3040", "3.03e+00"}}) {
            row(e.model, "level V", e.volts, " V", e.voltsSent, QString());
            row(e.model, "level V", QString("-") + e.volts, " V", QString("-") + e.voltsSent, QString());
            row(e.model, "level V", e.voltsAbove, " V", "", beyond);
            row(e.model, "level V", QString("-") + e.voltsAbove, " V", "", beyond);
            row(e.model, "level I", e.milliamps, "mA", e.ampsSent, QString());
            row(e.model, "level I", e.milliampsAbove, "mA", "", beyond);
            row(e.model, "limit I", e.milliamps, "mA", e.ampsSent, QString());
            row(e.model, "limit I", e.milliampsAbove, "mA", "", beyond);
            row(e.model, "limit V", e.volts, " V", e.voltsSent, QString());
            row(e.model, "limit V", e.voltsAbove, " V", "", beyond);
        }
        // Typed above the edge, but what is sent is the edge.
        row("2636", "level V", "202.4", " V", "2.02e+02", QString());
        row("2400", "level V", "210400", "mV", "2.10e+02", QString());
    }
    void levelButtons()
    {
        QFETCH(QString, model);
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QFETCH(QString, sent);
        QFETCH(QString, warning);
        struct Controls
        {
            const char *edit, *unitCombo, *button;
            int code;
        };
        // Maps a button name to its edit, unit combo, button and the code it queues.
        const QHash<QString, Controls> controls = {
            {"level V", {"lineEditOutputVoltage", "comboBoxOutputVoltageUnit", "toolButtonOutputSetOutputVoltage", 7}},
            {"limit I", {"lineEditOutputClampCurrent", "comboBoxOutputCurrentClampUnit", "toolButtonOutputSetCurrentClamp", 22}},
            {"level I", {"lineEditOutputCurrent", "comboBoxOutputCurrentUnit", "toolButtonOutputSetOutputCurrent", 5}},
            {"limit V", {"lineEditOutputClampVoltage", "comboBoxOutputVoltageClampUnit", "toolButtonOutputSetVoltageClamp", 23}},
        };
        const Controls c = controls.value(button);
        // An unknown button name gives a default Controls whose edit is null.
        QVERIFY(c.edit);

        // The first row of a model opens its panel; a failed open is dropped so the next row of
        // that model tries again.
        std::unique_ptr<OpenPanel> &open = levelPanels[model];
        if (!open)
            open = std::make_unique<OpenPanel>(model);
        if (!open->opened) {
            open.reset(); // the next row tries again
            QFAIL("the panel did not open");
        }
        Panel &p = open->panel;
        SmuSimulator &sim = open->sim;
        QCOMPARE(p.form->model(), model);
        p.form->setSettingsEnabled(true); // as a page does before driving the levels
        p.w<QLineEdit>(c.edit)->setText(text);
        QComboBox *units = p.combo(c.unitCombo);
        // Some units have a leading space (" V"), matching the item texts exactly.
        units->setCurrentIndex(units->findText(unit));
        QCOMPARE(units->currentText(), unit);
        // Whatever the panel sent before (the opening, an earlier row) is on the wire.
        QVERIFY(p.settle());
        QVERIFY(sim.waitUntilTakenIn(5000));
        sim.clearMessages();
        recorded.clear();
        // After this flush, recorded, the simulator's messages and the warnings hold only what
        // this click causes.
        p.warnings.clear();

        p.click(c.button);
        QCOMPARE(p.warningTexts(), warning.isEmpty() ? QStringList() : QStringList{warning});
        // A refused value must queue nothing, and once the queue is idle and the simulator has
        // read everything, no message may have reached it.
        if (sent.isEmpty()) {
            QCOMPARE(recorded, Recorded());
        } else {
            QCOMPARE(recorded, Recorded({cmd(c.code, sent)}));
        }
        QVERIFY(p.settle());
        if (sent.isEmpty()) {
            QVERIFY(sim.waitUntilTakenIn(5000));
            QCOMPARE(sim.messages(), QList<QByteArray>());
        } else {
            auto onWire = [&] {
                for (const QByteArray &m : sim.messages())
                    if (m.contains(sent.toLatin1()))
                        return true;
                return false;
            };
            // Polls until some message on the wire contains the sent text.
            QTRY_VERIFY2(onWire(), qPrintable(sent));
        }
    }

    void filterCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("queued");
        QTest::newRow("0") << "0" << "";
        QTest::newRow("101") << "101" << "";
        QTest::newRow("abc") << "abc" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("-1") << "-1" << "";
        QTest::newRow("1") << "1" << "1";
        QTest::newRow("100") << "100" << "100";
        QTest::newRow("007") << "007" << "7";
    }
    void filterCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, queued);
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openPatiently(sim, "2636"));
        p.w<QLineEdit>("lineEditOutputFilteringCount")->setText(text);
        recorded.clear();
        p.click("toolButtonOutputSetFilterCount");
        if (queued.isEmpty()) {
            QCOMPARE(recorded, Recorded());
            QCOMPARE(p.warningTexts(), QStringList{"滤波次数输入错误"});
        } else {
            QCOMPARE(recorded, Recorded({cmd(17, queued)}));
            QVERIFY(p.warnings.isEmpty());
        }
    }

    void readingIsRelayed()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        sim.setReading(1.25, 3e-3);
        Panel p;
        QSignalSpy readings(p.form.get(), SIGNAL(retVoltageAndCurrent(double, double)));
        QVERIFY(p.openSerial(sim));
        recorded.clear();
        p.click("pbReadVoltCurrent");
        QCOMPARE(recorded, Recorded({cmd(10)}));
        QTRY_COMPARE_WITH_TIMEOUT(readings.size(), 1, 5000);
        QCOMPARE(readings.at(0).at(0).toDouble(), 1.25);
        QCOMPARE(readings.at(0).at(1).toDouble(), 3e-3);
    }

    // Controls used while no instrument is open.
    void closedControls_data()
    {
        // An empty debug line marks the read button, which must stay silent with no warning at
        // all.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("debugLine");
        QTest::newRow("filter count") << "toolButtonOutputSetFilterCount" << "+++++ 207";
        QTest::newRow("voltage") << "toolButtonOutputSetOutputVoltage" << "+++++ 208";
        QTest::newRow("current limit") << "toolButtonOutputSetCurrentClamp" << "+++++ 209";
        QTest::newRow("output switch") << "toolButtonOutputEnable" << "+++++ 210";
        QTest::newRow("current") << "toolButtonOutputSetOutputCurrent" << "+++++ 211";
        QTest::newRow("voltage limit") << "toolButtonOutputSetVoltageClamp" << "+++++ 212";
        QTest::newRow("send command") << "sendCommand" << "+++++ 201";
        QTest::newRow("read vi") << "pbReadVoltCurrent" << "";
    }
    void closedControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, debugLine);
        Panel p;
        p.form->setSettingsEnabled(true);
        // Without an instrument no value is judged: the warning is the closed one.
        for (const char *edit : {"lineEditOutputVoltage", "lineEditOutputClampCurrent",
                                 "lineEditOutputCurrent", "lineEditOutputClampVoltage"})
            p.w<QLineEdit>(edit)->setText(QStringLiteral("abc"));
        clearCapturedLines();
        // sendCommand is called directly, since no widget stands for it; it must refuse while
        // nothing is open.
        if (name == "sendCommand") {
            SMUCommand c;
            c.code = 10;
            QVERIFY(!p.form->sendCommand(c));
        } else {
            p.click(name.toLatin1().constData());
        }
        if (debugLine.isEmpty()) {
            QVERIFY(p.warnings.isEmpty());
        } else {
            // The control prints its own debug line and gives one warning; the output switch and
            // lamp stay off in every row.
            QVERIFY(capturedLines().contains(debugLine));
            QCOMPARE(p.warningTexts(), QStringList{"源表异常"});
        }
        QCOMPARE(p.w<QToolButton>("toolButtonOutputEnable")->text(), QStringLiteral("输出"));
        QCOMPARE(p.w<QLabel>("labelEnableStatus")->property("status"), QVariant(false));
    }

    void settingComboSnapsBackWhileClosed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("debugLine");
        QTest::newRow("panel") << "comboBoxOutputPanel" << "+++++ 202";
        QTest::newRow("wiring") << "comboBoxOutputWiring" << "+++++ 203";
        QTest::newRow("speed") << "comboBoxOutputSpeed" << "+++++ 204";
        QTest::newRow("zeroing") << "comboBoxOutputZeroing" << "+++++ 205";
        QTest::newRow("filter") << "comboBoxOutputFiltering" << "+++++ 206";
    }
    void settingComboSnapsBackWhileClosed()
    {
        QFETCH(QString, name);
        QFETCH(QString, debugLine);
        Panel p;
        p.form->setSettingsEnabled(true);
        QComboBox *c = p.combo(name.toLatin1().constData());
        clearCapturedLines();
        c->setCurrentIndex(1);
        QCOMPARE(c->currentIndex(), 0);
        QCOMPARE(capturedLines().count(debugLine), 1); // the handler ran once
        QCOMPARE(p.warningTexts(), QStringList{"源表异常"});

        // After an accepted change the remembered item is that one.
        SmuSimulator sim(SmuSimulator::K2636, false);
        QVERIFY(p.openSerial(sim));
        // A change accepted while open becomes the remembered item, so a refused change later goes
        // back to 1, not to 0.
        c->setCurrentIndex(1);
        p.click("toolButtonSerialClose");
        p.form->setSettingsEnabled(true);
        p.warnings.clear();
        c->setCurrentIndex(0);
        QCOMPARE(c->currentIndex(), 1);
        QCOMPARE(p.warningTexts(), QStringList{"源表异常"});
    }

    void typedSpeedIsRememberedAsNoItem()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openSerial(sim));
        QComboBox *c = p.combo("comboBoxOutputSpeed");
        c->setCurrentText("其它");
        c->setEditText("0.5");
        p.click("toolButtonSerialClose");
        p.form->setSettingsEnabled(true);
        c->setCurrentIndex(1);
        QCOMPARE(c->currentIndex(), -1);
    }

    void failedOpenings_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no port listed") << "no port" << "未发现设备";
        QTest::newRow("port does not open") << "bad port" << "打开设备失败";
        QTest::newRow("custom baud left empty") << "empty custom" << "打开设备失败";
        QTest::newRow("silent serial instrument") << "silent" << "未发现设备";
        QTest::newRow("identification with three fields") << "three fields" << "未发现设备";
        QTest::newRow("USB resource not listed") << "usb path" << "打开USB设备失败";
        QTest::newRow("silent USB instrument") << "usb silent" << "未发现USB设备";
    }
    void failedOpenings()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, warning);
        SmuSimulator sim(SmuSimulator::K2636, false);
        SmuSimulator usb(SmuSimulator::K2450, true);
        Panel p;
        QComboBox *ports = p.combo("comboBoxSerialPorts");
        // The port list is emptied, so only the scenario's own port is listed.
        ports->clear();
        if (scenario == "no port") {
            p.click("toolButtonSerialOpen");
        } else if (scenario == "bad port") {
            ports->addItem("/nonexistent/tty");
            p.click("toolButtonSerialOpen");
        } else if (scenario == "empty custom") {
            QComboBox *baud = p.combo("comboBoxSerialBaudRate");
            baud->setCurrentText("Custom");
            // activated is invoked by hand, as a user's choice would emit it; setCurrentText does
            // not emit it, and it is this signal that makes the combo editable.
            QMetaObject::invokeMethod(baud, "activated", Q_ARG(QString, "Custom"));
            QVERIFY(baud->isEditable());
            QVERIFY(baud->currentText().isEmpty());
            p.openSerial(sim);
        } else if (scenario == "silent" || scenario == "three fields") {
            if (scenario == "silent")
                sim.setBehaviour(SmuSimulator::Silent);
            else
                sim.setIdentity("Keithley Instruments Inc., Model 2636B, 4321234");
            p.openSerial(sim);
        } else {
            VisaTestSeam::install({{kUsbResource, usb.slavePath().toStdString()}});
            p.selectModel("2450");
            // The field gets the simulator's path instead of the mapped resource, so the USB open
            // fails.
            if (scenario == "usb path")
                p.w<QLineEdit>("lineEditUSBResourceString")->setText(usb.slavePath());
            else
                usb.setBehaviour(SmuSimulator::Silent);
            p.click("toolButtonUSBOpen");
        }
        QCOMPARE(p.warningTexts(), QStringList{warning});
        // Every failure leaves the panel as before: no worker, no SourceMaster, both open buttons
        // enabled and the settings disabled.
        QVERIFY(!p.form->isOpened());
        QVERIFY(!p.form->worker());
        QVERIFY(!p.form->findChild<SourceMaster *>());
        QVERIFY(p.w("toolButtonSerialOpen")->isEnabled());
        QVERIFY(p.w("toolButtonUSBOpen")->isEnabled());
        QVERIFY(!p.w("groupBoxSMUOutputGeneralSetting")->isEnabled());

        if (scenario == "silent" || scenario == "three fields") {
            // Nothing reached the device after the identification; no output-off warning.
            QTest::qWait(100);
            // Only the identification query reached the device.
            QCOMPARE(sim.messages(), QList<QByteArray>({"*IDN?"}));
            // A second try starts afresh.
            sim.setBehaviour(SmuSimulator::Normal);
            sim.setIdentity("Keithley Instruments Inc., Model 2636B, 4321234, 3.2.2");
            p.warnings.clear();
            QVERIFY(p.openSerial(sim));
            QVERIFY(p.warnings.isEmpty());
        }
    }

    void customBaudRateOpensAtTheTypedRate()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QComboBox *baud = p.combo("comboBoxSerialBaudRate");
        baud->setCurrentText("Custom");
        QMetaObject::invokeMethod(baud, "activated", Q_ARG(QString, "Custom"));
        baud->setEditText("250000");
        QVERIFY(p.openSerial(sim));
        QCOMPARE(terminalBaud(sim.slavePath().toLocal8Bit().constData()), 250000);
        p.click("toolButtonSerialClose");
        // Picking a listed rate again by the same signal ends editing.
        baud->setCurrentIndex(0);
        QMetaObject::invokeMethod(baud, "activated", Q_ARG(QString, "9600"));
        QVERIFY(!baud->isEditable());
    }

    void outputSwitch()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openSerial(sim));
        auto *button = p.w<QToolButton>("toolButtonOutputEnable");
        auto *lamp = p.w<QLabel>("labelEnableStatus");
        recorded.clear();
        button->click();
        QCOMPARE(button->text(), QStringLiteral("关闭"));
        QCOMPARE(lamp->property("status"), QVariant(true));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("输出"));
        QCOMPARE(lamp->property("status"), QVariant(false));
        QCOMPARE(recorded, Recorded({cmd(2), cmd(3)}));

        // setOutputStatus changes only what is shown; recorded stays at two commands.
        p.form->setOutputStatus(true);
        QCOMPARE(button->text(), QStringLiteral("关闭"));
        QCOMPARE(lamp->property("status"), QVariant(true));
        QCOMPARE(recorded.size(), 2);

        // A stalled instrument: one reading in hand, ten pending; the next press is refused.
        sim.setBehaviour(SmuSimulator::Silent);
        p.form->setOutputStatus(false);
        SMUCommand read;
        read.code = 10;
        QVERIFY(p.form->sendCommand(read));
        QTest::qWait(50); // the thread takes the first one in hand
        // With one read in the thread's hands, ten more fill the queue and the eleventh is refused
        // with the queue-full warning.
        for (int i = 0; i < 10; ++i)
            QVERIFY(p.form->sendCommand(read));
        QVERIFY(!p.form->sendCommand(read));
        QCOMPARE(p.warningTexts(), QStringList{SMUDeviceForm::queueFullText()});
        // A press while the queue is full is refused too: the display stays off and a second
        // warning is added.
        button->click();
        QCOMPARE(button->text(), QStringLiteral("输出"));
        QCOMPARE(lamp->property("status"), QVariant(false));
        QCOMPARE(p.warningTexts().size(), 2);
        // Destroying the panel ends the stall after the reading in hand.
    }

    void modeSetUpShowsTheOutputOff_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("code");
        for (const char *model : {"2400", "2450", "2636", "2902"}) {
            QTest::addRow("%s, voltage", model) << model << "单阶恒压输出" << 0;
            QTest::addRow("%s, current", model) << model << "单阶恒流输出" << 1;
        }
    }
    // Every model's set-up resets the instrument, which switches the output off: the
    // switch and the indicator say so, and nothing else is sent for it.
    void modeSetUpShowsTheOutputOff()
    {
        // The output is switched on first and the simulator must report it on, so the switch back
        // to off is visible.
        QFETCH(QString, model);
        QFETCH(QString, mode);
        QFETCH(int, code);
        OpenPanel o(model);
        QVERIFY(o.opened);
        Panel &p = o.panel;
        QVERIFY(p.settle());
        auto *button = p.w<QToolButton>("toolButtonOutputEnable");
        auto *lamp = p.w<QLabel>("labelEnableStatus");
        button->click();
        QVERIFY(p.settle());
        QTRY_VERIFY(o.sim.outputOn());
        QComboBox *c = p.combo("comboBoxOutputMeasurementSetting");
        {
            const QSignalBlocker blocker(c);
            c->setCurrentIndex(c->findText(mode) == 0 ? 1 : 0);
        }
        recorded.clear();
        c->setCurrentText(mode);
        // The mode change queues only its set-up code, yet the button and lamp show the output off
        // at once.
        QCOMPARE(recorded, Recorded{cmd(code)});
        QCOMPARE(button->text(), QStringLiteral("输出"));
        QCOMPARE(lamp->property("status"), QVariant(false));
        QVERIFY(p.settle());
        QTRY_VERIFY(!o.sim.outputOn());
        QVERIFY(p.warnings.isEmpty());

        // One press switches it on again.
        recorded.clear();
        // A single press after the set-up queues code 2 and lights the lamp.
        button->click();
        QCOMPARE(recorded, Recorded{cmd(2)});
        QCOMPARE(lamp->property("status"), QVariant(true));
    }

    void modelChangeClosesTheOpenInstrument()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        SmuSimulator usb(SmuSimulator::K2450, true);
        Panel p;
        QVERIFY(p.openSerial(sim));
        VisaTestSeam::install({{kUsbResource, usb.slavePath().toStdString()}});
        p.selectModel("2450");
        // Written before the close returns; the simulator thread reads it when it can.
        QTRY_VERIFY(sim.messages().contains("smua.source.output = smua.OUTPUT_OFF"));
        QVERIFY(!p.form->isOpened());
        QVERIFY(!p.form->worker());
        QVERIFY(!p.form->findChild<SourceMaster *>());
        QCOMPARE(p.w<QLabel>("labelModelName")->text(), QStringLiteral("未发现源表"));
        // The USB field now shows the resource that the seam lists for the 2450; the serial group
        // is hidden and the USB group shown.
        QCOMPARE(p.w<QLineEdit>("lineEditUSBResourceString")->text(), QString(kUsbResource));
        QVERIFY(p.w("groupBoxSMUSerialSetting")->isHidden());
        QVERIFY(!p.w("groupBoxSMUUSBSetting")->isHidden());

        VisaTestSeam::install({});
        p.selectModel("2636");
        // With an empty seam the field shows RET_NULL after switching back.
        QCOMPARE(p.w<QLineEdit>("lineEditUSBResourceString")->text(), QStringLiteral("RET_NULL"));
        QVERIFY(p.warnings.isEmpty());
    }

    void closeEndsAndIsDoneOnce()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QVERIFY(p.openSerial(sim));
        QVERIFY(p.settle());
        sim.setBehaviour(SmuSimulator::Silent);
        SMUCommand read;
        read.code = 10;
        QVERIFY(p.form->sendCommand(read));
        bool sentDuringClose = true;
        // The timer fires only while the close below is still running, so the close must keep
        // handling events; during it sendCommand is refused and a second click does nothing.
        QTimer::singleShot(300, p.form.get(), [&] {
            sentDuringClose = p.form->sendCommand(read);
            p.click("toolButtonSerialClose"); // a second quick click
        });
        QElapsedTimer t;
        t.start();
        p.click("toolButtonSerialClose");
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(!sentDuringClose);
        QVERIFY(!p.form->isOpened());
        // One from the close's own command, one from the worker as it goes; both are
        // written before the close returns, so no third can follow.
        QTRY_COMPARE(sim.messages().count("smua.source.output = smua.OUTPUT_OFF"), 2);
        // A single warning comes out of the stalled close; the lamp is off and the panel can be
        // opened again.
        QCOMPARE(p.warningTexts(), QStringList{"源表异常"});
        QCOMPARE(p.w<QLabel>("labelEnableStatus")->property("status"), QVariant(false));
        QVERIFY(p.w("toolButtonSerialOpen")->isEnabled());
    }

    void destroyingWhileOpenSwitchesTheOutputOff_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("off");
        QTest::newRow("2636") << "2636" << QByteArray("smua.source.output = smua.OUTPUT_OFF");
        QTest::newRow("2450") << "2450" << QByteArray(":OUTP OFF\n");
    }
    void destroyingWhileOpenSwitchesTheOutputOff()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, off);
        SmuSimulator sim(simulatorModel(model), isUsbModel(model));
        {
            Panel p;
            QVERIFY(p.openPatiently(sim, model));
            QVERIFY(p.settle());
            p.click("toolButtonOutputEnable");
        }
        QTRY_VERIFY(sim.messages().contains(off));
    }

    // A reply that comes after its time-out is not taken for the next reading.
    void lateReplyIsNotTheNextReading()
    {
        SmuSimulator sim(SmuSimulator::K2636, false);
        Panel p;
        QSignalSpy readings(p.form.get(), SIGNAL(retVoltageAndCurrent(double, double)));
        QVERIFY(p.openSerial(sim));
        QVERIFY(p.settle());
        sim.setReading(1.0, 1e-3);
        // The first reply comes after 2500 ms, past the panel's time-out for the read; the second
        // read is answered at once with 2.6.
        sim.setBehaviour(SmuSimulator::Late, 2500);
        SMUCommand read;
        read.code = 10;
        QVERIFY(p.form->sendCommand(read));
        QTest::qWait(200);
        sim.setBehaviour(SmuSimulator::Normal);
        sim.setReading(2.6, 2e-3);
        QVERIFY(p.form->sendCommand(read));
        QTRY_COMPARE_WITH_TIMEOUT(readings.size(), 1, 8000);
        QVERIFY(p.settle());
        // The extra wait lets a stray second signal show up, which the count of 1 then rules out.
        QTest::qWait(100);
        QCOMPARE(readings.size(), 1);
        QCOMPARE(readings.at(0).at(0).toDouble(), 2.6);
    }
};

// QTEST_MAIN makes the application object that the panel's widgets need.
QTEST_MAIN(TestSMUDeviceForm)
#include "tst_smudeviceform.moc"
