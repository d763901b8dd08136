/*
 * Tests the connection optimizer: first the receive-window arithmetic and speed parsing on their
 * own, then whole runs of ConnectionOptimizer against a temporary Windows 98 registry on disk. A
 * run reads the speed box and may ask about PPPoE. It then sends three timed echoes through an
 * EchoProbe, with a pause before each echo and one after the last. Only after that does it compute
 * the window, write the TCP/IP values into system.reg and the connection limits into user.reg, and
 * report. Most tests use Rig, whose FakeProbe returns scripted statuses and times and whose pause
 * callback only records seconds, so duringPing and pause hooks can change the panel or stop the
 * run mid-way.
 */
#include "stores/Machine.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FakeWineServer.h"
#include "support/core/IcmpAvailable.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "tweaks/EchoTarget.h"
#include "tweaks/OptimizeConnection.h"
#include "tweaks/OptimizerPanel.h"
#include "tweaks/Pause.h"
#include "tweaks/frminettest.h"
#include "ui/AviPlayer.h"
#include "ui/modDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace modDialogs;

namespace {

const QString MstcpKey = QStringLiteral("System\\CurrentControlSet\\Services\\VxD\\MSTCP");
const QString ParametersKey = MstcpKey + QStringLiteral("\\Parameters");
// The run removes this key; tests check that it is gone afterwards.
const QString RemoteTasksKey = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RemoteComputer\\NameSpace\\"
    "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}");
const QString InternetSettingsKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString NetTransKey = QStringLiteral("System\\CurrentControlSet\\Services\\Class\\NetTrans");
// The combo's first entry; leaving it selected counts as no speed chosen.
const QString Placeholder = QStringLiteral("Select A Download Speed");
// Asked only when the PPPoE box is unchecked: Yes checks the box and continues, No continues
// without it, and Cancel ends the run.
const QString PppoeQuestion = QStringLiteral(
    "You have not checked the \"I use a PPPOE Connection\" box!  If you have a DSL connection "
    "you most likely have a PPPOE connection.  You may also have a PPPOE connection if you have "
    "a cable connection.  If you are unsure check the box or contact your ISP's support "
    "personnel to find out if you do.  Checking the box will not hurt if don't have PPPOE.  "
    "However, if you have PPPOE and you leave the box unchecked you could render your "
    "connection unusable.\r\n\r\nDo you want me to check the box for you and continue?");
const QString SavedText = QStringLiteral("Internet Tweaks have been saved to the registry!");
const QString NotSavedText = QStringLiteral("Your internet tweaks were not saved!");
const QString NoKeyText =
    QStringLiteral("This machine has no key for these values, so they were not written:");
const QString CannotOpenNetTrans = QStringLiteral(
    "Cannot open key HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\NetTrans");

// Writes one key block in the hive's text form: the path in brackets with its backslashes doubled,
// a number after the header, then the given value lines.
QByteArray Key(const QString& path, const QByteArray& values = {}) {
    QByteArray escaped = path.toLatin1();
    escaped.replace("\\", "\\\\");
    return "\n[" + escaped + "] 1700000000\n" + values;
}

// The machine's TCP/IP keys as Windows 98 has them, with two network transports.
QByteArray SystemHive(bool withNetTrans = true, int transports = 2) {
    // Subkey names are "000" plus the index, so they only reach four digits while there are fewer
    // than ten transports.
    QByteArray body =
        Key(MstcpKey) + Key(ParametersKey) + Key(RemoteTasksKey, "@=\"Scheduled Tasks\"\n");
    if (withNetTrans) {
        body += Key(NetTransKey);
        for (int i = 0; i < transports; ++i)
            body += Key(NetTransKey + QStringLiteral("\\000%1").arg(i),
                        "\"DriverDesc\"=\"Transport " + QByteArray::number(i) + "\"\n");
    }
    return body;
}

QByteArray UserHive(const QByteArray& echoTarget = {}) {
    QByteArray body = Key(InternetSettingsKey);
    // The echo target is stored only when one is given; otherwise the key is absent and the
    // default host applies.
    if (!echoTarget.isEmpty())
        body += Key(QStringLiteral("Software\\Harnbeck Software\\Veltrane"),
                    "\"EchoTargetHost\"=\"" + echoTarget + "\"\n");
    return body;
}

// The value lines of a key in a hive file, in file order; `found` tells whether the key exists.
QStringList ValuesOf(const QByteArray& hive, const QString& key, bool* found = nullptr) {
    QStringList out;
    bool inKey = false;
    if (found) *found = false;
    QString header = key;
    // Headers in the file carry doubled backslashes, so the key is escaped the same way before it
    // is matched.
    header.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    // The closing bracket keeps a subkey such as MSTCP\\Parameters from matching MSTCP; the match
    // ignores case, so a header spelled in other case still counts.
    header = u'[' + header + u']';
    for (const QByteArray& raw : hive.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inKey = line.startsWith(header, Qt::CaseInsensitive);
            if (inKey && found) *found = true;
            continue;
        }
        // Blank lines and '#' lines are skipped; they are not values.
        if (inKey && !line.isEmpty() && !line.startsWith(u'#')) out.append(line);
    }
    return out;
}

