/*
 * Unit tests of the four model workers against RecordingPort, which records each write as one wire
 * entry and answers queries through a responder function. onWire builds the exact expected bytes
 * per link: literal commands gain a trailing zero byte on serial, and text-form commands lose
 * their last byte on USB. The tables cover every command code per model, refusal of typed text
 * that is not a plain number or fixed word, identification and reading parsing with stale input
 * left in the port, trace reads, and the output-off sent on deletion, including the USB reopen.
 * Commands go through SourceMaster::dispatch without a queue thread.
 */
#include "instruments/smu2400worker.h"
#include "instruments/smu2450worker.h"
#include "instruments/smu2636worker.h"
#include "instruments/smu2902worker.h"
#include "instruments/sourcemaster.h"
#include "recordingport.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// Model type as the queue thread knows it, and the link each model is used on.
enum Type { K2400 = 0, K2450 = 1, K2636 = 2, K2902 = 3 };

// The 2450 and 2902 run on USB, and the 2400 and 2636 on serial.
RecordingPort::Link linkOf(int type)
{
    return type == K2450 || type == K2902 ? RecordingPort::Usb : RecordingPort::Serial;
}

// "L:text" a literal command (its zero counted), "T:text" a text-form one; as the
// given link puts it on the wire.
QList<QByteArray> onWire(const QStringList &commands, RecordingPort::Link link)
{
    QList<QByteArray> out;
    for (const QString &c : commands) {
        // mid(2) strips the two-character "L:" or "T:" tag.
        QByteArray text = c.mid(2).toUtf8();
        const bool literal = c.startsWith("L:");
        // For example, L: ":OUTP ON\n" on serial becomes ":OUTP ON\n" plus a zero byte. T:
        // ":SOUR:CURR:LEV 1.0000e-04\n" on USB becomes the same text without its line feed. The
        // other two combinations pass unchanged.
        if (link == RecordingPort::Serial) {
            if (literal)
                text.append('\0');
        } else if (!literal) {
            text.chop(1);
        }
        out << text;
    }
    return out;
}

// Tags each text as literal, so onWire adds the zero byte on serial.
QStringList L(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString("L:") + QString::fromUtf8(t);
    return out;
}

// Tags each text as text-form, so onWire chops the last byte on USB.
QStringList T(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString("T:") + QString::fromUtf8(t);
    return out;
}

// Owns the raw worker that createWorker returns, so the worker and its output-off on deletion go
// when the test's scope ends.
std::unique_ptr<SMUPortWorkerBase> makeWorker(int type, CommPortBase *port)
{
    return std::unique_ptr<SMUPortWorkerBase>(SourceMaster::createWorker(port, type));
}

