/*
 * Tests AviClip, which parses a RIFF AVI file into frame images, and AviPlayer, which shows them.
 * Both are tried against a clip kept in the source tree and against small files built in memory.
 * MakeAvi lays such a file out as an 'AVI ' form holding an hdrl list (avih, then strl with strh
 * and strf) and a movi list of frame chunks. The cases check pixels, frame timing, RLE8 deltas,
 * deep nesting and the error text for refused files.
 */
#include "support/core/TestPaths.h"
#include "ui/AviClip.h"
#include "ui/AviPlayer.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray Le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray Le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
// The size field counts the data only. Odd data gets a zero pad byte so the next chunk starts at
// an even offset, so three bytes of data make a 12-byte chunk.
QByteArray Chunk(const QByteArray& id, const QByteArray& data) {
    QByteArray out = id + Le32(quint32(data.size())) + data;
    if (data.size() % 2) out += '\0';
    return out;
}
QByteArray List(const QByteArray& type, const QByteArray& body) {
    return Chunk("LIST", type + body);
}

// A one-stream AVI with the given frame chunks; palette entries as 0xRRGGBB.
QByteArray MakeAvi(int width, int height, int bitCount, quint32 compression,
                   const QList<quint32>& palette, const QList<QByteArray>& frames,
                   const QByteArray& frameId = "00dc") {
    // avih is 14 doublewords, 56 bytes, and its first field says 100000 microseconds, 100 ms, per
    // frame. The strh rate of 5 over scale 1 gives 5 frames a second, and the 200 ms expected in
    // uncompressed24Bit shows the interval is taken from strh.
    QByteArray avih = Le32(100000);
    for (int i = 0; i < 13; ++i) avih += Le32(0);
    QByteArray strh = QByteArray("vids") + QByteArray(4, '\0') + Le32(0) + Le32(0) + Le32(0) +
                      Le32(1) + Le32(5) + Le32(0) + Le32(quint32(frames.size())) +
                      QByteArray(20, '\0');
    // strf is a 40-byte BITMAPINFOHEADER with the palette size as colours used. The palette
    // follows, each entry as blue, green, red and a zero byte.
    QByteArray strf = Le32(40) + Le32(quint32(width)) + Le32(quint32(height)) + Le16(1) +
                      Le16(quint16(bitCount)) + Le32(compression) + Le32(0) + Le32(0) + Le32(0) +
                      Le32(quint32(palette.size())) + Le32(0);
    for (quint32 rgb : palette)
        strf += QByteArray(1, char(rgb & 0xFF)) + char((rgb >> 8) & 0xFF) +
                char((rgb >> 16) & 0xFF) + '\0';
    QByteArray movi;
    for (const QByteArray& f : frames) movi += Chunk(frameId, f);
    const QByteArray body =
        QByteArray("AVI ") +
        List("hdrl",
             Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf))) +
        List("movi", movi);
    return QByteArray("RIFF") + Le32(quint32(body.size())) + body;
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out += char(v);
    return out;
}

QString ClipPath() {
    return sourceDir() + QStringLiteral("/data/transmit between computers.avi");
}

}  // namespace

class TestAvi : public QObject {
    Q_OBJECT
private slots:
    void committedClip();
    void playerMakesMagentaTransparent();
    void playerLoops();
    void uncompressed24Bit();
    void uncompressed8BitWithPalette();
    void rle8DeltaFramePaintsOverThePrevious();
    void deeplyNestedListsAreWalked();
    void rejectsFiles_data();
    void rejectsFiles();
    void missingFileNamesIt();
};