// Stands in for the network: scripted statuses and round-trip times, and a record of each call.
class FakeProbe : public EchoProbe {
public:
    QList<bool> startups;  // missing entries start
    QList<qint32> statuses;
    QList<qint32> rtts;
    QStringList hosts;
    QStringList payloads;
    QString address = QStringLiteral("192.0.2.1");  // what every name resolves to
    // The address of each reply object passed in, so a test can see whether passes reuse the same
    // reply.
    QList<const EchoReply*> records;
    int cleanups = 0;
    // Runs after the payload is logged but before the reply is filled in, so a test can act while
    // an echo is in flight.
    std::function<void()> duringPing;

    bool SocketsStartup() override { return startups.value(m_startupCalls++, true); }
    void SocketsCleanup() override { ++cleanups; }
    QString ResolveHost(const QString& name) override {
        hosts.append(name);
        return address;
    }
    // Status and time come from the entries at this ping's index. A missing status is 0, which
    // means success, and only a success gets a round-trip time, which is 0 ms when none is
    // scripted.
    qint32 SendPing(const QString&, const QString& payload, EchoReply& reply) override {
        const int k = int(payloads.size());
        payloads.append(payload);
        records.append(&reply);
        if (duringPing) duringPing();
        reply.Status = statuses.value(k, 0);
        if (reply.Status == 0) reply.RoundTripTime = rtts.value(k);
        return reply.Status;
    }

private:
    int m_startupCalls = 0;
};

// The hive Wine 8 wrote for a new prefix.
QByteArray WineHive(const char* name) {
    QFile f(testDataDir() + QStringLiteral("/platform/fixtures/wine8/") + QLatin1String(name));
    // A missing fixture file gives an empty hive instead of failing here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A machine, the optimizer panel on it and an optimizer that waits for nothing.
struct Rig {
    // Members are built in declaration order, so temp, machine, panel, probe and pauses all exist
    // before the body creates the optimizer that refers to them. Because optimizer is declared
    // last, it is also destroyed first.
    explicit Rig(const QByteArray& systemBody = SystemHive(),
                 const QByteArray& userBody = UserHive())
        : temp(systemBody, userBody), machine(temp.dir(), buildAppDir()), panel(machine.ctx) {
        // The combo starts on the placeholder, so a run that never calls Speed only complains.
        panel.Combo3->addItems(
            {Placeholder, QStringLiteral("8000"), QStringLiteral("1500"), QStringLiteral("56")});
        panel.Combo3->setCurrentIndex(0);
        optimizer = std::make_unique<ConnectionOptimizer>(machine.ctx, panel, probe,
                                                          [this](float s) { pauses.append(s); });
    }

    // Sets the editable text, so speeds that are not in the list can be typed.
    void Speed(const QString& text) { panel.Combo3->setEditText(text); }
    QByteArray SystemFile() const { return temp.read(QStringLiteral("system.reg")); }
    QByteArray UserFile() const { return temp.read(QStringLiteral("user.reg")); }
    QStringList Hklm(const QString& key, bool* found = nullptr) const {
        return ValuesOf(SystemFile(), key, found);
    }

    TempPrefix temp;
    Machine machine;
    OptimizerPanel panel;
    FakeProbe probe;
    QList<float> pauses;
    std::unique_ptr<ConnectionOptimizer> optimizer;
};

}  // namespace

class TestOptimizer : public QObject {
    Q_OBJECT
private slots:
    void receiveWindow_data();
    void receiveWindow();
    void parseSpeed_data();
    void parseSpeed();
    void echoTargetHostSetting();
    void pauseRunsTheEventLoopUntilASecondBoundary();
    void cleanupWithoutStartupWarns();
    void placeholderOnlyComplains();
    void refusesSpeedsItCannotUse_data();
    void refusesSpeedsItCannotUse();
    void cancelOnPppoeQuestionChangesNothing();
    void writesEverySetting_data();
    void writesEverySetting();
    void yesChecksTheBoxAndUsesPppoe();
    void failingSecondPassWritesNothing();
    void skippedPassCountsAsZero();
    void unresolvedNameIsNamed();
    void missingKeysAreNamed_data();
    void missingKeysAreNamed();
    void netTransWithoutSubkeysStillSucceeds();
    void hiveThatCannotBeWrittenIsReported();
    void failureIsNotReportedAgain();
    void stopEndsTheRunAtItsPause_data();
    void stopEndsTheRunAtItsPause();
    void secondClickDuringRunIsIgnored();
    void boxesAreReadAfterTheTests();
    void panelHasItsControls();
    void wholeRunAgainstLoopback();
};

