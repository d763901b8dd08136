/*
 * Decodes a whole AVI clip in memory into a list of finished frames. Walk lists the RIFF chunks in
 * file order. Parse takes the main header and the first video stream's header and BITMAPINFOHEADER
 * format, then collects that stream's data and palette-change chunks. Each chunk is decoded onto
 * one running image by DecodeRle8 or DecodeRgb, and a copy of that image is kept for every frame.
 * Only uncompressed 8- or 24-bit video and RLE8 video are accepted; any failure leaves the clip
 * empty and gives a reason.
 */
#include "ui/AviClip.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_RLE8 = 1;
// Neither side of a frame may exceed 4096 pixels.
constexpr int MaxSide = 4096;
// All decoded frames together may take at most 256 MiB, counted at 4 bytes a pixel.
constexpr qint64 MaxDecodedBytes = 256LL * 1024 * 1024;

// Reads a little-endian 32-bit value at `at`.
quint32 U32(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 U16(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint16(p[0] | p[1] << 8);
}
QByteArray FourCc(const QByteArray& d, qsizetype at) {
    return d.mid(at, 4);
}

struct Chunk {
    QByteArray id;    // a list's type for LIST and RIFF chunks
    qsizetype start;  // first byte of the data (after the list type for lists)
    qsizetype size;
    bool list;
};

// Walks the chunks between begin and end, descending into lists; false when a chunk claims more
// bytes than the file holds. The lists still open are kept on a stack of their own rather than
// by recursion, which a file of deeply nested lists would overflow.
bool Walk(const QByteArray& d, qsizetype begin, qsizetype end,
          const std::function<void(const Chunk&)>& visit) {
    struct Open {
        qsizetype at;
        qsizetype end;
    };
    // Each entry is a list being walked: `at` is its next chunk and `end` is one past its last
    // byte. The file's top level is the first entry.
    std::vector<Open> open{{begin, end}};
    while (!open.empty()) {
        Open& list = open.back();
        // Fewer than 8 bytes left cannot hold a chunk header, so the rest of the list is skipped.
        if (list.at + 8 > list.end) {
            open.pop_back();
            continue;
        }
        const QByteArray id = FourCc(d, list.at);
        const qsizetype size = U32(d, list.at + 4);
        const qsizetype start = list.at + 8;
        // The size is checked against the enclosing list's end, not only the file's, so a chunk
        // cannot reach past its parent.
        if (size > list.end - start) return false;
        // Chunks are padded to an even length: a 5-byte chunk at offset 100 puts the next header
        // at 100 + 8 + 5 + 1 = 114.
        list.at = start + size + (size & 1);
        if (id == "LIST" || id == "RIFF") {
            // A list needs its 4-byte type. The list is visited before its contents, so visits
            // come in file order, which Parse relies on.
            if (size < 4) return false;
            visit({FourCc(d, start), start + 4, size - 4, true});
            // The parent resumes at `at`, which has already moved past this list, once the list's
            // children are done.
            open.push_back({start + 4, start + size});
        } else {
            visit({id, start, size, false});
        }
    }
    return true;
}

struct VideoFormat {
    int width = 0;
    int height = 0;  // negative: rows stored top-down
    int bitCount = 0;
    quint32 compression = 0;
    QList<QRgb> palette;
};

// RLE8: pairs of (count, index) runs, with escapes for end of line, end of bitmap, a jump, and
// literal runs padded to whole 16-bit words. Pixels the frame does not paint keep their index.
void DecodeRle8(const QByteArray& d, qsizetype at, qsizetype size, QImage& image) {
    const int w = image.width();
    const int h = image.height();
    const qsizetype end = at + size;
    int x = 0;
    // Rows count up from the bottom of the image, as RLE8 bitmaps are stored bottom-up.
    int row = 0;  // from the bottom
    auto put = [&](unsigned char index) {
        // Pixels beyond the image are dropped but still move x along.
        if (x < w && row < h) image.scanLine(h - 1 - row)[x] = index;
        ++x;
    };
    while (at + 2 <= end) {
        const unsigned char count = quint8(d[at]);
        const unsigned char value = quint8(d[at + 1]);
        at += 2;
        // Example: the pair 03 05 paints three pixels of index 5.
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
            continue;
        }
        // The escapes are: 0 ends the line, 1 ends the bitmap, and 2 jumps right and up by the
        // next two bytes.
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (at + 2 > end) return;
            x += quint8(d[at]);
            row += quint8(d[at + 1]);
            at += 2;
        } else {
            // This is a literal run: 00 03 0A 0B 0C 00 paints 0A 0B 0C, then skips one pad byte to
            // stay on a 16-bit boundary.
            if (at + value > end) return;
            for (int i = 0; i < value; ++i) put(quint8(d[at + i]));
            at += value + (value & 1);
        }
        // A row past the top ends the frame.
        if (row >= h) return;
    }
}

