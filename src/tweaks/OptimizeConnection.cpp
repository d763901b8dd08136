/*
 * Turns a rated download speed and three echo round-trip times into a TCP receive window and
 * writes it to the registry with fixed companion TCP/IP and Internet Settings values.
 * ConnectionOptimizer::Run validates the speed box through ParseSpeed, offers to tick the PPPoE
 * box and shows the tests window. It then gathers latencies through EchoProbe, reads the boxes
 * again and hands ComputeReceiveWindow's result to WriteSettings. Every wait goes through the
 * injected pause function, after which a Stop request ends the run without writing.
 */
#include "tweaks/OptimizeConnection.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"
#include "tweaks/EchoTarget.h"
#include "tweaks/Memory.h"
#include "ui/modDialogs.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace modDialogs;

namespace {

const QString NoSpeedText = QStringLiteral("You must select or type in a download speed!");
const QString NoSpeedTitle = QStringLiteral("No Download Speed Selected");
const QString BadSpeedTitle = QStringLiteral("Invalid Download Speed");
const QString PppoeQuestion = QStringLiteral(
    "You have not checked the \"I use a PPPOE Connection\" box!  If you have a DSL connection "
    "you most likely have a PPPOE connection.  You may also have a PPPOE connection if you have "
    "a cable connection.  If you are unsure check the box or contact your ISP's support "
    "personnel to find out if you do.  Checking the box will not hurt if don't have PPPOE.  "
    "However, if you have PPPOE and you leave the box unchecked you could render your "
    "connection unusable.\r\n\r\nDo you want me to check the box for you and continue?");
const QString PppoeTitle = QStringLiteral("WARNING");
const QString EchoFailedText = QStringLiteral("Error connecting to remote server.   Error:  ");
const QString NotSavedText = QStringLiteral("Your internet tweaks were not saved!");
const QString CannotOpenKeyText = QStringLiteral("Cannot open key");
const QString SavedText = QStringLiteral("Internet Tweaks have been saved to the registry!");
const QString NoKeyText =
    QStringLiteral("This machine has no key for these values, so they were not written:");
const QString LocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE\\");
const QString CurrentUser = QStringLiteral("HKEY_CURRENT_USER\\");
const QString WriteFailedText =
    QStringLiteral("Internet Tweaks could not be saved to the registry:");
const QString EchoSuccessText = QStringLiteral("0   [ ip success ]");

const QString EchoPayload = QString(32, u'A');
const QString LastEchoPayload = QStringLiteral("largeping");

// std::nearbyint follows the current floating-point rounding mode; under the default
// round-to-nearest mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
qint64 RoundHalfEven(double value) {
    return qint64(std::nearbyint(value));
}

QString UnresolvedText(const QString& host) {
    return QStringLiteral("The name %1 could not be resolved.").arg(host);
}

QString BadSpeedText(const QString& text) {
    return QStringLiteral(
               "\"%1\" is not a download speed the optimizer can use.  Select or type "
               "the speed as a whole number of kilobits per second from %2 to %3.")
        .arg(text)
        .arg(MinSpeedKbps)
        .arg(MaxSpeedKbps);
}

}  // namespace

// A false result from the platform cleanup is only reported with a message box; MeasureLatency
// goes on regardless.
void EchoProbe::SocketsCleanup() {
    if (!::SocketsCleanup())
        MsgBox(QStringLiteral("Windows Sockets error occurred in Cleanup."), vbExclamation);
}

// Run compares the box text with the first entry to detect that no speed was chosen, so the
// placeholder has to stay at index 0.
const QStringList& DownloadSpeeds() {
    static const QStringList speeds = {QStringLiteral("Select A Download Speed"),
                                       QStringLiteral("8000"),
                                       QStringLiteral("5000"),
                                       QStringLiteral("4000"),
                                       QStringLiteral("3000"),
                                       QStringLiteral("2000"),
                                       QStringLiteral("1500"),
                                       QStringLiteral("1152"),
                                       QStringLiteral("1000"),
                                       QStringLiteral("768"),
                                       QStringLiteral("600"),
                                       QStringLiteral("512"),
                                       QStringLiteral("400"),
                                       QStringLiteral("384"),
                                       QStringLiteral("256"),
                                       QStringLiteral("192"),
                                       QStringLiteral("128"),
                                       QStringLiteral("56")};
    return speeds;
}