// The rows trace the window. L is the rounded mean echo time in ms, and L15 is 1.5 × L rounded
// half to even. Then bits = S × L15 and bytes = bits / 8. N is bytes over the segment size,
// rounded and made even, never below two, and W = N × segment. Example: at 8000 kbps, L = 100, L15
// = 150, bits = 1200000, bytes = 150000, and 150000 / 1460 = 102.7 → 103 → 104, so W = 151840.
void TestOptimizer::receiveWindow_data() {
    QTest::addColumn<int>("S");
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("r3");
    QTest::addColumn<bool>("pppoe");
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("L15");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("N");
    QTest::addColumn<int>("W");
    // 151 / 3 gives L = 50, L15 = 75, and 112500 bits make 14062 bytes; 14062 / 1460 = 9.6 → 10,
    // so W = 14600.
    QTest::newRow("1500") << 1500 << 40 << 50 << 61 << false << 50 << 75 << 112500 << 14062 << 10
                          << 14600;
    QTest::newRow("8000, 103 made even")
        << 8000 << 100 << 100 << 100 << false << 100 << 150 << 1200000 << 150000 << 104 << 151840;
    // At 56 kbps both rows give the same window, a multiple of 576, whichever way the box is set.
    QTest::newRow("56 unchecked") << 56 << 150 << 150 << 150 << false << 150 << 225 << 12600 << 1575
                                  << 4 << 2304;
    QTest::newRow("56 checked") << 56 << 150 << 150 << 150 << true << 150 << 225 << 12600 << 1575
                                << 4 << 2304;
    // 93 / 3 gives L = 31, and 46.5 rounds half to even to 46. With PPPoE the segment is 1440, so
    // 4416 / 1440 = 3.1 → 3 → 4 and W = 5760.
    QTest::newRow("768, 46.5 to 46")
        << 768 << 30 << 31 << 32 << true << 31 << 46 << 35328 << 4416 << 4 << 5760;
    QTest::newRow("3000, 67.5 to 68")
        << 3000 << 45 << 45 << 45 << false << 45 << 68 << 204000 << 25500 << 18 << 26280;
    // Zero times give zero bytes, yet N still comes out at the two-segment minimum.
    QTest::newRow("all echoes 0 ms: two segments")
        << 1500 << 0 << 0 << 0 << false << 0 << 0 << 0 << 0 << 2 << 2920;
    QTest::newRow("56 at 0 ms: two segments")
        << 56 << 0 << 0 << 0 << true << 0 << 0 << 0 << 0 << 2 << 1152;
    // 37500000 / 1460 = 25684.9 → 25685 → 25686; with PPPoE, 37500000 / 1440 = 26041.7 → 26042,
    // which is already even.
    QTest::newRow("fastest, slowest echo") << 100000 << 2000 << 2000 << 2000 << false << 2000
                                           << 3000 << 300000000 << 37500000 << 25686 << 37501560;
    QTest::newRow("fastest PPPoE") << 100000 << 2000 << 2000 << 2000 << true << 2000 << 3000
                                   << 300000000 << 37500000 << 26042 << 37500480;
}

void TestOptimizer::receiveWindow() {
    QFETCH(int, S);
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(int, r3);
    QFETCH(bool, pppoe);
    const ReceiveWindow w = ComputeReceiveWindow(S, r1, r2, r3, pppoe);
    QTEST(int(w.L), "L");
    QTEST(int(w.L15), "L15");
    QCOMPARE(int(w.S), S);
    QTEST(int(w.bits), "bits");
    QTEST(int(w.bytes), "bytes");
    QTEST(int(w.N), "N");
    QTEST(int(w.W), "W");
}

// The rows accept whole numbers from 1 to 100000, with blanks around them trimmed. They refuse
// zero, signs, fractions, separators, words, empty text and a number too large for 64 bits.
void TestOptimizer::parseSpeed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");  // 0: refused
    QTest::newRow("listed") << "1500" << 1500;
    QTest::newRow("typed") << "2500" << 2500;
    QTest::newRow("blanks around") << " 768 " << 768;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "100000" << 100000;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("too fast") << "100001" << 0;
    QTest::newRow("negative") << "-56" << 0;
    QTest::newRow("fraction") << "1.5" << 0;
    QTest::newRow("grouped") << "1,500" << 0;
    QTest::newRow("words") << "fast" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("huge") << "99999999999999999999" << 0;
}

void TestOptimizer::parseSpeed() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    // A refused text gives an empty optional, compared here as 0.
    QCOMPARE(ParseSpeed(text).value_or(0), speed);
}

// A stored echo target is returned as written; with no stored target the default host is returned.
void TestOptimizer::echoTargetHostSetting() {
    Rig configured(SystemHive(), UserHive("echo.example.net"));
    QCOMPARE(EchoTargetHost(configured.machine.registry), QStringLiteral("echo.example.net"));
    Rig unset;
    QCOMPARE(EchoTargetHost(unset.machine.registry), DefaultEchoTargetHost);
}

// The zero-delay timer can only fire if Pause runs the event loop, and the whole-second timestamps
// confirm that at least one second boundary passed.
void TestOptimizer::pauseRunsTheEventLoopUntilASecondBoundary() {
    bool handled = false;
    QTimer::singleShot(0, this, [&] { handled = true; });
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    Pause(1);
    QVERIFY(handled);
    QVERIFY(QDateTime::currentSecsSinceEpoch() - start >= 1);
}

// With the placeholder selected, the run stops at one message: no echoes, no pauses, and
// system.reg unchanged byte for byte.
void TestOptimizer::placeholderOnlyComplains() {
    Rig rig;
    const QByteArray before = rig.SystemFile();
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text,
             QStringLiteral("You must select or type in a download speed!"));
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("No Download Speed Selected"));
    QCOMPARE(answers.shown().at(0).flags, int(vbCritical | vbOKOnly));
    QVERIFY(rig.probe.payloads.isEmpty());
    QVERIFY(rig.pauses.isEmpty());
    QCOMPARE(rig.SystemFile(), before);
}

void TestOptimizer::refusesSpeedsItCannotUse_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("words") << "fast";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1500";
    QTest::newRow("beyond the range") << "250000";
    QTest::newRow("empty") << "";
}

