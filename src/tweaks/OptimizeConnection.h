#pragma once

#include "platform/machine/Module1.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AppContext;
class QWidget;

// The numbers of one run: latency, padded latency, speed, bandwidth-delay product and the
// receive window in segments and bytes.
struct ReceiveWindow {
    qint32 L = 0;
    qint32 L15 = 0;
    qint32 S = 0;
    qint32 bits = 0;
    qint32 bytes = 0;
    qint16 N = 0;
    qint32 W = 0;
};

// What a complete run changes in the registry: keys of HKEY_LOCAL_MACHINE unless said
// otherwise, values in the order of writing.
namespace OptimizerKeys {
inline const QString Mstcp = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP");
inline const QString Tcp1323Opts = QStringLiteral("Tcp1323Opts");
inline const QString DefaultRcvWindow = QStringLiteral("DefaultRcvWindow");
inline const QString PMTUDiscovery = QStringLiteral("PMTUDiscovery");
inline const QString PMTUBlackHoleDetect = QStringLiteral("PMTUBlackHoleDetect");
inline const QString SackOpts = QStringLiteral("SackOpts");
inline const QString DefaultTTL = QStringLiteral("DefaultTTL");
inline const QStringList MstcpValues = {Tcp1323Opts,         DefaultRcvWindow, PMTUDiscovery,
                                        PMTUBlackHoleDetect, SackOpts,         DefaultTTL};
inline const QString MstcpParameters =
    QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP\\Parameters");
inline const QString MaxDupAcks = QStringLiteral("MaxDupAcks");
// The shell's namespace entry that makes it look for scheduled tasks on remote computers:
// deleted with everything below it.
inline const QString RemoteTasks = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RemoteComputer\\NameSpace\\"
    "{D6277990-4C6A-11CF-8D87-00AA0060F5BF}");
// HKEY_CURRENT_USER.
inline const QString InternetSettings =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
inline const QString MaxConnectionsPerServer = QStringLiteral("MaxConnectionsPerServer");
inline const QString MaxConnectionsPer10Server = QStringLiteral("MaxConnectionsPer1_0Server");
// Every subkey of it receives MaxMTU.
inline const QString NetTrans =
    QStringLiteral("System\\CurrentControlSet\\Services\\Class\\NetTrans");
inline const QString MaxMTU = QStringLiteral("MaxMTU");
}  // namespace OptimizerKeys

// The entries of the speed box, in the order the main window's loading adds them: the
// placeholder first, then the usual rated speeds in kilobits per second.
const QStringList& DownloadSpeeds();

// Speeds the optimizer accepts, in kilobits per second. With round-trip times of at most
// EchoTimeoutMs the segment count and the window always fit their 16- and 32-bit fields.
constexpr qint32 MinSpeedKbps = 1;
constexpr qint32 MaxSpeedKbps = 100000;

// The speed box's text as a whole number of kilobits per second within the accepted range.
std::optional<qint32> ParseSpeed(const QString& text);

// The receive window for a speed and three round-trip times. Every rounding goes to the nearest
// whole number, halves to the even neighbour. 56 kbps uses 536-byte segments for the count and
// 576 for the window; otherwise PPPoE uses 1440 and everything else 1460. At least two segments:
// a window of 0 would switch TCP receiving off.
ReceiveWindow ComputeReceiveWindow(qint32 speed, qint32 r1, qint32 r2, qint32 r3, bool pppoe);

// The echo requests of a run; tests stand in for the network.
class EchoProbe {
public:
    virtual ~EchoProbe() = default;
    virtual bool SocketsStartup() { return ::SocketsStartup(); }
    // Warns when there was no matching start-up.
    virtual void SocketsCleanup();
    virtual QString ResolveHost(const QString& name) { return ::ResolveHost(name); }
    virtual qint32 SendPing(const QString& address, const QString& payload, EchoReply& reply) {
        return ::SendPing(address, payload, reply);
    }
};

// What a run reads from and does to the optimizer panel.
class OptimizerView {
public:
    virtual ~OptimizerView() = default;
    virtual QString SpeedText() const = 0;
    virtual bool PppoeChecked() const = 0;
    virtual void CheckPppoe() = 0;
    // The tests window: shown modeless and painted at once, so that it stays visible while the
    // echo requests hold the thread.
    virtual void ShowTestWindow() = 0;
    virtual void UnloadTestWindow() = 0;
    virtual QWidget* DialogParent() const = 0;
};

// Measures the latency to the echo target, computes the receive window and writes it with the
// companion TCP/IP and Internet Settings values.
class ConnectionOptimizer {
public:
    using PauseFunction = std::function<void(float seconds)>;

    ConnectionOptimizer(AppContext& ctx, OptimizerView& view, EchoProbe& probe,
                        PauseFunction pause);

    // One run; a click that arrives while a run waits in a pause is ignored.
    void OptimizeConnection();
    // The tool is closing during a run: the run ends at its pause, unloads the tests window and
    // writes nothing. False when no run is going on.
    bool Stop();
    bool StopRequested() const { return m_stopRequested; }

private:
    void Run();
    // A pause, after which the run goes on unless it was stopped meanwhile.
    bool PauseAndGoOn(float seconds);
    bool MeasureLatency(qint32 (&r)[3]);
    void WriteSettings(const ReceiveWindow& window, bool pppoe);
    bool ReportWriteFailures();
    int Show(const QString& text, int flags, const QString& title);

    AppContext& m_ctx;
    OptimizerView& m_view;
    EchoProbe& m_probe;
    PauseFunction m_pause;
    bool m_running = false;
    bool m_stopRequested = false;
};
