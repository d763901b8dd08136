/*
 * Collects the host's memory figures and turns them into a Windows 98 style memory status.
 * ReadMachineMemory takes physical and swap sizes from /proc/meminfo, falling back to sysinfo for
 * any field missing there. It measures virtual space against a fixed arena, less the process's
 * resident size. ToMemoryStatus then clamps each 64-bit figure into a signed 32-bit field.
 */
#include "platform/machine/MemoryStatus.h"

#include <QFile>
#include <QHash>

#include <sys/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Any figure above 2147483647 bytes is reported as that maximum, so 16 GiB of RAM reads as just
// under 2 GiB.
qint32 Clamp32(quint64 v) {
    return qint32(std::min<quint64>(v, quint64(std::numeric_limits<qint32>::max())));
}

// "Name:   1234 kB" lines of a /proc file, in bytes.
QHash<QByteArray, quint64> ReadKilobyteFields(const QString& path) {
    QHash<QByteArray, quint64> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 kb = parts.value(0).toULongLong(&ok);
        // "MemTotal:  16384 kB" stores MemTotal as 16777216. Lines without a kB unit are skipped,
        // and an unreadable file gives an empty map.
        if (ok && parts.value(1) == "kB") out.insert(line.left(colon), kb * 1024);
    }
    return out;
}

// A Windows 98 program owns the private arena from 4 MB to 2 GB, whatever the host gives a
// 64-bit process (128 TiB here, which would make the virtual figures meaningless).
constexpr quint64 kVirtualArena = (quint64(2048) - 4) * 1024 * 1024;

}  // namespace

MemoryStatus ToMemoryStatus(const MemoryReading& r) {
    MemoryStatus s;
    s.MemoryLoad = r.MemoryLoad;
    s.TotalPhys = Clamp32(r.TotalPhys);
    s.AvailPhys = Clamp32(r.AvailPhys);
    s.TotalPageFile = Clamp32(r.TotalPageFile);
    s.AvailPageFile = Clamp32(r.AvailPageFile);
    s.TotalVirtual = Clamp32(r.TotalVirtual);
    s.AvailVirtual = Clamp32(r.AvailVirtual);
    return s;
}

MemoryReading ReadMachineMemory() {
    MemoryReading r;
    const auto info = ReadKilobyteFields(QStringLiteral("/proc/meminfo"));
    struct sysinfo si {};
    const bool haveSysinfo = sysinfo(&si) == 0;
    // mem_unit scales sysinfo's counts to bytes, and a zero unit is raised to 1.
    const quint64 unit = haveSysinfo ? quint64(std::max<unsigned>(si.mem_unit, 1)) : 1;

    r.TotalPhys = info.value("MemTotal", haveSysinfo ? quint64(si.totalram) * unit : 0);
    r.AvailPhys = info.contains("MemAvailable")
                      ? info.value("MemAvailable")
                      : (haveSysinfo ? quint64(si.freeram + si.bufferram) * unit : 0);
    r.TotalPageFile = info.value("SwapTotal", haveSysinfo ? quint64(si.totalswap) * unit : 0);
    r.AvailPageFile = info.value("SwapFree", haveSysinfo ? quint64(si.freeswap) * unit : 0);
    // Capping available memory at the total keeps the unsigned subtraction below from wrapping.
    r.AvailPhys = std::min(r.AvailPhys, r.TotalPhys);
    // Example: 8 GiB total with 2 GiB available gives (8 - 2) * 100 / 8 = 75. A zero total gives
    // 0.
    r.MemoryLoad = r.TotalPhys == 0 ? 0
                                    : qint32(std::nearbyint(double(r.TotalPhys - r.AvailPhys) *
                                                            100.0 / double(r.TotalPhys)));

    r.TotalVirtual = kVirtualArena;
    // What the tool really occupies; a 64-bit process reserves far more than it uses.
    const quint64 used = ReadKilobyteFields(QStringLiteral("/proc/self/status")).value("VmRSS");
    // A missing VmRSS reads as 0, leaving the whole arena available. Use beyond the arena gives 0
    // instead of wrapping.
    r.AvailVirtual = r.TotalVirtual > used ? r.TotalVirtual - used : 0;
    return r;
}
