#pragma once

#include <QtGlobal>

#include <functional>

// The system's memory figures as one call fills them; 32-bit signed fields, clamped (never
// wrapped) when the machine has more.
struct MemoryStatus {
    qint32 Length = 32;
    qint32 MemoryLoad = 0;
    qint32 TotalPhys = 0;
    qint32 AvailPhys = 0;
    qint32 TotalPageFile = 0;
    qint32 AvailPageFile = 0;
    qint32 TotalVirtual = 0;
    qint32 AvailVirtual = 0;
};

// The machine's figures in bytes as the host reports them, before they are fitted into the
// 32-bit record: today's machines have more memory than those fields can hold.
struct MemoryReading {
    qint32 MemoryLoad = 0;  // percent of physical memory in use
    quint64 TotalPhys = 0;
    quint64 AvailPhys = 0;
    quint64 TotalPageFile = 0;
    quint64 AvailPageFile = 0;
    quint64 TotalVirtual = 0;
    quint64 AvailVirtual = 0;
};

// The 32-bit record; figures beyond 2147483647 bytes are clamped to it.
MemoryStatus ToMemoryStatus(const MemoryReading& reading);

// Linux: /proc/meminfo (MemTotal, MemAvailable, SwapTotal, SwapFree) with sysinfo() as the
// fallback; the virtual figures are the process's address space and what it has not used.
MemoryReading ReadMachineMemory();

// Where the tool takes its memory figures from (the global memory status); every call reads afresh.
// Tests give a source of their own.
class MemoryInfo {
public:
    using Source = std::function<MemoryReading()>;

    explicit MemoryInfo(Source source = ReadMachineMemory) : m_source(std::move(source)) {}

    MemoryReading Read() const { return m_source(); }

private:
    Source m_source;
};
