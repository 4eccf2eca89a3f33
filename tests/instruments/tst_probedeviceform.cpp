/*
 * Drives the probe panel form against a ModbusPeer on a serial path and checks its layout, the
 * frames it puts on the line, its log lines, lamp states and which controls are enabled, through
 * opening, polling, switching, closing and destruction. A Panel owns one form, spies on its
 * logMessage signal from construction on, and finds child widgets by object name. Opening goes
 * through the port combo box, the address line edit and the open button, as a user would. The
 * ProbeStation the form then creates is inspected through its queue indices, and timing cases rely
 * on QTRY_ waits around the peer's delays, silences and hang-ups.
 */
#include "instruments/indicatorlabel.h"
#include "instruments/probedeviceform.h"
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"
#include "modbuspeer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Spaces are stripped before decoding, so "FE 0F" and "FE0F" give the same two bytes and frames
// can be written in readable groups.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
// kAllOff is the frame expected when the form switches every coil off, both after opening and at
// close; kRead below is the status read the poll repeats.
const QByteArray kAllOff = hex("FE 0F 00 00 00 08 01 00 B1 91");
const QByteArray kRead = hex("FE 01 00 00 00 08 29 C3");

// Each Panel is a fresh form with its own spy, so every test starts from an unopened form and a
// log recorded from construction; tests call log.clear() to keep only the step under test.
struct Panel
{
    // form is declared before log so the spy's sender exists when the spy is built; form.reset()
    // in a test destroys the form while the spy lives on.
    std::unique_ptr<ProbeDeviceForm> form{new ProbeDeviceForm};
    QSignalSpy log{form.get(), SIGNAL(logMessage(SpectrumCommon::LOG_LEVEL, QString, QString))};

    // The default QWidget type lets callers check enabled state without naming a class; qFatal
    // ends the whole run instead of returning null, so a renamed widget fails at once rather than
    // at a null dereference.
    template <typename T = QWidget> T *w(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    // Lamps are found by the names labelProbe_1 to labelProbe_8, so i is 1-based.
    IndicatorLabel *lamp(int i) const { return w<IndicatorLabel>(qPrintable(QStringLiteral("labelProbe_%1").arg(i))); }
    // The path is added only when absent, so several opens on one Panel do not stack duplicate
    // entries; the address defaults to 254, the form's own default.
    void open(const ModbusPeer &peer, const QString &address = QStringLiteral("254")) const
    {
        auto *ports = w<QComboBox>("comboBoxProbeSerialPorts");
        if (ports->findText(peer.path()) < 0)
            ports->addItem(peer.path());
        ports->setCurrentText(peer.path());
        w<QLineEdit>("lineEditProbeDeviceID")->setText(address);
        w<QToolButton>("toolButtonSerialOpen")->click();
    }
    // "level:text" per message, all under "探针台".
    QStringList messages() const
    {
        QStringList list;
        for (const QList<QVariant> &a : log) {
            // Only warnings become "W"; any other level reads as "I". A message from another
            // source gets "wrong source" as its level, so a comparison against "I:..." fails
            // visibly.
            QString level = a.at(0).value<SpectrumCommon::LOG_LEVEL>() == SpectrumCommon::LL_WARNING ? "W" : "I";
            if (a.at(1).toString() != QStringLiteral("探针台"))
                level = "wrong source";
            list << level + ":" + a.at(2).toString();
        }
        return list;
    }
    // True only when all eight lamps are in state 2 and blinking, which is how the form shows a
    // coil state it could not read.
    bool lampsUnknown() const
    {
        for (int i = 1; i <= 8; ++i)
            if (lamp(i)->state() != 2 || !lamp(i)->isBlinking())
                return false;
        return true;
    }
    // Packs the lamps into a mask, lamp i to bit i-1, with only state 1 counting: lamps 1 and 8
    // lit give 0x01 | 0x80 = 0x81, and a lamp in state 2 adds 0.
    int lamps() const
    {
        int bits = 0;
        for (int i = 1; i <= 8; ++i)
            bits |= (lamp(i)->state() == 1 ? 1 : 0) << (i - 1);
        return bits;
    }
};
} // namespace

