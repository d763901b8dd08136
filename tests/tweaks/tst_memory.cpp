/*
 * Checks the memory figures a Windows 98 program is shown: megabytes of RAM rounded half to even
 * and then made even, 64-bit readings clamped into the 32-bit status record, whole-megabyte
 * rounding, and a live reading of this host compared with /proc/meminfo. Readings are built by
 * Installed and passed either directly or through a MemoryInfo source, and both paths must give
 * the same RAM figure.
 */
#include "tweaks/Memory.h"

#include <QFile>
#include <QTest>

#include <limits>

namespace {

constexpr quint64 kMb = 1024 * 1024;

// Sets only TotalPhys, converting megabytes to bytes and rounding to the nearest byte, so 127.4 MB
// becomes 133588582 bytes.
MemoryReading Installed(double megabytes) {
    MemoryReading r;
    r.TotalPhys = quint64(megabytes * double(kMb) + 0.5);
    return r;
}

}  // namespace

class TestMemory : public QObject {
    Q_OBJECT
private slots:
    // Traced cases: 127.4 rounds to 127 and is made even upward to 128, 96.5 rounds half to even
    // to 96 and stays, and every reading past the 32-bit limit ends at 2048 because 2147483647
    // bytes is just under 2048 MB and rounds up to it.
    void ramMegabytesRoundsHalfToEvenThenMakesEven_data() {
        QTest::addColumn<double>("reported");
        QTest::addColumn<int>("expected");
        QTest::newRow("127.4 MB") << 127.4 << 128;
        QTest::newRow("127 MB") << 127.0 << 128;
        QTest::newRow("63 MB") << 63.0 << 64;
        QTest::newRow("62.6 MB") << 62.6 << 64;
        QTest::newRow("95.5 MB, half to even") << 95.5 << 96;
        QTest::newRow("96.5 MB, half to even") << 96.5 << 96;
        QTest::newRow("48 MB") << 48.0 << 48;
        QTest::newRow("15 MB") << 15.0 << 16;
        QTest::newRow("2047 MB") << 2047.0 << 2048;
        // The 32-bit record holds at most 2147483647 bytes.
        QTest::newRow("2 GB") << 2048.0 << 2048;
        QTest::newRow("24 GB") << 24576.0 << 2048;
        QTest::newRow("64 GB") << 65536.0 << 2048;
        QTest::newRow("nothing") << 0.0 << 0;
    }
    void ramMegabytesRoundsHalfToEvenThenMakesEven() {
        QFETCH(double, reported);
        QFETCH(int, expected);
        QCOMPARE(int(RamMegabytes(Installed(reported))), expected);
        // The same reading through a MemoryInfo built from a callable must give the same figure.
        QCOMPARE(int(RamMegabytes(MemoryInfo([=] { return Installed(reported); }))), expected);
    }

    // Odd values step up to the next even number except at the qint16 ceiling, where 32767 steps
    // down to 32766; -3 steps up to -2, and -32768 is already even.
    void makeEven_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("expected");
        QTest::newRow("odd") << 63 << 64;
        QTest::newRow("even") << 64 << 64;
        QTest::newRow("negative odd") << -3 << -2;
        QTest::newRow("largest") << 32767 << 32766;
        QTest::newRow("smallest") << -32768 << -32768;
    }
    void makeEven() {
        QFETCH(int, n);
        QFETCH(int, expected);
        QCOMPARE(int(MakeEven(qint16(n))), expected);
    }

    // AvailPhys sits one byte past qint32's maximum, so any wrap would show there; oversized
    // fields must come out as that maximum while smaller ones pass through unchanged.
    void recordClampsInsteadOfWrapping() {
        MemoryReading r;
        r.MemoryLoad = 37;
        r.TotalPhys = 24 * 1024 * kMb;
        r.AvailPhys = quint64(std::numeric_limits<qint32>::max()) + 1;
        r.TotalPageFile = 100 * kMb;
        r.AvailPageFile = 50 * kMb;
        r.TotalVirtual = quint64(1) << 47;
        r.AvailVirtual = 2 * kMb;
        const MemoryStatus s = ToMemoryStatus(r);
        QCOMPARE(s.Length, 32);
        QCOMPARE(s.MemoryLoad, 37);
        QCOMPARE(s.TotalPhys, std::numeric_limits<qint32>::max());
        QCOMPARE(s.AvailPhys, std::numeric_limits<qint32>::max());
        QCOMPARE(s.TotalPageFile, qint32(100 * kMb));
        QCOMPARE(s.AvailPageFile, qint32(50 * kMb));
        QCOMPARE(s.TotalVirtual, std::numeric_limits<qint32>::max());
        QCOMPARE(s.AvailVirtual, qint32(2 * kMb));
    }

    // Ties round to even, 2.5 MB to 2 and 3.5 MB to 4; one byte under half rounds down, and 2^62
    // bytes clamps to qint32's maximum.
    void wholeMegabytes_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.5 MB") << quint64(2.5 * kMb) << 2;
        QTest::newRow("3.5 MB") << quint64(3.5 * kMb) << 4;
        QTest::newRow("just under half") << quint64(3 * kMb + kMb / 2 - 1) << 3;
        QTest::newRow("24 GB") << quint64(24576) * kMb << 24576;
        QTest::newRow("beyond 32 bits") << (quint64(1) << 62) << std::numeric_limits<qint32>::max();
    }
    void wholeMegabytes() {
        QFETCH(quint64, bytes);
        QFETCH(int, expected);
        QCOMPARE(WholeMegabytes(bytes), expected);
    }

    void readsThisMachine() {
        QFile meminfo(QStringLiteral("/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        quint64 totalKb = 0;
        for (const QByteArray& line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemTotal:"))
                totalKb = line.mid(9).trimmed().split(' ')[0].toULongLong();
        QVERIFY(totalKb > 0);

        const MemoryReading r = ReadMachineMemory();
        QCOMPARE(r.TotalPhys, totalKb * 1024);
        QVERIFY(r.AvailPhys <= r.TotalPhys);
        QVERIFY(r.AvailPageFile <= r.TotalPageFile);
        QVERIFY(r.AvailVirtual < r.TotalVirtual);
        // A Windows 98 program's private arena, not the host's 64-bit address space.
        QCOMPARE(r.TotalVirtual, quint64(2044) * 1024 * 1024);
        QVERIFY(r.MemoryLoad >= 0 && r.MemoryLoad <= 100);
        const qint16 ram = RamMegabytes(r);
        QVERIFY(ram > 0);
        QCOMPARE(ram % 2, 0);
        const MemoryStatus s = ToMemoryStatus(r);
        QVERIFY(s.TotalPhys > 0);
        QVERIFY(s.AvailPhys >= 0);
    }
};

// Nothing here needs widgets, so no application object is created.
QTEST_APPLESS_MAIN(TestMemory)
#include "tst_memory.moc"
