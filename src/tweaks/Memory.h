#pragma once

#include <QtGlobal>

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

// Raised by one when odd. 32767 cannot be raised within 16 bits and stays at 32766.
constexpr qint16 MakeEven(qint16 n) {
    if (n % 2 == 0) return n;
    return n == 32767 ? qint16(32766) : qint16(n + 1);
}