class TestProbeDeviceForm : public QObject
{
    Q_OBJECT
private slots:
    // Checks the freshly built form before any port is opened: defaults, the disabled serial
    // options and close button, lamp captions 1 to 8, and no station yet.
    void layout()
    {
        Panel p;
        QCOMPARE(p.form->size(), QSize(214, 247));
        QCOMPARE(p.w<QComboBox>("comboBoxProbeSerialBaudRate")->currentText(), QStringLiteral("9600"));
        QCOMPARE(p.w<QComboBox>("comboBoxProbeSerialBaudRate")->count(), 6);
        QCOMPARE(p.w<QLineEdit>("lineEditProbeDeviceID")->text(), QStringLiteral("254"));
        for (const char *off : {"comboBoxSerialDataBits", "comboBoxSerialParityBits", "comboBoxSerialStopBits",
                                "toolButtonSerialClose"})
            QVERIFY2(!p.w(off)->isEnabled(), off);
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(p.lamp(i)->text(), QString::number(i));
        QVERIFY(!p.form->station());
    }

    // The peer starts with all coils set, so coils reaching 0 after the open proves the form
    // switched everything off; the frame order shows a status read goes out first, then the
    // all-off, then the polling reads.
    void openPollAndClose()
    {
        ModbusPeer peer;
        peer.setCoils(0xFF);
        Panel p;
        p.open(peer);
        QCOMPARE(p.messages(), QStringList{"I:设备已连接"});
        QVERIFY(p.form->isSerialOpen());
        QVERIFY(p.w("toolButtonSerialClose")->isEnabled());
        for (const char *off : {"toolButtonSerialOpen", "comboBoxProbeSerialPorts",
                                "comboBoxProbeSerialBaudRate", "lineEditProbeDeviceID"})
            QVERIFY2(!p.w(off)->isEnabled(), off);
        QTRY_COMPARE(peer.coils(), 0);
        QTRY_VERIFY(peer.frames().size() >= 5);
        const QList<QByteArray> frames = peer.frames();
        QCOMPARE(frames.mid(0, 4), QList<QByteArray>({kRead, kAllOff, kRead, kRead}));

        // setProbe("3") leaves only lamp 3 on: bit 2, so both the peer's coils and the lamp mask
        // read 0x04.
        p.form->setProbe("3");
        QTRY_COMPARE(peer.coils(), 0x04);
        QTRY_COMPARE(p.lamps(), 0x04);
        p.form->setProbe("全开");
        QTRY_COMPARE(p.lamps(), 0xFF);
        // "9" and "x" are pushed between valid selections; the lamps are only checked after the
        // following all-off text, which must still reach the unit and bring them to 0.
        p.form->setProbe("9");
        p.form->setProbe("x");
        p.form->setProbe("全关");
        QTRY_COMPARE(p.lamps(), 0);

        // Coils changed on the peer's side reach the lamps, so the lamps follow the polled reads
        // and not only the form's own writes.
        peer.setCoils(0x81);
        QTRY_COMPARE(p.lamps(), 0x81);
        p.log.clear();
        // Coils, lamps and log are checked right after the click with no wait, so the close must
        // have finished its all-off exchange before it returns.
        p.w<QToolButton>("toolButtonSerialClose")->click();
        QCOMPARE(peer.coils(), 0);
        QCOMPARE(p.lamps(), 0);
        QCOMPARE(p.messages(), QStringList{"I:串口已关闭"});
        QVERIFY(!p.form->station());
        QVERIFY(!p.form->isSerialOpen());
        QVERIFY(p.w("toolButtonSerialOpen")->isEnabled());
        QVERIFY(p.w("lineEditProbeDeviceID")->isEnabled());
        QTest::qWait(300); // no status relights the lamps
        QCOMPARE(p.lamps(), 0);

        // Opening again on the same Panel and peer must connect, which needs the close to have
        // released the port.
        p.log.clear();
        p.open(peer);
        QCOMPARE(p.messages(), QStringList{"I:设备已连接"});
    }

