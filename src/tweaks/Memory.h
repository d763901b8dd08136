#pragma once

#include "platform/machine/MemoryStatus.h"

#include <QtGlobal>

// Raised by one when odd. 32767 cannot be raised within 16 bits and stays at 32766.
constexpr qint16 MakeEven(qint16 n) {
    if (n % 2 == 0) return n;
    return n == 32767 ? qint16(32766) : qint16(n + 1);
}

// Bytes in whole megabytes, rounded half to even, clamped to the 32-bit range.
qint32 WholeMegabytes(quint64 bytes);

// The installed memory as every memory rule sees it: TotalPhys of the 32-bit record in whole
// megabytes (halves to even), made even. The record holds at most 2147483647 bytes, so a host
// with more reads as 2048 MB, as it would to a Windows 98 program.
qint16 RamMegabytes(const MemoryStatus& status);
inline qint16 RamMegabytes(const MemoryReading& reading) {
    return RamMegabytes(ToMemoryStatus(reading));
}
inline qint16 RamMegabytes(const MemoryInfo& memory) {
    return RamMegabytes(memory.Read());
}
