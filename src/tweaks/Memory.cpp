/*
 * Converts byte counts to megabytes with std::nearbyint, which rounds halves to even under the
 * default rounding mode.
 */
#include "tweaks/Memory.h"

#include <algorithm>
#include <cmath>
#include <limits>

qint32 WholeMegabytes(quint64 bytes) {
    const double mb = std::nearbyint(double(bytes) / 1024.0 / 1024.0);
    return qint32(std::min(mb, double(std::numeric_limits<qint32>::max())));
}

qint16 RamMegabytes(const MemoryStatus& status) {
    return MakeEven(qint16(std::nearbyint(double(status.TotalPhys) / 1024.0 / 1024.0)));
}
