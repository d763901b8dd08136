/*
 * Converts DOS paths into their parts and host names into DOS text. SplitDosPath breaks a DOS path
 * into a drive letter and its components. DosDisplayName walks host bytes one UTF-8 character at a
 * time: it keeps each character that can be shown and escapes every byte of the rest.
 * DosDisplayPath applies DosDisplayName to each slash-separated name of a relative host path.
 */
#include "platform/machine/DosPath.h"

#include <algorithm>

std::optional<DosPath> SplitDosPath(const QString& dosPath) {
    QString path = dosPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Forward slashes are already backslashes here, so "//server/share" is also caught as a
    // network name.
    if (path.startsWith(QLatin1String("\\\\"))) return std::nullopt;
    DosPath split{QLatin1Char('c'), {}};
    // Only an ASCII letter counts as a drive, so "é:\x" keeps "é:" as a component. Example:
    // "D:/x/../y" gives letter d and parts [y]. "C:foo" drops the drive and maps foo from the
    // root.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
        path.at(0).unicode() < 0x80) {
        split.letter = path.at(0).toLower();
        path = path.mid(2);
    }
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root is dropped instead of climbing above the drive, so "..\a" yields
            // [a].
            if (!split.parts.isEmpty()) split.parts.removeLast();
            continue;
        }
        split.parts.append(part);
    }
    return split;
}

namespace {

bool Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of bytes, 0 when there is none: no
// overlong form, no surrogate, nothing beyond U+10FFFF.
std::size_t Utf8Length(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // The bounds below follow UTF-8. E0 and F0 raise the second byte's floor to refuse overlong
    // forms, ED lowers its ceiling to refuse surrogates, and F4 lowers it to stop at U+10FFFF. C0,
    // C1 and F5 or above never lead a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is checked before any byte past the lead is read, so a sequence cut short by the
    // end of the name counts as invalid.
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!Continuation(at(i))) return 0;
    return length;
}

void AppendEscaped(QString& out, unsigned char byte) {
    out += QStringLiteral("<%1>").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString DosDisplayName(std::string_view hostName) {
    QString out;
    out.reserve(qsizetype(hostName.size()));
    while (!hostName.empty()) {
        const std::size_t length = Utf8Length(hostName);
        const QString character =
            length ? QString::fromUtf8(hostName.data(), qsizetype(length)) : QString();
        // For a character beyond the BMP this is a high surrogate, which passes the test below and
        // is shown.
        const char16_t first = character.isEmpty() ? 0 : character.front().unicode();
        // The excluded range covers DEL and the C1 controls. These arrive as two-byte sequences
        // and are escaped byte by byte, so U+0085 becomes "<C2><85>".
        const bool shown = length > 0 && first >= 0x20 && !(first >= 0x7F && first <= 0x9F) &&
                           first != u'\\' && first != u'<';
        if (shown) {
            out += character;
        } else {
            // An invalid byte has length 0 and is escaped alone, and the scan resumes at the very
            // next byte: 0xFF gives "<FF>".
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                AppendEscaped(out, static_cast<unsigned char>(hostName[i]));
        }
        hostName.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

QString DosDisplayPath(std::string_view relativeHostPath) {
    QString out;
    for (bool first = true; !relativeHostPath.empty(); first = false) {
        // npos is clamped to the size, so the last name runs to the end. "a/b" gives "a\b". A
        // trailing slash adds nothing, and a leading one gives an empty first name, so "/a"
        // becomes "\a".
        const std::size_t slash = std::min(relativeHostPath.find('/'), relativeHostPath.size());
        if (!first) out += QLatin1Char('\\');
        out += DosDisplayName(relativeHostPath.substr(0, slash));
        relativeHostPath.remove_prefix(std::min(slash + 1, relativeHostPath.size()));
    }
    return out;
}