std::optional<qint32> ParseSpeed(const QString& text) {
    const QString digits = text.trimmed();
    // Nine digits at most keeps toInt within 32 bits, since 999999999 is below 2^31, and the digit
    // loop rejects signs, separators and decimals: " 768 " gives 768, while "1,000", "-5" and "0"
    // give none.
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qint32 speed = digits.toInt();
    if (speed < MinSpeedKbps || speed > MaxSpeedKbps) return std::nullopt;
    return speed;
}

ReceiveWindow ComputeReceiveWindow(qint32 speed, qint32 r1, qint32 r2, qint32 r3, bool pppoe) {
    ReceiveWindow w;
    const qint64 sum = qint64(r1) + r2 + r3;
    // Worked through: times of 90, 100 and 110 ms at 768 kbps give L = 100, L15 = 150, bits =
    // 115200 and bytes = 14400. Without PPPoE, 14400 / 1460 rounds to 10 segments, and N = 10
    // gives W = 14600.
    w.L = qint32(RoundHalfEven(double(sum) / 3.0));
    w.L15 = qint32(RoundHalfEven(w.L * 1.5));
    w.S = speed;
    const qint64 bits = qint64(w.S) * w.L15;
    const qint64 bytes = RoundHalfEven(double(bits) / 8.0);
    w.bits = qint32(bits);
    w.bytes = qint32(bytes);

    // These segment sizes are the MTUs WriteSettings sets (1500, 1480, 576) less 40 bytes of IP
    // and TCP headers. At 56 kbps the count uses 536 but the window is sized in 576-byte units,
    // and the 56 case takes precedence over the PPPoE flag.
    int divisor = 1460;
    int multiplier = 1460;
    if (w.S == 56) {
        divisor = 536;
        multiplier = 576;
    } else if (pppoe) {
        divisor = multiplier = 1440;
    }
    const qint64 segments = RoundHalfEven(double(bytes) / divisor);
    // Accepted speeds and echo times keep the count within 16 bits; the clamp only guards
    // callers outside them.
    w.N = MakeEven(qint16(std::clamp<qint64>(segments, 0, std::numeric_limits<qint16>::max())));
    // The floor comes after MakeEven, so a tiny bandwidth-delay product still yields W = 2 × 1460
    // = 2920 without PPPoE.
    w.N = std::max<qint16>(w.N, 2);
    w.W = qint32(qint64(w.N) * multiplier);
    return w;
}

ConnectionOptimizer::ConnectionOptimizer(AppContext& ctx, OptimizerView& view, EchoProbe& probe,
                                         PauseFunction pause)
    : m_ctx(ctx), m_view(view), m_probe(probe), m_pause(std::move(pause)) {}

void ConnectionOptimizer::OptimizeConnection() {
    // The pauses run the event loop, where a second click on the button would start a run
    // inside this one.
    if (m_running) return;
    m_running = true;
    // The stop flag is reset at the start rather than the end, so the panel can still read it
    // after the run returns and emit its stop signal.
    m_stopRequested = false;
    Run();
    m_running = false;
}

bool ConnectionOptimizer::Stop() {
    if (!m_running) return false;
    m_stopRequested = true;
    return true;
}

// Every wait in a run passes through here. On a stop this unloads the tests window itself, so
// callers only need to return.
bool ConnectionOptimizer::PauseAndGoOn(float seconds) {
    m_pause(seconds);
    if (!m_stopRequested) return true;
    m_view.UnloadTestWindow();
    return false;
}

int ConnectionOptimizer::Show(const QString& text, int flags, const QString& title) {
    return MsgBox(text, flags, title, m_view.DialogParent());
}