// Every refused text gives the same range message and stops before the tests window is created.
void TestOptimizer::refusesSpeedsItCannotUse() {
    QFETCH(QString, text);
    Rig rig;
    rig.Speed(text);
    const QByteArray before = rig.SystemFile();
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("Invalid Download Speed"));
    QVERIFY(answers.shown().at(0).text.contains(QStringLiteral("from 1 to 100000")));
    QVERIFY(rig.probe.payloads.isEmpty());
    QVERIFY(!rig.panel.TestWindow());
    QCOMPARE(rig.SystemFile(), before);
}

// Cancel ends the run at the question: the box stays unchecked, nothing is sent and neither hive
// changes.
void TestOptimizer::cancelOnPppoeQuestionChangesNothing() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    const QByteArray system = rig.SystemFile();
    const QByteArray user = rig.UserFile();
    MessageBoxAnswers answers;
    answers.queue(vbCancel);
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text, PppoeQuestion);
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("WARNING"));
    QCOMPARE(answers.shown().at(0).flags, int(vbExclamation | vbYesNoCancel));
    QVERIFY(!rig.panel.Check9->isChecked());
    QVERIFY(rig.probe.payloads.isEmpty());
    QVERIFY(!rig.panel.TestWindow());
    QVERIFY(!rig.machine.ctx.RestartPending);
    QCOMPARE(rig.SystemFile(), system);
    QCOMPARE(rig.UserFile(), user);
}

// The last two rows fall on either side of 64 KB. At 3426 kbps, 64237 bytes make 44 segments and a
// window of 64240 with Tcp1323Opts 0. At 3495 kbps, 65531 bytes make 45 → 46 segments and a window
// of 67160 with Tcp1323Opts 1. The 56 kbps row expects TTL 128 and MTU 576, and PPPoE expects MTU
// 1480.
void TestOptimizer::writesEverySetting_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QList<int>>("rtts");
    QTest::addColumn<bool>("pppoe");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<QString>("ttl");
    QTest::addColumn<QString>("mtu");
    QTest::newRow("1500") << "1500" << QList<int>{40, 50, 61} << false << "14600"
                          << "0"
                          << "64"
                          << "1500";
    QTest::newRow("8000") << "8000" << QList<int>{100, 100, 100} << false << "151840"
                          << "1"
                          << "64"
                          << "1500";
    QTest::newRow("56 checked") << "56" << QList<int>{150, 150, 150} << true << "2304"
                                << "0"
                                << "128"
                                << "576";
    QTest::newRow("768 PPPoE") << "768" << QList<int>{30, 31, 32} << true << "5760"
                               << "0"
                               << "64"
                               << "1480";
    QTest::newRow("typed 2500") << "2500" << QList<int>{100, 100, 100} << false << "46720"
                                << "0"
                                << "64"
                                << "1500";
    QTest::newRow("just under 64 KB") << "3426" << QList<int>{100, 100, 100} << false << "64240"
                                      << "0"
                                      << "64"
                                      << "1500";
    QTest::newRow("just over 64 KB") << "3495" << QList<int>{100, 100, 100} << false << "67160"
                                     << "1"
                                     << "64"
                                     << "1500";
}

// No answers the PPPoE question in unchecked rows, which then see two messages. Checked rows are
// never asked, so the queued answer goes unused.
void TestOptimizer::writesEverySetting() {
    QFETCH(QString, speed);
    QFETCH(QList<int>, rtts);
    QFETCH(bool, pppoe);
    Rig rig(SystemHive(), UserHive("echo.example.net"));
    rig.Speed(speed);
    rig.panel.Check9->setChecked(pppoe);
    rig.probe.rtts = rtts;
    MessageBoxAnswers answers;
    answers.queue(vbNo);
    rig.optimizer->OptimizeConnection();

    QCOMPARE(answers.texts().last(), SavedText);
    QCOMPARE(answers.shown().last().flags, int(vbInformation | vbOKOnly));
    QCOMPARE(answers.shown().last().title, QStringLiteral("Veltrane"));
    QCOMPARE(answers.shown().size(), pppoe ? 1 : 2);
    QCOMPARE(rig.panel.Check9->isChecked(), pppoe);
    QVERIFY(rig.machine.ctx.RestartPending);

    const QString a32(32, u'A');
    // Two 32-character echoes and then a larger one; each pass cleans up its sockets once, giving
    // three cleanups.
    QCOMPARE(rig.probe.payloads, QStringList({a32, a32, QStringLiteral("largeping")}));
    QCOMPARE(rig.probe.hosts, QStringList(3, QStringLiteral("echo.example.net")));
    // The first and last passes hand the probe the same reply address.
    QCOMPARE(rig.probe.records.at(0), rig.probe.records.at(2));
    QCOMPARE(rig.probe.cleanups, 3);
    // Four 2-second pauses: one before each echo and one after the last.
    QCOMPARE(rig.pauses, QList<float>({2, 2, 2, 2}));
    QVERIFY(!rig.panel.TestWindow());

    QFETCH(QString, window);
    QFETCH(QString, scaling);
    QFETCH(QString, ttl);
    QFETCH(QString, mtu);
    QCOMPARE(Sorted(rig.Hklm(MstcpKey)),
             Sorted({
                 QStringLiteral("\"Tcp1323Opts\"=\"%1\"").arg(scaling),
                 QStringLiteral("\"DefaultRcvWindow\"=\"%1\"").arg(window),
                 QStringLiteral("\"PMTUDiscovery\"=\"1\""),
                 QStringLiteral("\"PMTUBlackHoleDetect\"=\"0\""),
                 QStringLiteral("\"SackOpts\"=\"1\""),
                 QStringLiteral("\"DefaultTTL\"=\"%1\"").arg(ttl),
             }));
    // MaxDupAcks is the only value in Parameters.
    QCOMPARE(rig.Hklm(ParametersKey), QStringList(QStringLiteral("\"MaxDupAcks\"=dword:00000002")));
    bool found = true;
    rig.Hklm(RemoteTasksKey, &found);
    QVERIFY(!found);
    QCOMPARE(Sorted(ValuesOf(rig.UserFile(), InternetSettingsKey)),
             Sorted({QStringLiteral("\"MaxConnectionsPerServer\"=dword:00000018"),
                     QStringLiteral("\"MaxConnectionsPer1_0Server\"=dword:00000020")}));
    // Every NetTrans transport subkey gets MaxMTU.
    for (const QString& sub : {QStringLiteral("\\0000"), QStringLiteral("\\0001")})
        QVERIFY(rig.Hklm(NetTransKey + sub).contains(QStringLiteral("\"MaxMTU\"=\"%1\"").arg(mtu)));
}