void TestAvi::committedClip() {
    AviClip clip;
    QString error;
    QVERIFY2(clip.Load(ClipPath(), &error), qPrintable(error));
    QCOMPARE(clip.FrameCount(), 10);
    QCOMPARE(clip.Size(), QSize(200, 56));
    QCOMPARE(clip.FrameIntervalMs(), 125);
    const QImage first = clip.Frame(0);
    QCOMPARE(first.format(), QImage::Format_Indexed8);
    QCOMPARE(first.pixel(0, 0), qRgb(255, 0, 255));             // background
    QCOMPARE(first.pixel(20, 5), qRgb(255, 0, 255));            // just above the left monitor
    QCOMPARE(first.pixel(20, 6), qRgb(0, 0, 0));                // its top edge
    QCOMPARE(first.pixel(13, 10), qRgb(0, 0, 128));             // its screen
    QCOMPARE(first.pixel(47, 39), qRgb(255, 255, 0));           // the packet leaving it
    QCOMPARE(clip.Frame(9).pixel(147, 39), qRgb(255, 255, 0));  // arriving on the right
    QVERIFY(clip.Frame(0) != clip.Frame(1));
}

void TestAvi::playerMakesMagentaTransparent() {
    AviPlayer player;
    player.SetTransparentColor(QColor(255, 0, 255));
    QVERIFY(player.Open(ClipPath()));
    QVERIFY(!player.IsPlaying());
    QCOMPARE(player.CurrentImage().pixelColor(0, 0), QColor(255, 0, 255));

    // Until SetTransparent(true) the key colour is shown as it is. After it, those pixels get
    // alpha 0 while the others stay opaque.
    player.SetTransparent(true);
    const QImage shown = player.CurrentImage();
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(shown.pixel(13, 10), qRgba(0, 0, 128, 255));
    QCOMPARE(player.sizeHint(), QSize(200, 56));
}

void TestAvi::playerLoops() {
    AviPlayer player;
    player.SetAutoPlay(true);
    QVERIFY(player.Open(ClipPath()));
    QVERIFY(player.IsPlaying());
    // QTRY_COMPARE polls while events run, so reaching frame 9 and then frame 0 shows that
    // playback wraps back to the start.
    QTRY_COMPARE(player.CurrentFrame(), 9);
    QTRY_COMPARE(player.CurrentFrame(), 0);
}

void TestAvi::uncompressed24Bit() {
    // 3 x 2 pixels, bottom row first, rows padded from 9 to 12 bytes.
    const QByteArray frame =
        Bytes({0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0,  // red green blue
               255, 255, 255, 0, 0,   0, 0,   255, 255, 0, 0, 0});
    AviClip clip;
    QString error;
    // Each pixel is stored blue, green, red. So 0,0,255 is red at (0,1), and 0,255,255 in the
    // second data row is yellow at (2,0). "00db" is the chunk id for uncompressed frames.
    QVERIFY2(clip.Parse(MakeAvi(3, 2, 24, 0, {}, {frame}, "00db"), &error), qPrintable(error));
    QCOMPARE(clip.Size(), QSize(3, 2));
    QCOMPARE(clip.FrameIntervalMs(), 200);
    const QImage image = clip.Frame(0);
    QCOMPARE(image.pixel(0, 1), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1, 1), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(2, 1), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(2, 0), qRgb(255, 255, 0));
}

void TestAvi::uncompressed8BitWithPalette() {
    // Rows of three index bytes are padded to four, and the first data row is image row 1. Index 0
    // there gives magenta at (0,1), and index 2 at the start of the second row gives 0x445566 at
    // (0,0).
    const QByteArray frame = Bytes({0, 1, 2, 0, 2, 2, 1, 0});
    AviClip clip;
    QVERIFY(clip.Parse(MakeAvi(3, 2, 8, 0, {0xFF00FF, 0x112233, 0x445566}, {frame, {}}, "00db"),
                       nullptr));
    QCOMPARE(clip.FrameCount(), 2);
    const QImage image = clip.Frame(0);
    QCOMPARE(image.pixel(0, 1), qRgb(255, 0, 255));
    QCOMPARE(image.pixel(1, 1), qRgb(0x11, 0x22, 0x33));
    QCOMPARE(image.pixel(0, 0), qRgb(0x44, 0x55, 0x66));
    QCOMPARE(clip.Frame(1), image);  // an empty chunk repeats the frame
}

