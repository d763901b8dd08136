#include "platform/files/MatchSpec.h"

#include <QList>

namespace {

constexpr char32_t kStar = 0xFFFFFFFFu;
constexpr char32_t kOne = 0xFFFFFFFEu;

// Lower case of the Windows-1252 letters that have both cases in that code page; every other
// character is its own fold.
char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    switch (c) {
        case 0x0160:
            return 0x0161;  // S with caron
        case 0x0152:
            return 0x0153;  // OE
        case 0x017D:
            return 0x017E;  // Z with caron
        case 0x0178:
            return 0x00FF;  // Y with diaeresis
        default:
            return c;
    }
}

// A file system name in UTF-8. A byte that starts no valid character stands for itself, kept
// apart from real characters in the range of lone surrogates.
struct Utf8Name {
    std::string_view text;

    bool atEnd(size_t pos) const { return pos >= text.size(); }

    char32_t next(size_t& pos) const {
        const auto b0 = static_cast<unsigned char>(text[pos]);
        if (b0 < 0x80) {
            ++pos;
            return b0;
        }
        size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2, c = b0 & 0x1F, least = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3, c = b0 & 0x0F, least = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4, c = b0 & 0x07, least = 0x10000;
        }
        if (length == 0 || pos + length > text.size()) return raw(pos);
        for (size_t i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(text[pos + i]);
            if ((b & 0xC0) != 0x80) return raw(pos);
            c = (c << 6) | (b & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return raw(pos);
        pos += length;
        return c;
    }

    char32_t raw(size_t& pos) const { return 0xDC00 + static_cast<unsigned char>(text[pos++]); }

    // The last byte when it is ASCII, else -1.
    int lastAscii() const {
        if (text.empty()) return -1;
        const auto b = static_cast<unsigned char>(text.back());
        return b < 0x80 ? b : -1;
    }

    WildcardList::CharSet chars() const {
        WildcardList::CharSet set;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) set.add(unsigned(Fold(b)));
        }
        return set;
    }
};

// A name in UTF-16; a lone surrogate is a character of its own.
struct Utf16Name {
    QStringView text;

    bool atEnd(size_t pos) const { return pos >= size_t(text.size()); }

    char32_t next(size_t& pos) const {
        const char16_t u = text[qsizetype(pos)].unicode();
        ++pos;
        if (QChar::isHighSurrogate(u) && !atEnd(pos) &&
            QChar::isLowSurrogate(text[qsizetype(pos)].unicode()))
            return QChar::surrogateToUcs4(u, text[qsizetype(pos++)].unicode());
        return u;
    }

    int lastAscii() const {
        if (text.isEmpty()) return -1;
        const char16_t u = text.back().unicode();
        return u < 0x80 ? u : -1;
    }

    WildcardList::CharSet chars() const {
        WildcardList::CharSet set;
        for (const QChar c : text)
            if (c.unicode() < 0x80) set.add(unsigned(Fold(c.unicode())));
        return set;
    }
};

// One pattern against one name: the classic walk that, on a mismatch, lets the last star take
// one more character. Linear in the name for patterns with one star, as all of ours have.
template <class Name>
bool MatchTokens(const std::vector<char32_t>& pattern, const Name& name) {
    const char32_t* token = pattern.data();
    const char32_t* const end = token + pattern.size();
    const char32_t* afterStar = nullptr;
    size_t starPos = 0;
    size_t pos = 0;
    for (;;) {
        if (token != end && *token == kStar) {
            afterStar = ++token;
            starPos = pos;
            continue;
        }
        if (name.atEnd(pos)) return token == end;
        if (token != end) {
            size_t after = pos;
            const char32_t c = name.next(after);
            if (*token == kOne || *token == Fold(c)) {
                ++token;
                pos = after;
                continue;
            }
        }
        if (!afterStar) return false;
        token = afterStar;
        name.next(starPos);
        pos = starPos;
    }
}

}  // namespace

WildcardList::WildcardList(const QString& spec) {
    const QList<QStringView> elements = QStringView(spec).split(QLatin1Char(';'));
    for (QStringView element : elements) {
        if (element.isEmpty()) continue;
        Pattern pattern;
        Utf16Name source{element};
        for (size_t pos = 0; !source.atEnd(pos);) {
            const char32_t c = source.next(pos);
            if (c == U'*') {
                // A run of stars is one star.
                if (pattern.tokens.empty() || pattern.tokens.back() != kStar)
                    pattern.tokens.push_back(kStar);
            } else if (c == U'?') {
                pattern.tokens.push_back(kOne);
            } else {
                pattern.tokens.push_back(Fold(c));
                if (Fold(c) < 0x80) pattern.needs.add(unsigned(Fold(c)));
            }
        }
        const auto index = unsigned(m_patterns.size());
        const char32_t last = pattern.tokens.back();
        if (last < 0x80)
            m_byLastChar[last].push_back(index);
        else
            m_always.push_back(index);
        m_patterns.push_back(std::move(pattern));
    }
}

template <class Name>
bool WildcardList::matchesAny(const Name& name) const {
    const int last = name.lastAscii();
    static const std::vector<unsigned> none;
    const std::vector<unsigned>& ending = last >= 0 ? m_byLastChar[Fold(char32_t(last))] : none;
    if (ending.empty() && m_always.empty()) return false;
    const CharSet chars = name.chars();
    for (const std::vector<unsigned>* list : {&ending, &m_always}) {
        for (unsigned i : *list) {
            const Pattern& pattern = m_patterns[i];
            if (chars.holds(pattern.needs) && MatchTokens(pattern.tokens, name)) return true;
        }
    }
    return false;
}

bool WildcardList::matches(std::string_view name) const {
    return matchesAny(Utf8Name{name});
}

bool WildcardList::matches(QStringView name) const {
    return matchesAny(Utf16Name{name});
}

bool MatchSpec(const QString& sFile, const QString& sSpec) {
    const qsizetype zero = sFile.indexOf(QChar(0));
    return WildcardList(sSpec).matches(zero < 0 ? QStringView(sFile)
                                                : QStringView(sFile).left(zero));
}