void DecodeRgb(const QByteArray& d, qsizetype at, const VideoFormat& f, QImage& image) {
    const int w = image.width();
    const int h = image.height();
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits take 30 bytes and have a stride
    // of 32.
    const qsizetype stride = (qsizetype(w) * f.bitCount + 31) / 32 * 4;
    for (int y = 0; y < h; ++y) {
        // A positive height means rows are stored bottom-up, so source row 0 becomes the image's
        // last line.
        const int target = f.height > 0 ? h - 1 - y : y;
        const auto* src = reinterpret_cast<const unsigned char*>(d.constData() + at + y * stride);
        if (f.bitCount == 8) {
            std::copy(src, src + w, image.scanLine(target));
        } else {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(target));
            // 24-bit pixels are stored as blue, green, red.
            for (int x = 0; x < w; ++x) out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        }
    }
}

}  // namespace

bool AviClip::Load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    // The whole file is read into memory and parsed at once.
    if (Parse(file.readAll(), &why)) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

bool AviClip::Parse(const QByteArray& d, QString* error) {
    // Every failure also empties the frames, so a clip that fails holds nothing from the attempt.
    auto fail = [&](const char* why) {
        if (error) *error = QString::fromLatin1(why);
        m_frames.clear();
        return false;
    };
    m_frames.clear();
    // The file must start with a RIFF header whose form type is "AVI ".
    if (d.size() < 12 || FourCc(d, 0) != "RIFF" || FourCc(d, 8) != "AVI ")
        return fail("not an AVI file");

    // Stream headers come in order; a stream's chunks in the movie list are named by its number.
    int streamCount = 0;
    int videoStream = -1;
    bool nextFormatIsVideo = false;
    quint32 scale = 0;
    quint32 rate = 0;
    quint32 microSecPerFrame = 0;
    VideoFormat format;
    bool badFormat = false;
    QList<Chunk> frames;
    // Walking starts past the 12-byte RIFF header.
    const bool whole = Walk(d, 12, d.size(), [&](const Chunk& c) {
        if (c.list) return;
        if (c.id == "avih" && c.size >= 4) {
            microSecPerFrame = U32(d, c.start);
        } else if (c.id == "strh" && c.size >= 28) {
            // Only the first stream of type "vids" is used. The next strf belongs to the strh just
            // before it, so any other stream's strh clears the flag.
            nextFormatIsVideo = FourCc(d, c.start) == "vids" && videoStream < 0;
            if (nextFormatIsVideo) {
                videoStream = streamCount;
                // The stream plays at rate / scale frames a second.
                scale = U32(d, c.start + 20);
                rate = U32(d, c.start + 24);
            }
            ++streamCount;
        } else if (c.id == "strf" && nextFormatIsVideo) {
            nextFormatIsVideo = false;
            if (c.size < 40) {
                badFormat = true;
                return;
            }
            // In BITMAPINFOHEADER the colour count sits at offset 32, and the palette starts after
            // the header's own stated size.
            const qsizetype headerSize = U32(d, c.start);
            format.width = qint32(U32(d, c.start + 4));
            format.height = qint32(U32(d, c.start + 8));
            format.bitCount = U16(d, c.start + 14);
            format.compression = U32(d, c.start + 16);
            qsizetype colours = U32(d, c.start + 32);
            // For 8 bits, a colour count of 0 or above 256 means 256; other depths carry no
            // palette.
            if (format.bitCount == 8 && (colours == 0 || colours > 256)) colours = 256;
            if (format.bitCount != 8) colours = 0;
            for (qsizetype i = 0; i < colours; ++i) {
                const qsizetype at = c.start + headerSize + 4 * i;
                if (headerSize < 40 || at + 4 > c.start + c.size) break;
                // Palette entries are stored as blue, green, red, reserved.
                format.palette.append(qRgb(quint8(d[at + 2]), quint8(d[at + 1]), quint8(d[at])));
            }
        } else if (videoStream >= 0 && c.id.size() == 4 &&
                   c.id.left(2) == QByteArray::number(videoStream).rightJustified(2, '0') &&
                   (c.id.endsWith("db") || c.id.endsWith("dc") || c.id.endsWith("pc"))) {
            frames.append(c);
        }
    });
    if (!whole) return fail("the file is truncated or damaged");
    if (videoStream < 0) return fail("the clip has no video stream");
    if (badFormat) return fail("the video format header is too short");
    const bool rle8 = format.compression == BI_RLE8 && format.bitCount == 8;
    const bool rgb =
        format.compression == BI_RGB && (format.bitCount == 8 || format.bitCount == 24);
    if (!rle8 && !rgb) return fail("the video is neither uncompressed (8 or 24 bits) nor RLE8");
    const int width = format.width;
    // A negative height means a top-down frame, and RLE8 is accepted only bottom-up.
    const int height = format.height < 0 ? -format.height : format.height;
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide ||
        (rle8 && format.height < 0))
        return fail("the frame size is not usable");
    if (format.bitCount == 8 && format.palette.size() < 256) {
        if (format.palette.isEmpty()) return fail("the 8-bit video has no palette");
        // A short palette is padded with black to 256 entries, so any index has a colour.
        format.palette.resize(256, qRgb(0, 0, 0));
    }
    // Example: at 320 by 240 a frame counts 307200 bytes, so up to 873 frames pass.
    if (qint64(width) * height * 4 * frames.size() > MaxDecodedBytes)
        return fail("the clip is too large");

    const qsizetype stride = (qsizetype(width) * format.bitCount + 31) / 32 * 4;
    QImage current(width, height,
                   format.bitCount == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    // The running image starts at 0. A frame that paints only part of it leaves earlier frames
    // showing elsewhere.
    current.fill(0);
    if (format.bitCount == 8) current.setColorTable(format.palette);
    for (const Chunk& c : frames) {
        if (c.id.endsWith("pc")) {
            // A palette change: first entry, entry count (0 for 256), flags, then R, G, B, flags.
            if (format.bitCount != 8 || c.size < 4) continue;
            const int first = quint8(d[c.start]);
            int count = quint8(d[c.start + 1]);
            if (count == 0) count = 256;
            QList<QRgb> table = current.colorTable();
            // Entries that would pass index 255 or the chunk's end are not read.
            for (int i = 0; i < count && first + i < 256 && 4 + 4 * i + 4 <= c.size; ++i) {
                const qsizetype at = c.start + 4 + 4 * i;
                table[first + i] = qRgb(quint8(d[at]), quint8(d[at + 1]), quint8(d[at + 2]));
            }
            current.setColorTable(table);
            continue;
        }
        // An empty chunk repeats the previous frame.
        if (c.size > 0) {
            if (rle8) {
                DecodeRle8(d, c.start, c.size, current);
            } else {
                // An uncompressed frame must hold every row at its padded stride; if it does not,
                // the whole clip fails.
                if (c.size < stride * height) return fail("a frame is shorter than the frame size");
                DecodeRgb(d, c.start, format, current);
            }
        }
        // A copy is kept because the next frame draws onto the same image.
        m_frames.append(current.copy());
    }
    if (m_frames.isEmpty()) return fail("the clip has no frames");

    m_size = QSize(width, height);
    // The interval defaults to 100 ms when neither header gives a rate.
    qint64 interval = 100;
    // Example: scale 1 and rate 15 give 66 ms, and a main header of 66667 microseconds gives 66
    // ms. The result is held between 10 ms and 10 s.
    if (scale > 0 && rate > 0)
        interval = qint64(1000) * scale / rate;
    else if (microSecPerFrame > 0)
        interval = microSecPerFrame / 1000;
    m_intervalMs = int(std::clamp<qint64>(interval, 10, 10000));
    return true;
}