void ConnectionOptimizer::Run() {
    const QString speedText = m_view.SpeedText();
    if (speedText == DownloadSpeeds().first()) {
        Show(NoSpeedText, vbCritical | vbOKOnly, NoSpeedTitle);
        return;
    }
    if (!ParseSpeed(speedText)) {
        Show(BadSpeedText(speedText), vbCritical | vbOKOnly, BadSpeedTitle);
        return;
    }
    // Yes ticks the box and goes on, No goes on without PPPoE, and Cancel ends the run before any
    // test.
    if (!m_view.PppoeChecked()) {
        const int answer = Show(PppoeQuestion, vbExclamation | vbYesNoCancel, PppoeTitle);
        if (answer == vbCancel) return;
        if (answer == vbYes) m_view.CheckPppoe();
    }

    m_view.ShowTestWindow();
    qint32 r[3] = {0, 0, 0};
    if (!MeasureLatency(r)) return;
    if (!PauseAndGoOn(2)) return;
    m_view.UnloadTestWindow();

    // The boxes stay enabled during the tests; what they hold now is what counts.
    const QString finalSpeedText = m_view.SpeedText();
    const std::optional<qint32> speed = ParseSpeed(finalSpeedText);
    if (!speed) {
        Show(BadSpeedText(finalSpeedText), vbCritical | vbOKOnly, BadSpeedTitle);
        return;
    }
    const bool pppoe = m_view.PppoeChecked();
    WriteSettings(ComputeReceiveWindow(*speed, r[0], r[1], r[2], pppoe), pppoe);
}

// Each of three rounds waits two seconds, starts sockets, resolves the echo target afresh and
// sends one echo, the third with LastEchoPayload. A round whose socket start-up fails is skipped
// with r[k] left at 0, which lowers the average. Any status other than EchoSuccessText ends the
// measurement with the error, the unloaded tests window and a not-saved notice, in that order.
bool ConnectionOptimizer::MeasureLatency(qint32 (&r)[3]) {
    EchoReply reply;
    for (int k = 0; k < 3; ++k) {
        if (!PauseAndGoOn(2)) return false;
        if (!m_probe.SocketsStartup()) continue;
        const QString host = EchoTargetHost(m_ctx.registry);
        const QString address = m_probe.ResolveHost(host);
        // The echo facility would call the empty address of an unknown name a bad IP format;
        // the user needs to hear that the name itself was not found.
        const QString text = address.isEmpty()
                                 ? UnresolvedText(host)
                                 : PingStatusText(m_probe.SendPing(
                                       address, k < 2 ? EchoPayload : LastEchoPayload, reply));
        r[k] = reply.RoundTripTime;
        m_probe.SocketsCleanup();
        if (text != EchoSuccessText) {
            Show(EchoFailedText + text, vbOKOnly, AppTitle);
            m_view.UnloadTestWindow();
            Show(NotSavedText, vbOKOnly, AppTitle);
            return false;
        }
    }
    return true;
}

