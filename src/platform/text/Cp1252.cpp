#include "platform/text/Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F are where Windows-1252 departs from Latin-1; 0 marks the five unassigned codes,
// which Windows maps to the C1 control of the same number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

namespace Cp1252 {

QChar charOf(int code) {
    if (code >= 0x80 && code <= 0x9F) return QChar(kHigh[code - 0x80]);
    return QChar(static_cast<char16_t>(code & 0xFF));
}

int codeOf(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const int code = codeOf(ch);
        out.append(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

QString decode(const QByteArray& bytes) {
    // Latin-1 everywhere but 0x80..0x9F, which are mended afterwards.
    QString out = QString::fromLatin1(bytes);
    char16_t* const text = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i)
        if (text[i] >= 0x80 && text[i] <= 0x9F) text[i] = kHigh[text[i] - 0x80];
    return out;
}

QString fromHiveText(const QByteArray& utf16) {
    QString text;
    text.reserve(utf16.size() / 2);
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2) {
        const char16_t c = char16_t(uchar(utf16[i]) | (uchar(utf16[i + 1]) << 8));
        if (c == 0) break;
        text.append(QChar(c));
    }
    return decode(encode(text));
}

}  // namespace Cp1252