// Yes checks the box, and the run uses the 1440 segment: 14062 bytes make 9.8 → 10 segments, so
// the window is 14400 and MTU is 1480.
void TestOptimizer::yesChecksTheBoxAndUsesPppoe() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.probe.rtts = {40, 50, 61};
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    rig.optimizer->OptimizeConnection();
    QVERIFY(rig.panel.Check9->isChecked());
    QVERIFY(rig.Hklm(MstcpKey).contains(QStringLiteral("\"DefaultRcvWindow\"=\"14400\"")));
    QVERIFY(rig.Hklm(NetTransKey + QStringLiteral("\\0000"))
                .contains(QStringLiteral("\"MaxMTU\"=\"1480\"")));
}

// The second echo returns status 11010. The run stops there with the error and a not-saved
// message, sends no third echo, and leaves both hives as they were. The tests window is visible
// while an echo is in flight and is gone afterwards.
void TestOptimizer::failingSecondPassWritesNothing() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    rig.probe.rtts = {40};
    rig.probe.statuses = {0, 11010};
    bool windowShownDuringPing = false;
    rig.probe.duringPing = [&] {
        windowShownDuringPing = rig.panel.TestWindow() && rig.panel.TestWindow()->isVisible();
    };
    const QByteArray system = rig.SystemFile();
    const QByteArray user = rig.UserFile();
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();

    QVERIFY(windowShownDuringPing);
    QCOMPARE(answers.texts(),
             QStringList({QStringLiteral("Error connecting to remote server.   Error:  11010   [ "
                                         "ip req timed out ]"),
                          QStringLiteral("Your internet tweaks were not saved!")}));
    for (const auto& shown : answers.shown()) {
        QCOMPARE(shown.flags, int(vbOKOnly));
        QCOMPARE(shown.title, QStringLiteral("Veltrane"));
    }
    QCOMPARE(rig.probe.payloads.size(), 2);
    QCOMPARE(rig.probe.cleanups, 2);
    QVERIFY(!rig.panel.TestWindow());
    QVERIFY(!rig.machine.ctx.RestartPending);
    QCOMPARE(rig.SystemFile(), system);
    QCOMPARE(rig.UserFile(), user);
}

void TestOptimizer::skippedPassCountsAsZero() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(false);
    // A failed startup skips the second pass: nothing is sent and no cleanup follows, so two
    // startups that succeed give two cleanups.
    rig.probe.startups = {true, false, true};
    rig.probe.rtts = {100, 100};  // the skipped pass sends nothing
    MessageBoxAnswers answers;
    answers.queue(vbNo);
    rig.optimizer->OptimizeConnection();
    // L = round(200 / 3) = 67, L15 = round(100.5) = 100 (half to even), N = round(12.84) = 13,
    // made even 14.
    QCOMPARE(rig.probe.payloads.size(), 2);
    QCOMPARE(rig.probe.cleanups, 2);
    QVERIFY(rig.Hklm(MstcpKey).contains(QStringLiteral("\"DefaultRcvWindow\"=\"20440\"")));
    QCOMPARE(answers.texts().last(), SavedText);
}

// A name without an address is reported as such, not as the echo facility's bad IP format of
// the empty address it would be handed.
void TestOptimizer::unresolvedNameIsNamed() {
    Rig rig(SystemHive(), UserHive("nowhere.invalid"));
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    // An empty address makes the name unresolvable, so the first pass ends before sending
    // anything, after its own cleanup.
    rig.probe.address.clear();
    const QByteArray system = rig.SystemFile();
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.texts(),
             QStringList({QStringLiteral("Error connecting to remote server.   Error:  The name "
                                         "nowhere.invalid could not be resolved."),
                          NotSavedText}));
    QCOMPARE(rig.probe.hosts, QStringList(QStringLiteral("nowhere.invalid")));
    QVERIFY(rig.probe.payloads.isEmpty());
    QCOMPARE(rig.probe.cleanups, 1);
    QVERIFY(!rig.panel.TestWindow());
    QCOMPARE(rig.SystemFile(), system);
    QVERIFY(!rig.machine.ctx.RestartPending);
}