void TestAvi::rle8DeltaFramePaintsOverThePrevious() {
    // Key frame: a literal run of three (padded), then a run; the delta frame jumps one pixel
    // right and one row up and paints a single pixel.
    const QByteArray key = Bytes({0, 3, 1, 2, 1, 0, 1, 1, 0, 0, 4, 1, 0, 1});
    const QByteArray delta = Bytes({0, 2, 1, 1, 1, 3, 0, 1});
    AviClip clip;
    QString error;
    QVERIFY2(clip.Parse(MakeAvi(4, 2, 8, 1, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}, {key, delta}),
                        &error),
             qPrintable(error));
    const QImage first = clip.Frame(0);
    QCOMPARE(first.pixel(0, 1), qRgb(255, 255, 255));
    QCOMPARE(first.pixel(1, 1), qRgb(255, 0, 0));
    QCOMPARE(first.pixel(3, 1), qRgb(255, 255, 255));
    QCOMPARE(first.pixel(2, 0), qRgb(255, 255, 255));
    const QImage second = clip.Frame(1);
    QCOMPARE(second.pixel(1, 0), qRgb(0, 255, 0));
    QCOMPARE(second.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(second.pixel(1, 1), qRgb(255, 0, 0));
}

void TestAvi::deeplyNestedListsAreWalked() {
    // The streams of a clip inside 200,000 nested lists (2.4 MB): read as in any other clip.
    const QByteArray clipFile = MakeAvi(3, 2, 8, 0, {0xFF00FF, 0x112233, 0x445566},
                                        {Bytes({0, 1, 2, 0, 2, 2, 1, 0})}, "00db");
    // Dropping 12 bytes removes "RIFF", the size and "AVI ", leaving the hdrl and movi lists.
    const QByteArray streams = clipFile.mid(12);
    constexpr int kDepth = 200000;
    QByteArray body;
    body.reserve(12 * kDepth + streams.size());
    for (int level = 0; level < kDepth; ++level) {
        body += "LIST";
        // A level's size counts its type and everything inside it. The innermost level, 199999, is
        // 4 plus the streams, and each outer level is 12 bytes more for the list header it holds.
        body += Le32(quint32(4 + 12 * (kDepth - 1 - level) + streams.size()));
        body += "deep";
    }
    body += streams;
    const QByteArray file = QByteArray("RIFF") + Le32(quint32(4 + body.size())) + "AVI " + body;
    AviClip clip;
    QString error;
    QVERIFY2(clip.Parse(file, &error), qPrintable(error));
    QCOMPARE(clip.FrameCount(), 1);
    QCOMPARE(clip.Frame(0).pixel(1, 0), qRgb(0x44, 0x55, 0x66));
}

void TestAvi::rejectsFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    // good is a valid 2x2 RLE8 clip in which each row is a run of two index-0 pixels, the first
    // ended by 0,0 and the second by 0,1. The truncated row cuts its last 6 bytes.
    const QByteArray good = MakeAvi(2, 2, 8, 1, {0}, {Bytes({2, 0, 0, 0, 2, 0, 0, 1})});
    QTest::newRow("not RIFF") << QByteArray("RIFX0000AVI ") << "not an AVI file";
    QTest::newRow("truncated") << good.left(good.size() - 6) << "truncated";
    QTest::newRow("RLE4") << MakeAvi(2, 2, 4, 2, {0}, {Bytes({0, 1})}) << "neither";
    QTest::newRow("no frames") << MakeAvi(2, 2, 8, 1, {0}, {}) << "no frames";
    // A 4x4 24-bit frame needs four rows of 12 bytes, 48 in all, but this chunk holds 10.
    QTest::newRow("short frame") << MakeAvi(4, 4, 24, 0, {}, {QByteArray(10, '\0')}, "00db")
                                 << "shorter";
}

void TestAvi::rejectsFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    AviClip clip;
    QString error;
    QVERIFY(!clip.Parse(file, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A refused file leaves no frames behind.
    QCOMPARE(clip.FrameCount(), 0);
}

void TestAvi::missingFileNamesIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.avi"));
    AviPlayer player;
    QVERIFY(!player.Open(path));
    QVERIFY(player.LastError().contains(path));
    QVERIFY(player.CurrentImage().isNull());
}

QTEST_MAIN(TestAvi)
#include "tst_avi.moc"
