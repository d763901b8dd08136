// Wildcard lists of file names: the input is a list of patterns, a line end, then a name. The
// list matches a name exactly when one of its elements does; UTF-8 and UTF-16 forms of a name
// match alike; a name without wildcards matches itself in any ASCII case; "*" matches anything.

#include "fuzz/FuzzCheck.h"
#include "platform/files/MatchSpec.h"

#include <QStringList>

#include <string_view>

namespace {

bool HasWildcardOrSeparator(const QString& s) {
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')) ||
           s.contains(QLatin1Char(';')) || s.contains(QChar(0));
}

QString AsciiCaseFlipped(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 0x20);
        else if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 0x20);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0 || input.size() > 4096) return 0;
    const QString spec = QString::fromUtf8(input.left(lineEnd));
    const QByteArray nameBytes = input.mid(lineEnd + 1);
    const QString name = QString::fromUtf8(nameBytes);
    const WildcardList list(spec);

    const bool viaUtf16 = list.matches(QStringView(name));
    bool anyElement = false;
    for (const QString& element : spec.split(QLatin1Char(';')))
        anyElement = anyElement || WildcardList(element).matches(QStringView(name));
    FUZZ_CHECK(viaUtf16 == anyElement, "a list matches when one of its elements does");

    // A name that is valid UTF-8 matches alike in either form.
    if (name.toUtf8() == nameBytes) {
        FUZZ_CHECK(list.matches(std::string_view(nameBytes.constData(),
                                                 size_t(nameBytes.size()))) == viaUtf16,
                   "UTF-8 and UTF-16 names match alike");
    }
    if (!name.isEmpty() && !name.contains(QChar(0)))
        FUZZ_CHECK(WildcardList(QStringLiteral("*")).matches(QStringView(name)),
                   "* matches any name");
    if (!name.isEmpty() && !HasWildcardOrSeparator(name)) {
        FUZZ_CHECK(WildcardList(name).matches(QStringView(name)), "a plain name matches itself");
        FUZZ_CHECK(WildcardList(AsciiCaseFlipped(name)).matches(QStringView(name)),
                   "case is ignored");
    }
    return 0;
}