// A machine that lacks some of the keys gets what it has; the run names the NetTrans key it
// could not open and then says which values went nowhere. Only a run that wrote something
// asks for the restart.
void TestOptimizer::missingKeysAreNamed_data() {
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("restart");
    const QString parameters = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP\\Parameters: "
        "MaxDupAcks");
    const QString netTrans = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\NetTrans: MaxMTU");
    QTest::newRow("no NetTrans")
        << SystemHive(false) << UserHive()
        << QStringList({CannotOpenNetTrans, SavedText + "\r\n\r\n" + NoKeyText + "\r\n" + netTrans})
        << int(vbExclamation) << true;
    // Wine makes MSTCP and Internet Settings, but neither Parameters nor NetTrans.
    QTest::newRow("made by Wine") << WineHive("system.reg") << WineHive("user.reg")
                                  << QStringList({CannotOpenNetTrans,
                                                  SavedText + "\r\n\r\n" + NoKeyText + "\r\n" +
                                                      parameters + "\r\n" + netTrans})
                                  << int(vbExclamation) << true;
    QTest::newRow("none of the keys")
        << QByteArray() << QByteArray()
        << QStringList(
               {CannotOpenNetTrans,
                NotSavedText + "\r\n\r\n" + NoKeyText + "\r\n" +
                    QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VxD\\"
                                   "MSTCP: Tcp1323Opts, DefaultRcvWindow, PMTUDiscovery, "
                                   "PMTUBlackHoleDetect, SackOpts, DefaultTTL\r\n") +
                    parameters +
                    QStringLiteral("\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                   "CurrentVersion\\Internet Settings: MaxConnectionsPerServer, "
                                   "MaxConnectionsPer1_0Server\r\n") +
                    netTrans})
        << int(vbCritical) << false;
}

void TestOptimizer::missingKeysAreNamed() {
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(QStringList, texts);
    QFETCH(int, flags);
    QFETCH(bool, restart);
    Rig rig;
    // The Wine fixtures carry their own header; hand-built bodies get the prefix's header so that
    // they parse as hives.
    rig.temp.write(QStringLiteral("system.reg"), system.startsWith("WINE REGISTRY")
                                                     ? system
                                                     : TempPrefix::systemHeader() + system);
    rig.temp.write(QStringLiteral("user.reg"),
                   user.startsWith("WINE REGISTRY") ? user : TempPrefix::userHeader() + user);
    rig.Speed(QStringLiteral("8000"));
    rig.panel.Check9->setChecked(true);
    rig.probe.rtts = {100, 100, 100};
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.texts(), texts);
    // The NetTrans message is a plain OK box. The summary is an exclamation when something was
    // written and critical when nothing was.
    QCOMPARE(answers.shown().at(0).flags, int(vbOKOnly));
    QCOMPARE(answers.shown().at(1).flags, flags | vbOKOnly);
    QCOMPARE(rig.machine.ctx.RestartPending, restart);
    bool found = false;
    const QStringList mstcp = rig.Hklm(MstcpKey, &found);
    // DefaultRcvWindow is written exactly when MSTCP exists: 150000 bytes over PPPoE's 1440 give
    // 104.2 → 104 segments, so the window is 149760.
    QCOMPARE(mstcp.contains(QStringLiteral("\"DefaultRcvWindow\"=\"149760\"")), found);
    QCOMPARE(ValuesOf(rig.UserFile(), InternetSettingsKey)
                 .filter(QStringLiteral("MaxConnectionsPer"))
                 .size(),
             restart ? 2 : 0);
    QVERIFY(!rig.SystemFile().contains("MaxMTU"));
}

// A NetTrans key with no transports is not an error: the run saves and writes MaxMTU nowhere.
void TestOptimizer::netTransWithoutSubkeysStillSucceeds() {
    Rig rig(SystemHive(true, 0));
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.texts(), QStringList(SavedText));
    QVERIFY(!rig.SystemFile().contains("MaxMTU"));
    QVERIFY(rig.machine.ctx.RestartPending);
}

void TestOptimizer::hiveThatCannotBeWrittenIsReported() {
    // An unclosed key header makes user.reg unreadable.
    Rig rig(SystemHive(), UserHive() + "\n[Software\\\\Unclosed 1700000000\n");
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    const QByteArray user = rig.UserFile();
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(answers.shown().size(), 1);
    QVERIFY2(answers.texts().at(0).startsWith(
                 QStringLiteral("Internet Tweaks could not be saved to the registry:")),
             qPrintable(answers.texts().at(0)));
    QVERIFY2(answers.texts().at(0).contains(QStringLiteral("user.reg")),
             qPrintable(answers.texts().at(0)));
    QCOMPARE(answers.shown().at(0).flags, int(vbCritical | vbOKOnly));
    // The TCP/IP values did reach system.reg: they take effect after a restart.
    QVERIFY(rig.SystemFile().contains("\"DefaultRcvWindow\""));
    QVERIFY(rig.machine.ctx.RestartPending);
    QCOMPARE(rig.UserFile(), user);
}

