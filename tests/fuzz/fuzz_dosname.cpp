// Host file names as a DOS path shows them: the input is one name, any bytes. The shown name
// holds no backslash and no control character, reads back to exactly the input (so no two names
// show alike), and a name Windows could show is shown as it is. Read as a relative path, the
// input shows as its names, each shown on its own, joined by backslashes.

#include "fuzz/FuzzCheck.h"
#include "platform/machine/DosPath.h"

#include <QStringList>

#include <string_view>

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The bytes a shown name stands for; "(bad)" when it holds a malformed escape.
QByteArray ReadBack(const QString& shown) {
    QByteArray bytes;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) != QLatin1Char('<')) {
            const qsizetype length = shown.at(i).isHighSurrogate() ? 2 : 1;
            bytes += shown.mid(i, length).toUtf8();
            i += length - 1;
            continue;
        }
        if (i + 3 >= shown.size() || shown.at(i + 3) != QLatin1Char('>')) return "(bad)";
        const int high = HexDigit(shown.at(i + 1));
        const int low = HexDigit(shown.at(i + 2));
        if (high < 0 || low < 0) return "(bad)";
        bytes += char(high * 16 + low);
        i += 3;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray name = fuzzInput(data, size);
    const QString shown = DosDisplayName(std::string_view(name.constData(), size_t(name.size())));
    for (const QChar c : shown) {
        FUZZ_CHECK(c != QLatin1Char('\\'), "no backslash splits a shown name");
        FUZZ_CHECK(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F),
                   "no control character is shown");
    }
    FUZZ_CHECK(ReadBack(shown) == name, "a shown name stands for exactly its host name");
    const QString text = QString::fromUtf8(name);
    const bool plain = text.toUtf8() == name && !text.contains(QLatin1Char('\\')) &&
                       !text.contains(QLatin1Char('<'));
    bool controls = false;
    for (const QChar c : text)
        controls = controls || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    if (plain && !controls) FUZZ_CHECK(shown == text, "a name Windows can show stays as it is");

    QStringList names;
    for (const QByteArray& part : name.split('/'))
        if (!part.isEmpty())
            names.append(DosDisplayName(std::string_view(part.constData(), size_t(part.size()))));
    if (!name.contains("//") && !name.startsWith('/') && !name.endsWith('/'))
        FUZZ_CHECK(DosDisplayPath(std::string_view(name.constData(), size_t(name.size()))) ==
                       names.join(QLatin1Char('\\')),
                   "a relative path shows as its names joined by backslashes");
    return 0;
}