// Replies by command, as an instrument would give them.
std::function<QByteArray(const QByteArray &)> answers(const QMap<QByteArray, QByteArray> &table)
{
    // The table is captured by value so the responder outlives the caller's map. A command not in
    // the table gets an empty QByteArray, which acts as a silent instrument.
    return [table](const QByteArray &command) { return table.value(command); };
}
} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestSmuWorkers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SpectrumCommon::registerMetaTypes(); }

    // Every command code on every model: the exact bytes that reach the wire.
    void commandBytes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");

        // v1 and i1 are the 2400's voltage- and current-source setups, v2 the 2450's voltage setup
        // and v3 the 2902's. All of them are literal commands.
        const QStringList v1 = L({"*RST\n", ":SOUR:FUNC VOLT\n", ":SOUR:VOLT:MODE FIXED\n", ":SOUR:VOLT:RANG 20\n",
                                  ":SOUR:VOLT:PROT 20\n", ":SOUR:VOLT:LEV 0\n", ":SENS:CURR:PROT 0.5\n",
                                  ":SENS:FUNC \"CURR\"\n", ":SENS:CURR:RANG:AUTO ON\n", ":DISP:DIG 6\n",
                                  ":FORM:ELEM VOLT,CURR\n"});
        const QStringList i1 = L({"*RST\n", ":SOUR:FUNC CURR\n", ":SOUR:CURR:MODE FIXED\n", ":SOUR:CURR:RANG 0.3\n",
                                  ":SOUR:CURR:LEV 0\n", ":SENS:VOLT:PROT 3.3\n", ":SENS:VOLT:RANG 3.3\n",
                                  ":SENS:FUNC \"VOLT\"\n", ":FORM:ELEM VOLT,CURR\n"});
        const QStringList v2 = L({"*RST\n", ":SOUR:FUNC VOLT\n", ":SOUR:VOLT:RANG 20\n", ":SOUR:VOLT:PROT PROT20\n",
                                  ":SOUR:VOLT:ILIMit 0.5\n", ":SENS:CURR:RANG:AUTO ON\n", ":DISP:DIG 6\n",
                                  ":SOUR:VOLT:LEV 0\n"});
        const QStringList v3 = L({"*RST\n", "*CLS\n", ":SOUR1:FUNC:MODE VOLT\n", ":SOUR1:VOLT:MODE FIXED\n",
                                  ":SOUR1:VOLT:RANG:AUTO 1\n", ":SENS1:CURR:PROT 0.5\n", ":SENS1:CURR:RANG:AUTO 1\n",
                                  ":SOUR:VOLT:LEV 0\n"});
        // The expected list for rows that must put nothing on the wire.
        const QStringList none;

        // Shared SCPI rows, the same on the three SCPI models.
        for (int type : {K2400, K2450, K2902}) {
            // Row names carry the model number, mapped from the enum.
            const QString m = QString::number(type == K2400 ? 2400 : type == K2450 ? 2450 : 2902);
            auto row = [&](const char *name, int code, const QString &value, const QStringList &exp) {
                QTest::newRow(qPrintable(m + " " + name)) << type << code << value << exp;
            };
            row("output on", 2, "", L({":OUTP ON\n"}));
            row("output off", 3, "", L({":OUTP OFF\n"}));
            row("measure current does nothing", 4, "", none);
            row("measure voltage does nothing", 6, "", none);
            // Commands that carry a typed number are text-form with the text copied in verbatim;
            // commands chosen by a fixed word are literal.
            row("current level", 5, "1.0000e-04", T({":SOUR:CURR:LEV 1.0000e-04\n"}));
            row("voltage level", 7, "5.00e-01", T({":SOUR:VOLT:LEV 5.00e-01\n"}));
            row("warm reading does nothing", 9, "", none);
            // Terminals are chosen by fixed option words; a word outside the set writes nothing.
            row("front terminals", 11, "前面板", L({":ROUT:TERM FRON\n"}));
            row("rear terminals", 11, "后面板", L({":ROUT:TERM REAR\n"}));
            row("unknown terminal choice", 11, "侧面板", none);
            row("2-wire", 12, "2线制", L({":SYST:RSEN OFF\n"}));
            row("4-wire", 12, "4线制", L({":SYST:RSEN ON\n"}));
            // Each speed word sets both current and voltage NPLC in one compound line, and an
            // unlisted word sends nothing.
            row("speed fast", 13, "高速", L({":SENS:CURR:NPLC 0.01;:SENS:VOLT:NPLC 0.01;\n"}));
            row("speed medium", 13, "中速", L({":SENS:CURR:NPLC 0.1;:SENS:VOLT:NPLC 0.1;\n"}));
            row("speed default", 13, "缺省", L({":SENS:CURR:NPLC 1;:SENS:VOLT:NPLC 1;\n"}));
            row("speed precise", 13, "高精度", L({":SENS:CURR:NPLC 10;:SENS:VOLT:NPLC 10;\n"}));
            row("speed other", 13, "其它", none);
            row("nplc", 14, "0.1", T({":SENS:VOLT:NPLC 0.1\n"}));
            row("auto-zero on", 15, "开启", L({":SYST:AZER:STAT ON\n"}));
            row("auto-zero off", 15, "关闭", L({":SYST:AZER:STAT OFF\n"}));
            row("auto-zero once", 15, "单次", L({":SYST:AZER:STAT ONCE\n"}));
            row("filter off", 16, "关闭", L({":SENS:AVER OFF\n"}));
            row("filter moving", 16, "滑动滤波", L({":SENS:AVER:TCON MOV\n", ":SENS:AVER ON\n"}));
            row("filter repeat", 16, "重复滤波", L({":SENS:AVER:TCON REP\n", ":SENS:AVER ON\n"}));
            row("filter count", 17, "10", T({":SENS:AVER:COUN 10\n"}));
            row("voltage clamp", 23, "3.000e+00", T({":SENS:VOLT:PROT 3.000e+00\n"}));
            // The 2400 reads with a single query, covered in its own row; the other two query
            // voltage and current separately.
            if (type != K2400)
                row("reading", 10, "", L({":MEAS:VOLT?\n", ":MEAS:CURR?\n"}));
            // Unused and out-of-range codes, including -1 and 30, write nothing on any of the
            // three.
            row("code 24", 24, "x", none);
            row("code 25", 25, "x", none);
            row("code 30", 30, "x", none);
            row("code -1", -1, "x", none);
        }

        auto row = [](const char *name, int type, int code, const QString &value, const QStringList &exp) {
            QTest::newRow(name) << type << code << value << exp;
        };
        // 2400
        row("2400 voltage source", K2400, 0, "", v1);
        row("2400 current source", K2400, 1, "", i1);
        row("2400 reset does nothing", K2400, 8, "", none);
        row("2400 reading", K2400, 10, "", L({":READ?\n"}));
        row("2400 range mode auto", K2400, 18, "自动量程", L({":SENS:VOLT:RANG:AUTO ON\n"}));
        row("2400 range mode fixed", K2400, 18, "固定量程", L({":SENS:VOLT:RANG:AUTO OFF\n"}));
        // The 2400 has no 20 mV range and no 10 nA or 100 nA current range; those choices, like
        // unknown ones, write nothing.
        row("2400 20mV range unsupported", K2400, 19, "20mV", none);
        row("2400 200mV range", K2400, 19, "200mV", T({":SOUR:VOLT:RANG 0.2\n"}));
        row("2400 2V range", K2400, 19, "2V", T({":SOUR:VOLT:RANG 2\n"}));
        row("2400 20V range", K2400, 19, "20V", T({":SOUR:VOLT:RANG 20\n"}));
        row("2400 200V range", K2400, 19, "200V", T({":SOUR:VOLT:RANG 200\n"}));
        row("2400 unknown voltage range", K2400, 19, "5V", none);
        row("2400 current range mode does nothing", K2400, 20, "自动量程", none);
        row("2400 10nA unsupported", K2400, 21, "10nA", none);
        row("2400 100nA unsupported", K2400, 21, "100nA", none);
        // The 2400 writes current ranges in plain decimal amps, for example 1 uA as 0.000001.
        row("2400 1uA", K2400, 21, "1uA", T({":SOUR:CURR:RANG 0.000001\n"}));
        row("2400 10uA", K2400, 21, "10uA", T({":SOUR:CURR:RANG 0.00001\n"}));
        row("2400 100uA", K2400, 21, "100uA", T({":SOUR:CURR:RANG 0.0001\n"}));
        row("2400 1mA", K2400, 21, "1mA", T({":SOUR:CURR:RANG 0.001\n"}));
        row("2400 10mA", K2400, 21, "10mA", T({":SOUR:CURR:RANG 0.01\n"}));
        row("2400 100mA", K2400, 21, "100mA", T({":SOUR:CURR:RANG 0.1\n"}));
        row("2400 1A", K2400, 21, "1A", T({":SOUR:CURR:RANG 1\n"}));
        row("2400 unknown current range", K2400, 21, "2A", none);
        // The 2400 current clamp sets both the sense range and the protection to the same typed
        // value.
        row("2400 current clamp", K2400, 22, "1.000e-01", T({":SENS:CURR:RANG 1.000e-01\n", ":SENS:CURR:PROT 1.000e-01\n"}));
        row("2400 source mode does nothing", K2400, 26, "volt", none);
        row("2400 sense mode is the base", K2400, 27, "volt", none);
        row("2400 raw text is the base", K2400, 28, "*RST\n", none);
        row("2400 trace read is the base", K2400, 29, "", none);
        // 2450
        row("2450 voltage source", K2450, 0, "", v2);
        row("2450 current source", K2450, 1, "", L({"*RST\n", ":SOUR:FUNC CURR\n"}));
        row("2450 reset", K2450, 8, "", L({"*RST\n"}));
        row("2450 range mode auto", K2450, 18, "自动量程", L({":SENS:VOLT:RANG:AUTO ON\n"}));
        row("2450 20mV range", K2450, 19, "20mV", T({":SOUR:VOLT:RANG 0.02\n"}));
        row("2450 200mV range", K2450, 19, "200mV", T({":SOUR:VOLT:RANG 0.2\n"}));
        row("2450 200V range", K2450, 19, "200V", T({":SOUR:VOLT:RANG 200\n"}));
        // On the 2450, and on the 2902 below, an unrecognised voltage range falls back to 20 V
        // instead of being dropped.
        row("2450 unknown voltage range is 20V", K2450, 19, "5V", T({":SOUR:VOLT:RANG 20\n"}));
        row("2450 current range mode auto", K2450, 20, "自动量程", L({":SENS:CURR:RANG:AUTO ON\n"}));
        row("2450 current range mode fixed", K2450, 20, "固定量程", L({":SENS:CURR:RANG:AUTO OFF\n"}));
        // 2450 current ranges go to the sense range in exponent form, for example 10 nA as 1.0E-8.
        row("2450 10nA", K2450, 21, "10nA", T({":SENS:CURR:RANG 1.0E-8\n"}));
        row("2450 100nA", K2450, 21, "100nA", T({":SENS:CURR:RANG 1.0E-7\n"}));
        row("2450 1uA", K2450, 21, "1uA", T({":SENS:CURR:RANG 1.0E-6\n"}));
        row("2450 10uA", K2450, 21, "10uA", T({":SENS:CURR:RANG 1.0E-5\n"}));
        row("2450 100uA", K2450, 21, "100uA", T({":SENS:CURR:RANG 1.0E-4\n"}));
        row("2450 1mA", K2450, 21, "1mA", T({":SENS:CURR:RANG 1.0E-3\n"}));
        row("2450 10mA", K2450, 21, "10mA", T({":SENS:CURR:RANG 1.0E-2\n"}));
        row("2450 100mA", K2450, 21, "100mA", T({":SENS:CURR:RANG 1.0E-1\n"}));
        row("2450 1A", K2450, 21, "1A", T({":SENS:CURR:RANG 1.0E0\n"}));
        row("2450 unknown current range", K2450, 21, "2A", none);
        row("2450 current clamp", K2450, 22, "0.5", T({":SOUR:VOLT:ILIMit 0.5\n"}));
        // Code 26 inserts the value only for the lower-case words curr and volt; other spellings
        // are refused in the refusal table.
        row("2450 source current", K2450, 26, "curr", T({"SOUR:FUNC curr\n"}));
        row("2450 source voltage", K2450, 26, "volt", T({"SOUR:FUNC volt\n"}));
        row("2450 sense current", K2450, 27, "\"CURR\"", T({"SENSE:FUNC \"CURR\"\n"}));
        row("2450 raw text", K2450, 28, "SOUR:VOLT:ILIM 1\n", T({"SOUR:VOLT:ILIM 1\n"}));
        // Code 29 only reads a reply and writes nothing.
        row("2450 trace read writes nothing", K2450, 29, "", none);
        // 2902
        row("2902 voltage source", K2902, 0, "", v3);
        row("2902 current source", K2902, 1, "", L({"*RST\n", ":SOUR:FUNC CURR\n"}));
        row("2902 reset does nothing", K2902, 8, "", none);
        row("2902 range mode auto", K2902, 18, "自动量程", L({":SOUR1:VOLT:RANG:AUTO 1\n"}));
        row("2902 range mode fixed", K2902, 18, "固定量程", L({":SOUR1:VOLT:RANG:AUTO 0\n"}));
        row("2902 unknown voltage range is 20V", K2902, 19, "abc", T({":SOUR:VOLT:RANG 20\n"}));
        row("2902 current range mode auto", K2902, 20, "自动量程", L({":SENS:CURR:RANG:AUTO ON\n"}));
        row("2902 1mA", K2902, 21, "1mA", T({":SENS:CURR:RANG 1.0E-3\n"}));
        row("2902 current clamp", K2902, 22, "0.5", T({":SENS:CURR:PROT 0.5\n"}));
        row("2902 source mode does nothing", K2902, 26, "curr", none);
        row("2902 raw text is the base", K2902, 28, "*RST\n", none);
        // 2636: one line each, a line feed appended (two when the text has one).
        row("2636 voltage source", K2636, 0, "",
            T({"localnode.linefreq = 50\n", "smua.sense = smua.SENSE_LOCAL\n", "smua.reset()\n",
               "smua.source.func = smua.OUTPUT_DCVOLTS\n", "smua.source.rangev = 20\n",
               "smua.source.limiti = 500e-3\n", "smua.measure.autorangei = smua.AUTORANGE_ON\n",
               "smua.measure.autozero = smua.AUTOZERO_ONCE\n", "smua.measure.nplc = 0.1\n"}));
        row("2636 current source", K2636, 1, "",
            T({"localnode.linefreq = 50\n", "smua.sense = smua.SENSE_LOCAL\n", "smua.reset()\n",
               "smua.source.func = smua.OUTPUT_DCAMPS\n", "smua.source.rangei = 10e-3\n",
               "smua.source.limitv = 3\n", "smua.measure.autorangev = smua.AUTORANGE_ON\n",
               "smua.measure.autozero = smua.AUTOZERO_ONCE\n", "smua.measure.nplc = 0.1\n"}));
        row("2636 output on", K2636, 2, "", T({"smua.source.output = smua.OUTPUT_ON\n"}));
        row("2636 output off", K2636, 3, "", T({"smua.source.output = smua.OUTPUT_OFF\n"}));
        // Unlike the SCPI models, the 2636 sends a line for codes 4 and 6, and it has no terminal
        // selection.
        row("2636 measure current", K2636, 4, "", T({"smua.measure.i()\n"}));
        row("2636 measure voltage", K2636, 6, "", T({"smua.measure.v()\n"}));
        row("2636 current level", K2636, 5, "1e-3", T({"smua.source.leveli = 1e-3\n\n"}));
        row("2636 voltage level", K2636, 7, "2.5", T({"smua.source.levelv = 2.5\n\n"}));
        row("2636 current clamp", K2636, 22, "0.5", T({"smua.source.limiti = 0.5\n\n"}));
        row("2636 voltage clamp", K2636, 23, "3", T({"smua.source.limitv = 3\n\n"}));
        row("2636 reset", K2636, 8, "", T({"smua.reset()\n"}));
        row("2636 source current", K2636, 26, "curr", T({"smua.source.func = smua.OUTPUT_DCAMPS\n"}));
        row("2636 source voltage", K2636, 26, "volt", T({"smua.source.func = smua.OUTPUT_DCVOLTS\n"}));
        row("2636 source other", K2636, 26, "VOLT", none);
        row("2636 front terminals send nothing", K2636, 11, "前面板", none);
        row("2636 rear terminals send nothing", K2636, 11, "后面板", none);
        // Codes 10 and 9 both send a measurement into two variables, followed by a print of them.
        row("2636 reading", K2636, 10, "",
            T({"iReading, vReading = smua.measure.iv()\n", "print(iReading, vReading)\n"}));
        row("2636 warm reading", K2636, 9, "",
            T({"iReading, vReading = smua.measure.iv()\n", "print(iReading, vReading)\n"}));
        // Every other code writes nothing on the 2636, even when given a numeric value.
        for (int code : {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 27, 28, 29})
            QTest::newRow(qPrintable(QString("2636 code %1 sends nothing").arg(code)))
                << int(K2636) << code << QString("1") << none;
    }
    void commandBytes()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        RecordingPort port(linkOf(type));
        auto worker = makeWorker(type, &port);
        SMUCommand command;
        command.code = code;
        // An empty text leaves the value as a null QVariant, the same as commands that take no
        // value.
        if (!value.isEmpty())
            command.value = value;
        SourceMaster::dispatch(worker.get(), command);
        // Each recorded write must match its expected entry exactly and in order, with no extra
        // writes.
        QCOMPARE(port.wire, onWire(expected, port.link));
    }

    // No typed text can add a command: only plain numbers and the fixed words pass.
    void placeholderRefusals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("value");
        // The texts try to chain a second command, are not finite, carry blanks or separators, use
        // hex, or are incomplete numbers. "1\n" shows that even a trailing line feed is refused.
        const QStringList bad = {"1\n:OUTP ON", "abc", "1e999", "nan", "inf", "", " 1", "1,2", "0x10",
                                 "1;*RST", "5V", "1e", "--1", "1\n"};
        for (const QString &v : bad) {
            // On the 2400 these are all the codes whose value goes into the command; the 2636
            // takes four of them.
            for (int code : {5, 7, 14, 17, 22, 23})
                QTest::newRow(qPrintable(QString("2400 code %1 \"%2\"").arg(code).arg(v))) << int(K2400) << code << v;
            for (int code : {5, 7, 22, 23})
                QTest::newRow(qPrintable(QString("2636 code %1 \"%2\"").arg(code).arg(v))) << int(K2636) << code << v;
            QTest::newRow(qPrintable(QString("2450 clamp \"%1\"").arg(v))) << int(K2450) << 22 << v;
            QTest::newRow(qPrintable(QString("2902 clamp \"%1\"").arg(v))) << int(K2902) << 22 << v;
        }
        // The 2450's codes 26 and 27 take only their exact fixed words, so wrong case, other
        // words, quotes around an unlisted word and appended commands all write nothing.
        for (const QString &v : {"VOLT;:OUTP ON", "res", "volt\n*RST", "", "Volt", "\"RES\""}) {
            QTest::newRow(qPrintable(QString("2450 source \"%1\"").arg(v))) << int(K2450) << 26 << QString(v);
            QTest::newRow(qPrintable(QString("2450 sense \"%1\"").arg(v))) << int(K2450) << 27 << QString(v);
        }
    }
    void placeholderRefusals()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(QString, value);
        RecordingPort port(linkOf(type));
        auto worker = makeWorker(type, &port);
        SMUCommand command;
        command.code = code;
        command.value = value;
        SourceMaster::dispatch(worker.get(), command);
        QCOMPARE(port.wire, QList<QByteArray>());
    }

    // isNumberText accepts an optional sign, digits with one point (leading or trailing allowed)
    // and an exponent, as long as the value is finite. A lone point, a comma decimal or a trailing
    // blank fails.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "10" << true;
        QTest::newRow("exponent form of the pages") << "5.00e-01" << true;
        QTest::newRow("sign and leading point") << "-.5" << true;
        QTest::newRow("plus and capital E") << "+1E3" << true;
        QTest::newRow("trailing point") << "1." << true;
        QTest::newRow("overflow") << "1e400" << false;
        QTest::newRow("lone point") << "." << false;
        QTest::newRow("comma decimal") << "0,5" << false;
        QTest::newRow("trailing blank") << "1 " << false;
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(SMUPortWorkerBase::isNumberText(text), accepted);
    }

    void identification_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        // Rows expecting failure also expect model and serial to stay "old". The 2400 needs
        // exactly four comma fields, takes the model as the word after the blank in the second
        // field, and with no blank still succeeds but keeps the old model.
        QTest::newRow("2400") << int(K2400)
                              << QByteArray("KEITHLEY INSTRUMENTS INC.,MODEL 2400,1234567,C30 Mar 17 2006/A02\r")
                              << true << "2400" << "1234567";
        QTest::newRow("2400 no blank in model field") << int(K2400) << QByteArray("K,2400,77,v\r") << true << "old" << "77";
        QTest::newRow("2400 three fields") << int(K2400) << QByteArray("A,MODEL 2400,1\r") << false << "old" << "old";
        QTest::newRow("2400 five fields") << int(K2400) << QByteArray("A,MODEL 2400,1,2,3\r") << false << "old" << "old";
        QTest::newRow("2400 silent") << int(K2400) << QByteArray() << false << "old" << "old";
        QTest::newRow("2400 garbage") << int(K2400) << QByteArray("\x01\x02garbage\r") << false << "old" << "old";
        // A reply of more than 6000 bytes is refused, even though it has four fields.
        QTest::newRow("2400 too long") << int(K2400) << (QByteArray("A,MODEL 2400,") + QByteArray(6000, 'x') + ",1\r")
                                       << false << "old" << "old";
        QTest::newRow("2450") << int(K2450) << QByteArray("KEITHLEY INSTRUMENTS,MODEL 2450,04412345,1.6.7c\n")
                              << true << "2450" << "04412345";
        QTest::newRow("2450 three fields") << int(K2450) << QByteArray("A,MODEL 2450,1\n") << false << "old" << "old";
        QTest::newRow("2450 silent") << int(K2450) << QByteArray() << false << "old" << "old";
        // The 2902 takes the whole second field as the model, without splitting on a blank.
        QTest::newRow("2902 whole model field") << int(K2902)
                                                << QByteArray("Keysight Technologies,B2902A,MY51141234,3.4.2011.5100\n")
                                                << true << "B2902A" << "MY51141234";
        QTest::newRow("2902 five fields") << int(K2902) << QByteArray("a,b,c,d,e\n") << false << "old" << "old";
        QTest::newRow("2902 silent") << int(K2902) << QByteArray() << false << "old" << "old";
        // The 2636 tolerates blanks after commas. A second field of one word leaves the model
        // unchanged, while the serial " 55 " is still taken as 55.
        QTest::newRow("2636 blank after comma") << int(K2636)
                                                << QByteArray("Keithley Instruments Inc., Model 2636B, 4321234, 3.2.2\n")
                                                << true << "2636B" << "4321234";
        QTest::newRow("2636 no blank after comma") << int(K2636) << QByteArray("Keithley,Model 2636B,55,3\n")
                                                   << true << "2636B" << "55";
        QTest::newRow("2636 one word model field") << int(K2636) << QByteArray("Keithley,2636B, 55 ,3\n")
                                                   << true << "old" << "55";
        QTest::newRow("2636 three fields") << int(K2636) << QByteArray("a, b, c\n") << false << "old" << "old";
        QTest::newRow("2636 silent") << int(K2636) << QByteArray() << false << "old" << "old";
    }
    void identification()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, model);
        QFETCH(QString, serial);
        RecordingPort port(linkOf(type));
        // Only *IDN? is answered. The stale input already in the port must not be taken as the
        // reply.
        port.responder = answers({{"*IDN?", reply}});
        port.input = "stale reply\n"; // left from an earlier exchange
        auto worker = makeWorker(type, &port);
        QString gotModel = "old";
        QString gotSerial = "old";
        QCOMPARE(worker->doHandshake(gotModel, gotSerial), ok);
        QCOMPARE(gotModel, model);
        QCOMPARE(gotSerial, serial);
        // What identification sends.
        QStringList sent = L({"*IDN?\n"});
        // The 2450 resets and clears before asking, and all three lines are text-form.
        if (type == K2450)
            sent = T({"*RST\n", "*CLS\n", "*IDN?\n"});
        QCOMPARE(port.wire, onWire(sent, port.link));
    }

    void readings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("volt"); // 2400: the whole reply; 2636: the print reply
        QTest::addColumn<QByteArray>("curr");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<double>("expectVolt");
        QTest::addColumn<double>("expectCurr");
        // A 6000-digit line past the reply bound must be refused rather than parsed.
        const QByteArray longLine = QByteArray(6000, '1') + "\n";
        QTest::newRow("2400 two numbers, CR") << int(K2400) << QByteArray("1.5,0.002\r") << QByteArray() << true << 1.5 << 0.002;
        QTest::newRow("2400 exponent form") << int(K2400) << QByteArray("+1.500000E+00,-2.500000E-03\r") << QByteArray()
                                            << true << 1.5 << -0.0025;
        QTest::newRow("2400 three fields") << int(K2400) << QByteArray("1,2,3\r") << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2400 not a number") << int(K2400) << QByteArray("abc,0.002\r") << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2400 silent") << int(K2400) << QByteArray() << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2400 too long") << int(K2400) << longLine << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2450 numbers") << int(K2450) << QByteArray("+1.500000E+00\n") << QByteArray("+2.500000E-03\n")
                                      << true << 1.5 << 0.0025;
        // Long replies are taken whole, so -1.234567890123E-003 keeps every digit.
        QTest::newRow("2450 reply longer than 14 bytes is not split")
            << int(K2450) << QByteArray("-1.234567890123E-003\n") << QByteArray("+9.87654321E-001\n") << true
            << -1.234567890123e-3 << 0.987654321;
        QTest::newRow("2450 volt silent") << int(K2450) << QByteArray() << QByteArray("1\n") << false << 0.0 << 0.0;
        QTest::newRow("2450 curr silent") << int(K2450) << QByteArray("1\n") << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2450 garbage") << int(K2450) << QByteArray("#!?\n") << QByteArray("1\n") << false << 0.0 << 0.0;
        QTest::newRow("2450 too long") << int(K2450) << longLine << QByteArray("1\n") << false << 0.0 << 0.0;
        QTest::newRow("2902 numbers") << int(K2902) << QByteArray("+3.000000E+00\n") << QByteArray("+1.000000E-06\n")
                                      << true << 3.0 << 1e-6;
        QTest::newRow("2902 silent") << int(K2902) << QByteArray() << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2902 too long") << int(K2902) << QByteArray("1\n") << longLine << false << 0.0 << 0.0;
        // The 2902 needs exactly one value in each reply.
        QTest::newRow("2902 two values in one reply") << int(K2902) << QByteArray("1,2\n") << QByteArray("3\n") << false
                                                      << 0.0 << 0.0;
        QTest::newRow("2902 not a number") << int(K2902) << QByteArray("3\n") << QByteArray("NaN\n") << false << 0.0 << 0.0;
        // The 2636 prints current, a tab, then voltage, so "2.5e-03\t1.5e+00" means 1.5 V and 2.5
        // mA.
        QTest::newRow("2636 current tab voltage") << int(K2636) << QByteArray("2.5e-03\t1.5e+00\n") << QByteArray()
                                                  << true << 1.5 << 0.0025;
        QTest::newRow("2636 no tab") << int(K2636) << QByteArray("2.5e-03 1.5e+00\n") << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2636 voltage not a number") << int(K2636) << QByteArray("2.5e-03\tnil\n") << QByteArray() << false
                                                   << 0.0 << 0.0;
        QTest::newRow("2636 silent") << int(K2636) << QByteArray() << QByteArray() << false << 0.0 << 0.0;
        QTest::newRow("2636 too long") << int(K2636) << (QByteArray(5000, '1') + "\t1\n") << QByteArray() << false << 0.0 << 0.0;
    }
    void readings()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, volt);
        QFETCH(QByteArray, curr);
        QFETCH(bool, emitted);
        QFETCH(double, expectVolt);
        QFETCH(double, expectCurr);
        RecordingPort port(linkOf(type));
        port.responder = answers({{":READ?", volt},
                                  {":MEAS:VOLT?", volt},
                                  {":MEAS:CURR?", curr},
                                  {"print(iReading, vReading)", volt}});
        port.input = "9,9\r"; // stale: must not be taken as this reading
        auto worker = makeWorker(type, &port);
        QSignalSpy spy(worker.get(), &SMUPortWorkerBase::retVoltageAndCurrent);
        worker->doReqVoltageAndCurrent();
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        if (emitted) {
            QCOMPARE(spy.at(0).at(0).toDouble(), expectVolt);
            QCOMPARE(spy.at(0).at(1).toDouble(), expectCurr);
        }
        // Whatever this reply was, the next reading is clean.
        port.responder = answers({{":READ?", "1,2\r"}, {":MEAS:VOLT?", "1\n"}, {":MEAS:CURR?", "2\n"},
                                  {"print(iReading, vReading)", "2\t1\n"}});
        spy.clear();
        // A second exchange with good replies on every query must emit exactly 1 V and 2 A,
        // proving nothing from the first exchange was left to be read.
        worker->doReqVoltageAndCurrent();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.0);
        QCOMPARE(spy.at(0).at(1).toDouble(), 2.0);
    }

    // On a 2636 warm reading, a reply with no tab and a reply whose field fails to convert are
    // each logged with the raw data at info level. ignoreMessage fails the test if either exact
    // message is missing.
    void malformedTspReplyIsLogged()
    {
        RecordingPort port(RecordingPort::Serial);
        port.responder = answers({{"print(iReading, vReading)", "no tab here\n"}});
        SMU2636Worker worker(&port);
        QTest::ignoreMessage(QtInfoMsg, "格式不符，原始数据：no tab here\n");
        worker.doReqVoltageAndCurrentWarm();
        port.responder = answers({{"print(iReading, vReading)", "1e-3\tx\n"}});
        QTest::ignoreMessage(QtInfoMsg, "转换失败，原始数据：1e-3\tx\n");
        worker.doReqVoltageAndCurrentWarm();
    }

    // Code 28 sends the trace query, code 29 reads its reply without draining it.
    void traceRead_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("good");
        QTest::newRow("six values") << QByteArray("1.0E-3,2.0,1.1E-3,2.1,1.2E-3,2.2\n") << true;
        QTest::newRow("five values") << QByteArray("1.0E-3,2.0,1.1E-3,2.1,1.2E-3\n") << false;
    }
    void traceRead()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, good);
        RecordingPort port(RecordingPort::Usb);
        // Only a query starting with the trace command gets a reply.
        port.responder = [reply](const QByteArray &c) {
            return c.startsWith("TRAC:DATA?") ? reply : QByteArray();
        };
        SMU2450Worker worker(&port);
        QSignalSpy spy(&worker, &SMUPortWorkerBase::sgnTraceBufferData);
        // Code 28 writes the query; the reply waits in the port until code 29.
        SourceMaster::dispatch(&worker, {28, QString("TRAC:DATA? 1,1, \"defbuffer1\", READ, SOUR\n")});
        // Code 29 must read without draining the port, so the drain count must not change.
        const int drainsBefore = port.drainCalls;
        // Six values log the first reading and source group; five values log a format warning
        // quoting the data without its line feed.
        if (good)
            QTest::ignoreMessage(QtInfoMsg, "Group 1 - Reading: 1.0E-3 | Source: 2.0");
        else
            QTest::ignoreMessage(QtWarningMsg,
                                 "Data format error! Expected 6 elements, got 5. Data: 1.0E-3,2.0,1.1E-3,2.1,1.2E-3");
        SourceMaster::dispatch(&worker, {29, QVariant()});
        QCOMPARE(port.drainCalls, drainsBefore);
        // sgnTraceBufferData is not emitted in either case.
        QCOMPARE(spy.count(), 0);
    }

    void outputOffOnDeletion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("off");
        QTest::newRow("2400") << int(K2400) << L({":OUTP OFF\n"});
        QTest::newRow("2450") << int(K2450) << L({":OUTP OFF\n"});
        QTest::newRow("2902") << int(K2902) << L({":OUTP OFF\n"});
        QTest::newRow("2636") << int(K2636) << T({"smua.source.output = smua.OUTPUT_OFF\n"});
    }
    void outputOffOnDeletion()
    {
        QFETCH(int, type);
        QFETCH(QStringList, off);
        RecordingPort port(linkOf(type));
        {
            auto worker = makeWorker(type, &port);
            // A worker given a port reports isAccessed; the null-port test shows the opposite.
            QVERIFY(worker->isAccessed());
        }
        // Nothing is dispatched, so the only write is the switch-off sent when the worker goes out
        // of scope.
        QCOMPARE(port.wire, onWire(off, port.link));

        // Through its queue thread's owner: deleting the SourceMaster deletes the worker.
        RecordingPort viaMaster(linkOf(type));
        // A SourceMaster deleted straight after construction still gets its worker's switch-off
        // onto the wire.
        delete new SourceMaster(&viaMaster, type);
        QCOMPARE(viaMaster.wire, onWire(off, viaMaster.link));
    }

    // A failed write closed the USB session: the output-off reopens it once.
    void outputOffReopensAfterFailedWrite_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("byDeletion");
        QTest::addColumn<bool>("reopenWorks");
        // Only the USB models take part, each with both ways of sending the off and with both
        // reopen outcomes.
        for (int type : {K2450, K2902}) {
            for (bool deletion : {true, false}) {
                for (bool works : {true, false}) {
                    QTest::newRow(qPrintable(QString("%1 %2 %3").arg(type == K2450 ? 2450 : 2902)
                                                 .arg(deletion ? "deleted" : "code 3")
                                                 .arg(works ? "reopened" : "gone")))
                        << type << deletion << works;
                }
            }
        }
    }
    void outputOffReopensAfterFailedWrite()
    {
        QFETCH(int, type);
        QFETCH(bool, byDeletion);
        QFETCH(bool, reopenWorks);
        RecordingPort port(RecordingPort::Usb);
        port.reopenWorks = reopenWorks;
        auto worker = makeWorker(type, &port);
        QSignalSpy warnings(worker.get(), &SMUPortWorkerBase::logMessage);
        // Only the level write fails, which leaves the port marked as closed by failure.
        port.failNextWrites = 1;
        SourceMaster::dispatch(worker.get(), {7, QString("1")}); // this write fails, session closed
        QVERIFY(port.closedByFailure);
        if (byDeletion)
            worker.reset();
        else
            SourceMaster::dispatch(worker.get(), {3, QVariant()});
        // Exactly one reopen attempt is made, whether the off comes from deletion or from code 3.
        QCOMPARE(port.reopenCalls, 1);
        QCOMPARE(port.wire, reopenWorks ? QList<QByteArray>{":OUTP OFF\n"} : QList<QByteArray>());
        // When the reopen fails, exactly one warning is logged at warning level, and its second
        // argument is compared too.
        QCOMPARE(warnings.count(), reopenWorks ? 0 : 1);
        if (!reopenWorks) {
            QCOMPARE(warnings.at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
            QCOMPARE(warnings.at(0).at(1).toString(), QString("源表"));
        }
    }

    // The panel's output-off and the deletion's both fail: the operator is told once.
    void undeliveredOutputOffWarnsOnce()
    {
        RecordingPort port(RecordingPort::Usb);
        port.reopenWorks = false;
        auto worker = makeWorker(K2450, &port);
        QSignalSpy warnings(worker.get(), &SMUPortWorkerBase::logMessage);
        // The code 3 switch-off itself fails, and with reopenWorks false the session stays closed.
        port.failNextWrites = 1;
        SourceMaster::dispatch(worker.get(), {3, QVariant()});
        QCOMPARE(warnings.count(), 1);
        // Deletion tries to reopen again, making two attempts, but adds no second warning.
        worker.reset();
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(port.reopenCalls, 2);
    }

    void nullPortSendsNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("2400") << int(K2400);
        QTest::newRow("2450") << int(K2450);
        QTest::newRow("2636") << int(K2636);
        QTest::newRow("2902") << int(K2902);
    }
    void nullPortSendsNothing()
    {
        QFETCH(int, type);
        // With no port, isAccessed is false and every code from -1 to 30 is dispatched without
        // effect or reading.
        auto worker = makeWorker(type, nullptr);
        QVERIFY(!worker->isAccessed());
        QSignalSpy spy(worker.get(), &SMUPortWorkerBase::retVoltageAndCurrent);
        for (int code = -1; code <= 30; ++code)
            SourceMaster::dispatch(worker.get(), {code, QString("1")});
        QString model = "m";
        QString serial = "s";
        // The handshake fails and leaves both outputs as they were.
        QVERIFY(!worker->doHandshake(model, serial));
        QCOMPARE(model, QString("m"));
        QCOMPARE(spy.count(), 0);
        worker.reset(); // no output-off without a port
    }
};

QTEST_GUILESS_MAIN(TestSmuWorkers)
#include "tst_smuworkers.moc"