// A run that could write nothing asks for no restart, and its failure is not reported again by
// the next run.
void TestOptimizer::failureIsNotReportedAgain() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    const QByteArray system = rig.SystemFile();
    MessageBoxAnswers answers;
    {
        // The server runs on the prefix's directory only for this block, and the run inside it
        // cannot save.
        FakeWineServer wine(rig.temp.dir());
        QVERIFY(wine.start());
        rig.optimizer->OptimizeConnection();
    }
    QCOMPARE(answers.shown().size(), 1);
    QVERIFY2(answers.texts().at(0).startsWith(
                 QStringLiteral("Internet Tweaks could not be saved to the registry:\r\n\r\n")),
             qPrintable(answers.texts().at(0)));
    QVERIFY(!rig.machine.ctx.RestartPending);
    QCOMPARE(rig.SystemFile(), system);

    // Nor is one that another task left in the machine's failure log.
    rig.machine.failures.record(QStringLiteral("Cannot save C:\\WINDOWS\\system.ini: Disk full."));
    answers.clear();
    rig.optimizer->OptimizeConnection();
    // Only the saved message appears; the failure another task logged is not added to it.
    QCOMPARE(answers.texts(), QStringList(SavedText));
    QVERIFY(rig.machine.ctx.RestartPending);
}

// The tool closing during a pause ends the run there: the tests window goes, nothing is written
// and nothing is said.
void TestOptimizer::stopEndsTheRunAtItsPause_data() {
    QTest::addColumn<int>("pause");  // the pause during which the tool closes, from 1
    QTest::addColumn<int>("pings");  // echoes sent before
    QTest::newRow("before the first echo") << 1 << 0;
    QTest::newRow("before the third echo") << 3 << 2;
    QTest::newRow("after the last echo") << 4 << 3;
}

void TestOptimizer::stopEndsTheRunAtItsPause() {
    QFETCH(int, pause);
    QFETCH(int, pings);
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    QVERIFY(!rig.optimizer->Stop());  // no run to stop
    const QByteArray system = rig.SystemFile();
    const QByteArray user = rig.UserFile();
    bool windowDuringRun = false;
    // The new optimizer's pause callback stops the run on the chosen pause. The lambda reaches the
    // optimizer through rig, so Stop acts on the instance that is running.
    rig.optimizer = std::make_unique<ConnectionOptimizer>(
        rig.machine.ctx, rig.panel, rig.probe, [&](float seconds) {
            rig.pauses.append(seconds);
            windowDuringRun = rig.panel.TestWindow() != nullptr;
            if (rig.pauses.size() == pause) QVERIFY(rig.optimizer->Stop());
        });
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QVERIFY(windowDuringRun);
    // The stop request is still set after the run returns.
    QVERIFY(rig.optimizer->StopRequested());
    // No pause follows the one that stopped the run, and no echo is sent after it.
    QCOMPARE(rig.pauses.size(), pause);
    QCOMPARE(rig.probe.payloads.size(), pings);
    QVERIFY(!rig.panel.TestWindow());
    QVERIFY(answers.shown().isEmpty());
    QCOMPARE(rig.SystemFile(), system);
    QCOMPARE(rig.UserFile(), user);
    QVERIFY(!rig.machine.ctx.RestartPending);
}

void TestOptimizer::secondClickDuringRunIsIgnored() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    // Each echo tries to start a second run from inside the first; the count of three echoes and
    // the single message show every such call is ignored.
    rig.probe.duringPing = [&] { rig.optimizer->OptimizeConnection(); };
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    QCOMPARE(rig.probe.payloads.size(), 3);
    QCOMPARE(answers.texts(), QStringList(SavedText));
}

// The speed and the PPPoE box are read after the echoes, so changes made during them decide what
// is written.
void TestOptimizer::boxesAreReadAfterTheTests() {
    Rig rig;
    rig.Speed(QStringLiteral("1500"));
    rig.panel.Check9->setChecked(true);
    rig.probe.rtts = {30, 31, 32};
    rig.probe.duringPing = [&] {
        rig.Speed(QStringLiteral("768"));
        rig.panel.Check9->setChecked(false);
    };
    MessageBoxAnswers answers;
    rig.optimizer->OptimizeConnection();
    // 768 kbps without PPPoE: 4416 bytes are 3.02 segments of 1460, made even 4.
    QVERIFY(rig.Hklm(MstcpKey).contains(QStringLiteral("\"DefaultRcvWindow\"=\"5840\"")));
    QVERIFY(rig.Hklm(NetTransKey + QStringLiteral("\\0000"))
                .contains(QStringLiteral("\"MaxMTU\"=\"1500\"")));

    // A speed that turns invalid during the echoes fails the same check as before a run, so
    // nothing is written and no restart is asked.
    Rig spoiled;
    spoiled.Speed(QStringLiteral("1500"));
    spoiled.panel.Check9->setChecked(true);
    spoiled.probe.duringPing = [&] { spoiled.Speed(QStringLiteral("fast")); };
    const QByteArray before = spoiled.SystemFile();
    answers.clear();
    spoiled.optimizer->OptimizeConnection();
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("Invalid Download Speed"));
    QCOMPARE(spoiled.SystemFile(), before);
    QVERIFY(!spoiled.machine.ctx.RestartPending);
}