void ConnectionOptimizer::WriteSettings(const ReceiveWindow& window, bool pppoe) {
    RegistryStore& reg = m_ctx.registry;
    // The log is cleared so ReportWriteFailures sees only this run's writes. A key that cannot be
    // opened is still handed to the write calls, and its values are listed in notWritten under
    // their hive prefix.
    m_ctx.failures.clear();
    // A machine may lack some of the keys (Wine makes no Parameters and no NetTrans key); their
    // values are named in the result instead of being reported as saved.
    QStringList notWritten;
    bool anyWritten = false;
    auto openKey = [&](RootKey hive, const QString& path, const QStringList& values) {
        const HKEY key = reg.OpenKey(hive, path, KEY_SET_VALUE);
        if (key == 0) {
            notWritten.append((hive == HKEY_LOCAL_MACHINE ? LocalMachine : CurrentUser) + path +
                              QStringLiteral(": ") + values.join(QStringLiteral(", ")));
        } else {
            anyWritten = true;
        }
        return key;
    };

    HKEY key = openKey(HKEY_LOCAL_MACHINE, OptimizerKeys::Mstcp, OptimizerKeys::MstcpValues);
    // Window scaling (Tcp1323Opts 1) is switched on only when W exceeds the 16-bit window field,
    // so the example W of 14600 writes 0. A 56 kbps run also gets a TTL of 128 instead of 64.
    reg.WriteText(key, OptimizerKeys::Tcp1323Opts,
                  window.W > 65535 ? QStringLiteral("1") : QStringLiteral("0"));
    reg.WriteText(key, OptimizerKeys::DefaultRcvWindow, QString::number(window.W));
    reg.WriteText(key, OptimizerKeys::PMTUDiscovery, QStringLiteral("1"));
    reg.WriteText(key, OptimizerKeys::PMTUBlackHoleDetect, QStringLiteral("0"));
    reg.WriteText(key, OptimizerKeys::SackOpts, QStringLiteral("1"));
    reg.WriteText(key, OptimizerKeys::DefaultTTL,
                  window.S == 56 ? QStringLiteral("128") : QStringLiteral("64"));
    reg.CloseKey(key);

    key = openKey(HKEY_LOCAL_MACHINE, OptimizerKeys::MstcpParameters, {OptimizerKeys::MaxDupAcks});
    reg.WriteDword(key, OptimizerKeys::MaxDupAcks, 2);
    reg.CloseKey(key);

    reg.DeleteKey(HKEY_LOCAL_MACHINE, OptimizerKeys::RemoteTasks);

    key =
        openKey(HKEY_CURRENT_USER, OptimizerKeys::InternetSettings,
                {OptimizerKeys::MaxConnectionsPerServer, OptimizerKeys::MaxConnectionsPer10Server});
    reg.WriteDword(key, OptimizerKeys::MaxConnectionsPerServer, 24);
    reg.WriteDword(key, OptimizerKeys::MaxConnectionsPer10Server, 32);
    reg.CloseKey(key);

    // NetTrans is opened for reading only, to enumerate its subkeys, so it never sets anyWritten.
    // When it is missing the user is told at once, and the final message also lists MaxMTU as not
    // written.
    const HKEY netTrans = reg.OpenKey(HKEY_LOCAL_MACHINE, OptimizerKeys::NetTrans, KEY_READ);
    if (netTrans == 0) {
        const QString path = LocalMachine + OptimizerKeys::NetTrans;
        Show(CannotOpenKeyText + u' ' + path, vbOKOnly, AppTitle);
        notWritten.append(path + QStringLiteral(": ") + OptimizerKeys::MaxMTU);
    } else {
        // Every NetTrans subkey gets the same MTU: 576 at 56 kbps, else 1480 with PPPoE, else
        // 1500.
        const QString mtu = window.S == 56 ? QStringLiteral("576")
                            : pppoe        ? QStringLiteral("1480")
                                           : QStringLiteral("1500");
        for (quint32 index = 0;; ++index) {
            const std::optional<QString> name = reg.EnumSubkey(netTrans, index);
            if (!name) break;
            key = openKey(HKEY_LOCAL_MACHINE, OptimizerKeys::NetTrans + u'\\' + *name,
                          {OptimizerKeys::MaxMTU});
            reg.WriteText(key, OptimizerKeys::MaxMTU, mtu);
            reg.CloseKey(key);
        }
        reg.CloseKey(netTrans);
    }

    // Hive-file failures take precedence, and when any occurred neither the saved nor the
    // not-saved message is shown. Otherwise no opened key means not saved, while partial success
    // is reported as saved with an exclamation icon and the list of missing keys.
    if (ReportWriteFailures()) return;
    const QString missing = notWritten.isEmpty()
                                ? QString()
                                : QStringLiteral("\r\n\r\n") + NoKeyText + QStringLiteral("\r\n") +
                                      notWritten.join(QStringLiteral("\r\n"));
    if (!anyWritten) {
        Show(NotSavedText + missing, vbCritical | vbOKOnly, AppTitle);
        return;
    }
    // What did reach the machine takes effect after a restart, whatever it lacked.
    Show(SavedText + missing, (notWritten.isEmpty() ? vbInformation : vbExclamation) | vbOKOnly,
         AppTitle);
    m_ctx.RestartPending = true;
}

// A write that failed on the hive file (not a missing key) must not be reported as saved. What
// did reach its file still needs the restart.
bool ConnectionOptimizer::ReportWriteFailures() {
    if (m_ctx.failures.isEmpty()) return false;
    if (m_ctx.failures.anyWritten()) m_ctx.RestartPending = true;
    Show(m_ctx.failures.describe(WriteFailedText), vbCritical | vbOKOnly, AppTitle);
    m_ctx.failures.clear();
    return true;
}