    // While the unit is silent every read runs into the time-out; sampling every 20 ms for 1.2 s
    // checks that the poll never queues a second status read while one is still pending.
    void pollKeepsOneStatusReadPending()
    {
        ModbusPeer peer;
        Panel p;
        p.open(peer);
        QVERIFY(p.form->station());
        peer.setSilent(true);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1200) {
            QTest::qWait(20);
            ProbeStation *s = p.form->station();
            QVERIFY(s->writeIndex() - s->readIndex() <= 1);
        }
        // Closing against a unit that no longer answers warns that probes may be on.
        p.log.clear();
        p.w<QToolButton>("toolButtonSerialClose")->click();
        QCOMPARE(p.messages(), QStringList({"W:" + ProbeDeviceForm::probesMayBeOnText(), "I:串口已关闭"}));
    }

    // A 150 ms reply delay leaves a status read in flight at the click; the reply still arrives,
    // so the close must end with the coils at 0 and without the warning that probes may be on.
    void closeWithAReadInHandStillSwitchesOff()
    {
        ModbusPeer peer;
        Panel p;
        p.open(peer);
        p.form->setProbe("全开");
        QTRY_COMPARE(peer.coils(), 0xFF);
        peer.setDelayMs(150);
        QTest::qWait(250);
        p.w<QToolButton>("toolButtonSerialClose")->click();
        QCOMPARE(peer.coils(), 0);
        QVERIFY(!p.messages().contains("W:" + ProbeDeviceForm::probesMayBeOnText()));
    }

    // The peer in the test method answers at 17, so 18 gets no reply; "no port" empties the port
    // list, "custom" selects a custom baud rate, "held" lets another wrapper hold the port, and
    // the five bad addresses each expect the bad-address text.
    void failedOpenings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no port") << "254" << "no port" << "未发现串口设备";
        QTest::newRow("unit at another address") << "18" << "" << "未发现设备";
        QTest::newRow("custom baud") << "254" << "custom" << "打开串口设备失败";
        QTest::newRow("port held elsewhere") << "254" << "held" << "打开串口设备失败";
        for (const char *bad : {"0", "256", "-2", "abc", ""})
            QTest::newRow(qPrintable(QStringLiteral("address '%1'").arg(bad)))
                << bad << "" << ProbeDeviceForm::badAddressText();
    }
    void failedOpenings()
    {
        QFETCH(QString, address);
        QFETCH(QString, scenario);
        QFETCH(QString, warning);
        // With the unit at 17, the rows that use 254 fail before any exchange, for the reason
        // their scenario sets up.
        ModbusPeer peer(17);
        SeariWrapper other;
        Panel p;
        if (scenario == "no port") {
            p.w<QComboBox>("comboBoxProbeSerialPorts")->clear();
            p.w<QToolButton>("toolButtonSerialOpen")->click();
        } else {
            if (scenario == "custom")
                p.w<QComboBox>("comboBoxProbeSerialBaudRate")->setCurrentText("Custom");
            if (scenario == "held")
                QVERIFY(other.open(peer.path().toUtf8().constData(), 9600));
            p.open(peer, address);
        }
        QCOMPARE(p.messages(), QStringList{"W:" + warning});
        QVERIFY(!p.form->station());
        QVERIFY(p.w("toolButtonSerialOpen")->isEnabled());
        QVERIFY(!p.w("toolButtonSerialClose")->isEnabled());
        // The wait gives any stray frame time to reach the peer; only the address-18 row may have
        // sent one, since its probe went out and got no answer.
        QTest::qWait(50);
        if (address != "18")
            QVERIFY(peer.frames().isEmpty());
        // Rows that failed only because of the address open the same Panel again at 17, showing
        // the failure left no port or state behind.
        if (scenario.isEmpty() && address != "18") {
            p.log.clear();
            p.open(peer, "17");
            QCOMPARE(p.messages(), QStringList{"I:设备已连接"});
        }
    }

    void secondOpenDuringThePauseDoesNothing()
    {
        ModbusPeer peer;
        Panel p;
        // The timer fires while the first open is still pausing with the event loop running and
        // calls the open slot again; exactly one ProbeStation child and one connect line show that
        // the nested call did nothing.
        QTimer::singleShot(30, p.form.get(), [&] { QMetaObject::invokeMethod(p.form.get(), "on_toolButtonSerialOpen_clicked"); });
        p.open(peer);
        QCOMPARE(p.form->findChildren<ProbeStation *>().size(), 1);
        QCOMPARE(p.messages(), QStringList{"I:设备已连接"});
    }

    // The close waits for the all-off with the event loop running: a second close
    // from there must neither send a second all-off nor report twice.
    void secondCloseDuringTheWaitDoesNothing()
    {
        ModbusPeer peer;
        Panel p;
        p.open(peer);
        QVERIFY(p.form->station());
        peer.setSilent(true);
        QTest::qWait(100);
        peer.clearFrames();
        p.log.clear();
        bool inWait = false;
        // The unit is silent, so the click's all-off waits for its time-out; the timer fires
        // inside that wait, and inWait records that the port was still open then, proving the
        // nested close really ran mid-close.
        QTimer::singleShot(50, p.form.get(), [&] {
            inWait = p.form->isSerialOpen();
            QMetaObject::invokeMethod(p.form.get(), "on_toolButtonSerialClose_clicked");
        });
        p.w<QToolButton>("toolButtonSerialClose")->click();
        QVERIFY(inWait);
        QCOMPARE(p.messages(), QStringList({"W:" + ProbeDeviceForm::probesMayBeOnText(), "I:串口已关闭"}));
        // One all-off frame since clearFrames shows the nested close sent nothing of its own.
        QCOMPARE(peer.frames().count(kAllOff), 1);
        QVERIFY(!p.form->station());
        QVERIFY(!p.form->isSerialOpen());
        QVERIFY(p.w("toolButtonSerialOpen")->isEnabled());
    }

    // Status reads queued behind a slow, late or silent unit must not hold the all-off
    // back: it is the next frame after the one in flight, at a close and at destruction
    // alike. A unit that answers after the time-out counts as silent.
    void allOffGoesBeforeQueuedStatusReads_data()
    {
        // "slow" replies 150 ms late, within the read time-out, "late" 250 ms, just after it, and
        // "silent" not at all; each unit runs once for a close and once for destruction.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("destroy");
        for (const char *unit : {"slow", "late", "silent"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 unit, close").arg(unit))) << unit << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 unit, destruction").arg(unit))) << unit << true;
        }
    }
    void allOffGoesBeforeQueuedStatusReads()
    {
        QFETCH(QString, unit);
        QFETCH(bool, destroy);
        const bool silent = unit != "slow";
        ModbusPeer peer;
        Panel p;
        p.open(peer);
        p.form->setProbe("全开");
        QTRY_COMPARE(peer.coils(), 0xFF);
        if (unit == "silent")
            peer.setSilent(true);
        else
            peer.setDelayMs(unit == "slow" ? 150 : 250); // within or just after the read time-out
        ProbeStation *station = p.form->station();
        // Nine status reads pushed by hand queue up behind the exchange in flight; at least eight
        // pending shows the all-off really has reads to overtake.
        for (int i = 0; i < 9; ++i)
            station->pushCommand({0, 254, false, 0});
        QVERIFY(station->writeIndex() - station->readIndex() >= 8);
        const int before = peer.frames().size();
        p.log.clear();
        // Destroying the form while the spy lives must send the all-off just as a click on close
        // does; messages are compared only for the close rows.
        if (destroy)
            p.form.reset();
        else
            p.w<QToolButton>("toolButtonSerialClose")->click();
        QList<QByteArray> after = peer.frames().mid(before);
        // The read taken just before the close may reach the wire after `before` was read.
        if (after.value(0) == kRead)
            after.removeFirst();
        QCOMPARE(after, QList<QByteArray>{kAllOff});
        // Only the slow unit answers the all-off within the time-out, so only then are the coils
        // known to be off.
        if (!silent)
            QCOMPARE(peer.coils(), 0);
        if (!destroy) {
            QStringList expected{"I:串口已关闭"};
            if (silent)
                expected.prepend("W:" + ProbeDeviceForm::probesMayBeOnText());
            QCOMPARE(p.messages(), expected);
        }
    }

    // A unit that stops answering, answers every read just after the time-out, or a line
    // that goes away: after five failed status reads in a row the lamps blink (state
    // unknown) and one line is logged, without a box; the first valid reply shows the
    // states read again.
    void lostLinkShowsUnknownLamps_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("unit falls silent") << "silent";
        QTest::newRow("unit answers 250 ms late") << "late";
        QTest::newRow("line hangs up") << "hang up";
    }
    void lostLinkShowsUnknownLamps()
    {
        QFETCH(QString, unit);
        const bool hangUp = unit == "hang up";
        // The expected log holds just one informational line with the no-response text, across the
        // whole loss.
        const QStringList lostLine{"I:" + ProbeDeviceForm::noResponseText()};
        ModbusPeer peer;
        Panel p;
        p.open(peer); // switches all off
        // The lamps show 0x05 before the loss, so the switch to blinking is a visible change from
        // known states.
        peer.setCoils(0x05);
        QTRY_COMPARE(p.lamps(), 0x05);
        p.log.clear();
        QElapsedTimer t;
        t.start();
        const int before = peer.frames().size();
        if (hangUp)
            peer.hangUp();
        else if (unit == "late")
            peer.setDelayMs(250); // valid replies, each just after the 200 ms read time-out
        else
            peer.setSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(p.lampsUnknown(), 5000);
        // The 700 ms floor shows the lamps do not start blinking on the first failed read.
        QVERIFY2(t.elapsed() >= 700, qPrintable(QString::number(t.elapsed())));
        // A hung-up line carries no frames, so the count of reads sent is checked only for the
        // silent and late units.
        if (!hangUp)
            QVERIFY(peer.frames().mid(before).count(kRead) >= 5);
        QCOMPARE(p.messages(), lostLine);
        QTest::qWait(1200); // more failed reads: still one line
        QCOMPARE(p.messages(), lostLine);
        QVERIFY(p.lampsUnknown());

        // After a hang-up the close warns that probes may be on, and every lamp goes to state 0,
        // neither lit nor blinking.
        if (hangUp) {
            p.log.clear();
            p.w<QToolButton>("toolButtonSerialClose")->click();
            QCOMPARE(p.messages(), QStringList({"W:" + ProbeDeviceForm::probesMayBeOnText(), "I:串口已关闭"}));
            for (int i = 1; i <= 8; ++i)
                QCOMPARE(p.lamp(i)->state(), 0);
            return;
        }
        // Normal answers with a new pattern come back; the first valid reply replaces the blinking
        // with 0x81 and adds no further log line.
        peer.setCoils(0x81);
        peer.setSilent(false);
        peer.setDelayMs(0);
        QTRY_COMPARE(p.lamps(), 0x81);
        for (int i = 1; i <= 8; ++i)
            QVERIFY(!p.lamp(i)->isBlinking());
        QCOMPARE(p.messages(), lostLine);

        // A second loss after the recovery logs the line once more, so the failure count restarts
        // after each valid reply.
        p.log.clear();
        peer.setSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(p.lampsUnknown(), 5000);
        QCOMPARE(p.messages(), lostLine);
    }

    // Leaving the scope destroys the Panel while the port is open; coils at 0 and a successful
    // open by a fresh SeariWrapper show destruction switches off and releases the port, as
    // portHeldByAnotherOwnerDoesNotOpen shows an open fails while another owner holds it.
    void destroyingWhileOpenSwitchesOffAndClosesThePort()
    {
        ModbusPeer peer;
        {
            Panel p;
            p.open(peer);
            p.form->setProbe("全开");
            QTRY_COMPARE(peer.coils(), 0xFF);
        }
        QCOMPARE(peer.coils(), 0);
        SeariWrapper again;
        QVERIFY(again.open(peer.path().toUtf8().constData(), 9600)); // the port was closed
    }

    void lampStates_data()
    {
        // Each row applies its states in order and expects blinking, lit, the blink timer and the
        // stored state: 2 blinks and runs the timer, a later 1 stops both, and 7 is stored as
        // given while the lamp stays lit and still.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("blinking");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << QList<int>{0} << false << false << false << 0;
        QTest::newRow("1") << QList<int>{1} << false << true << false << 1;
        QTest::newRow("2") << QList<int>{2} << true << true << true << 2;
        QTest::newRow("2 then 1") << QList<int>{2, 1} << false << true << false << 1;
        QTest::newRow("7 only stored") << QList<int>{1, 7} << false << true << false << 7;
    }
    void lampStates()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, blinking);
        QFETCH(bool, lit);
        QFETCH(bool, timer);
        QFETCH(int, stored);
        IndicatorLabel lamp;
        for (int s : states)
            lamp.setState(s);
        QCOMPARE(lamp.isBlinking(), blinking);
        QCOMPARE(lamp.isLit(), lit);
        QCOMPARE(lamp.isBlinkTimerActive(), timer);
        QCOMPARE(lamp.state(), stored);
    }

    void lampPainting()
    {
        // A 21x21 lamp is rendered onto a transparent image and pixel (10,10) is read: blue for
        // state 1, gray for 0, fully transparent in the dark phase of state 2, and the corner
        // (0,0) lies outside the disc.
        QWidget holder; // a child lamp: no window background is drawn under it
        IndicatorLabel lamp(&holder);
        lamp.setText("3");
        lamp.resize(21, 21);
        // Only what the lamp paints itself, on a transparent ground.
        auto paint = [&] {
            QImage image(lamp.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            lamp.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        auto centre = [&] { return paint().pixelColor(10, 10); };
        lamp.setState(1);
        QCOMPARE(centre(), QColor(Qt::blue));
        lamp.setState(0);
        QCOMPARE(centre(), QColor(Qt::gray));
        lamp.setState(2);
        QTRY_VERIFY_WITH_TIMEOUT(!lamp.isLit(), 1500);
        QCOMPARE(centre().alpha(), 0);
        lamp.setState(1);
        QCOMPARE(paint().pixelColor(0, 0).alpha(), 0); // outside the disc
    }
};

QTEST_MAIN(TestProbeDeviceForm)
#include "tst_probedeviceform.moc"