void TestOptimizer::panelHasItsControls() {
    Rig rig;
    QCOMPARE(rig.panel.title(), QStringLiteral("Quorlex's Internet Optimizer"));
    QCOMPARE(rig.panel.Label24->text(), QStringLiteral("Step 1:"));
    QCOMPARE(rig.panel.Label25->text(),
             QStringLiteral("Select your rated (advertised) connection speed in kilobits per "
                            "second (kbps):"));
    // The label's buddy is the combo, so its shortcut focuses the speed box.
    QCOMPARE(rig.panel.Label25->buddy(), rig.panel.Combo3);
    QVERIFY(rig.panel.Combo3->isEditable());
    QCOMPARE(rig.panel.Check9->text(), QStringLiteral("I use a PPOE Connection"));
    QCOMPARE(rig.panel.Label26->text(), QStringLiteral("Step 2:"));
    QCOMPARE(rig.panel.Label27->text(),
             QStringLiteral("Push the button to optimize your connection:"));
    QCOMPARE(rig.panel.Command36->text(), QStringLiteral("Optimize My Connection"));
    QCOMPARE(rig.panel.Label28->text(),
             QStringLiteral("Make sure your connection to the internet is active!  Do not hit "
                            "the button if it isn't!"));
    QVERIFY(rig.panel.Label23->wordWrap());
    QCOMPARE(LayoutProblems(rig.panel, QStringLiteral("optimizer")), QStringList());

    // The click runs the optimizer: with the placeholder it only complains.
    MessageBoxAnswers answers;
    // Clicking the button runs the panel's optimizer; with the placeholder selected, the run only
    // complains.
    rig.panel.Command36->click();
    QCOMPARE(answers.texts(),
             QStringList(QStringLiteral("You must select or type in a download speed!")));
}

void TestOptimizer::wholeRunAgainstLoopback() {
    if (!IcmpAvailable()) QSKIP("this machine allows neither a ping socket nor a raw socket");
    TempPrefix temp(SystemHive(), UserHive("127.0.0.1"));
    Machine machine(temp.dir(), buildAppDir());
    OptimizerPanel panel(machine.ctx);
    panel.Combo3->addItems({Placeholder, QStringLiteral("1500")});
    panel.Combo3->setCurrentIndex(1);
    panel.Check9->setChecked(true);
    panel.show();
    MessageBoxAnswers answers;

    // Looked at while the first pause runs the event loop.
    bool windowShown = false;
    bool animating = false;
    // 300 ms falls inside the first pause, while the event loop is running.
    QTimer::singleShot(300, &panel, [&] {
        frminettest* tests = panel.TestWindow();
        windowShown = tests && tests->isVisible() &&
                      tests->windowTitle() == QStringLiteral("Internet Optimizer Test") &&
                      tests->Label1->text() ==
                          QStringLiteral("Please wait.  Internet tests are in progress.....");
        animating =
            tests && tests->Animation1->IsPlaying() && tests->Animation1->Clip().FrameCount() > 0;
    });
    panel.Command36->click();

    QCOMPARE(answers.texts(), QStringList(SavedText));
    QVERIFY(windowShown);
    QVERIFY(animating);
    QVERIFY(!panel.TestWindow());
    QVERIFY(machine.ctx.RestartPending);
    // Loopback answers within a few milliseconds: the window is the two-segment minimum.
    const QByteArray system = temp.read(QStringLiteral("system.reg"));
    QCOMPARE(
        Sorted(ValuesOf(system, MstcpKey)),
        Sorted({QStringLiteral("\"Tcp1323Opts\"=\"0\""),
                QStringLiteral("\"DefaultRcvWindow\"=\"2880\""),
                QStringLiteral("\"PMTUDiscovery\"=\"1\""),
                QStringLiteral("\"PMTUBlackHoleDetect\"=\"0\""),
                QStringLiteral("\"SackOpts\"=\"1\""), QStringLiteral("\"DefaultTTL\"=\"64\"")}));
    QCOMPARE(ValuesOf(system, ParametersKey),
             QStringList(QStringLiteral("\"MaxDupAcks\"=dword:00000002")));
    bool found = true;
    ValuesOf(system, RemoteTasksKey, &found);
    QVERIFY(!found);
    QCOMPARE(Sorted(ValuesOf(temp.read(QStringLiteral("user.reg")), InternetSettingsKey)),
             Sorted({QStringLiteral("\"MaxConnectionsPerServer\"=dword:00000018"),
                     QStringLiteral("\"MaxConnectionsPer1_0Server\"=dword:00000020")}));
    // Each transport keeps its DriverDesc and gains MaxMTU 1480 after it; sub.back() is the
    // subkey's last digit.
    for (const QString& sub : {QStringLiteral("\\0000"), QStringLiteral("\\0001")})
        QCOMPARE(ValuesOf(system, NetTransKey + sub),
                 QStringList({QStringLiteral("\"DriverDesc\"=\"Transport %1\"").arg(sub.back()),
                              QStringLiteral("\"MaxMTU\"=\"1480\"")}));
}

// After a matching startup, the first cleanup is silent; a second cleanup with no new startup
// warns exactly once.
void TestOptimizer::cleanupWithoutStartupWarns() {
    MessageBoxAnswers answers;
    EchoProbe probe;
    QVERIFY(probe.SocketsStartup());
    probe.SocketsCleanup();
    QVERIFY(answers.shown().isEmpty());
    probe.SocketsCleanup();
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().at(0).text,
             QStringLiteral("Windows Sockets error occurred in Cleanup."));
    QCOMPARE(answers.shown().at(0).flags, int(vbExclamation));
    QCOMPARE(answers.shown().at(0).title, QStringLiteral("Veltrane"));
}

QTEST_MAIN(TestOptimizer)
#include "tst_optimizer.moc"
