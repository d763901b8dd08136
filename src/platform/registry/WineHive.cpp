#include "platform/registry/WineHive.h"

#include "platform/registry/HiveBlocks.h"
#include "platform/registry/HiveOwnText.h"
#include "platform/registry/HugePages.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr QByteArrayView kSignature = "WINE REGISTRY Version 2";
constexpr quint32 kRegSz = 1;
constexpr quint32 kRegExpandSz = 2;
constexpr quint32 kRegBinary = 3;
constexpr quint32 kRegDword = 4;
constexpr quint32 kRegMultiSz = 7;
// FILETIME of 1970-01-01: 100-nanosecond ticks since 1601.
constexpr quint64 kTicks1601To1970 = 116444736000000000ULL;
constexpr quint64 kTicksPerSecond = 10000000ULL;
constexpr const char* kTooDeep = "the key is more than 512 levels deep, deeper than Windows allows";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
bool isOctDigit(char c) {
    return c >= '0' && c <= '7';
}

qsizetype skipSpaces(QByteArrayView s, qsizetype p) {
    while (p < s.size() && isSpace(s[p])) ++p;
    return p;
}

QString lowered(const QString& s) {
    return s.toLower();
}

// Key and value names sort as the Wine server keeps them: letter case ignored, then by length.
bool sortsBefore(const QString& a, const QString& b) {
    return lowered(a) < lowered(b);
}

// Names and strings as the Wine server writes them: non-ASCII as \x escapes (four digits when
// a hex digit follows), control characters as C or octal escapes, and the backslash and the
// given delimiters escaped.
void appendEscaped(QByteArray& out, QStringView text, char delimiter1, char delimiter2) {
    static constexpr char kEscapes[] = ".......abtnvfr.............e....";
    char buffer[16];
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Most of a name is printable ASCII, copied as a run.
        qsizetype run = i;
        for (char16_t c = 0; run < text.size() && (c = text[run].unicode()) >= 32 && c < 128 &&
                             c != '\\' && c != char16_t(delimiter1) && c != char16_t(delimiter2);
             ++run) {
        }
        if (run > i) {
            const qsizetype at = out.size();
            out.resize(at + (run - i));
            char* const to = out.data() + at;
            for (qsizetype k = i; k < run; ++k) to[k - i] = static_cast<char>(text[k].unicode());
            i = run - 1;
            continue;
        }
        const char16_t c = text[i].unicode();
        const bool hasNext = i + 1 < text.size();
        const char16_t next = hasNext ? text[i + 1].unicode() : u'\0';
        if (c > 127) {
            const bool padded = hasNext && next < 128 && isHexDigit(static_cast<char>(next));
            std::snprintf(buffer, sizeof buffer, padded ? "\\x%04x" : "\\x%x", unsigned(c));
            out += buffer;
        } else if (c < 32) {
            if (kEscapes[c] != '.') {
                out += '\\';
                out += kEscapes[c];
            } else {
                const bool padded = hasNext && next >= u'0' && next <= u'7';
                std::snprintf(buffer, sizeof buffer, padded ? "\\%03o" : "\\%o", unsigned(c));
                out += buffer;
            }
        } else {
            const char ch = static_cast<char>(c);
            if (ch == '\\' || ch == delimiter1 || ch == delimiter2) out += '\\';
            out += ch;
        }
    }
}

// Reads an escaped string from s[pos] up to its unescaped closing character. Returns the index
// just past that character, or -1 when the line ends first. Raw bytes above 0x7F are UTF-8.
// Without out the text is only checked.
qsizetype parseEscaped(QByteArrayView s, qsizetype pos, char end, QString* out) {
    // Most names and strings are plain ASCII.
    qsizetype plain = pos;
    while (plain < s.size() && s[plain] != end && s[plain] != '\\' &&
           static_cast<unsigned char>(s[plain]) < 0x80)
        ++plain;
    if (plain < s.size() && s[plain] == end) {
        if (out) *out = QString::fromLatin1(s.sliced(pos, plain - pos));
        return plain + 1;
    }
    if (!out) {
        while (plain < s.size() && s[plain] != end) plain += s[plain] == '\\' ? 2 : 1;
        return plain < s.size() ? plain + 1 : -1;
    }
    // Each byte of the text gives at most one UTF-16 unit.
    QString result(s.size() - pos, Qt::Uninitialized);
    char16_t* const first = reinterpret_cast<char16_t*>(result.data());
    char16_t* o = first;
    QByteArray pendingUtf8;
    const auto flush = [&] {
        if (pendingUtf8.isEmpty()) return;
        const QString decoded = QString::fromUtf8(pendingUtf8);
        o = std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), o);
        pendingUtf8.clear();
    };
    const auto append = [&](char16_t c) {
        flush();
        *o++ = c;
    };
    while (pos < s.size() && s[pos] != end) {
        if (s[pos] == '\\') {
            ++pos;
            if (pos >= s.size()) break;
            const char e = s[pos];
            char16_t simple = 0;
            switch (e) {
                case 'a':
                    simple = 7;
                    break;
                case 'b':
                    simple = 8;
                    break;
                case 'e':
                    simple = 27;
                    break;
                case 'f':
                    simple = 12;
                    break;
                case 'n':
                    simple = 10;
                    break;
                case 'r':
                    simple = 13;
                    break;
                case 't':
                    simple = 9;
                    break;
                case 'v':
                    simple = 11;
                    break;
                default:
                    break;
            }
            if (simple) {
                append(simple);
                ++pos;
                continue;
            }
            if (e == 'x') {
                ++pos;
                if (pos >= s.size() || !isHexDigit(s[pos])) {
                    append(u'x');
                    continue;
                }
                unsigned value = 0;
                for (int n = 0; n < 4 && pos < s.size() && isHexDigit(s[pos]); ++n, ++pos)
                    value = value * 16 + hexDigit(s[pos]);
                append(static_cast<char16_t>(value));
                continue;
            }
            if (isOctDigit(e)) {
                unsigned value = 0;
                for (int n = 0; n < 3 && pos < s.size() && isOctDigit(s[pos]); ++n, ++pos)
                    value = value * 8 + (s[pos] - '0');
                append(static_cast<char16_t>(value));
                continue;
            }
            // Any other escaped character stands for itself.
        }
        const char c = s[pos++];
        if (static_cast<unsigned char>(c) < 0x80)
            append(static_cast<char16_t>(c));
        else
            pendingUtf8 += c;
    }
    flush();
    result.truncate(o - first);
    if (pos >= s.size()) return -1;
    *out = std::move(result);
    return pos + 1;
}

QByteArray utf16Bytes(const QString& text, bool terminated) {
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    if (terminated) out.append(2, '\0');
    return out;
}

QString fromUtf16Bytes(const QByteArray& bytes, qsizetype units) {
    QString out(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        out[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             (static_cast<unsigned char>(bytes[2 * i + 1]) << 8)));
    return out;
}

// Walks the lines of a text: each without its line end (LF, CR LF), numbered from 1.
struct Lines {
    QByteArrayView text;
    qsizetype pos = 0;
    int number = 0;

    bool next(QByteArrayView* line) {
        if (pos >= text.size()) return false;
        const char* begin = text.data() + pos;
        const void* nl = std::memchr(begin, '\n', text.size() - pos);
        const qsizetype length = nl ? static_cast<const char*>(nl) - begin : text.size() - pos;
        QByteArrayView l(begin, length);
        if (l.endsWith('\r')) l.chop(1);
        pos += nl ? length + 1 : length;
        ++number;
        *line = l;
        return true;
    }
};

// Parses one value whose first line is given (its type, and with withData its name and data);
// a hex value may take continuation lines from more. Returns nullptr, or what is wrong.
const char* parseValue(QByteArrayView line, Lines& more, HiveValue* out, bool withData = true) {
    qsizetype p = skipSpaces(line, 0);
    if (p < line.size() && line[p] == '@') {
        out->name.clear();
        ++p;
    } else {
        p = parseEscaped(line, p + 1, '"', withData ? &out->name : nullptr);
        if (p < 0) return "malformed value name";
    }
    p = skipSpaces(line, p);
    if (p >= line.size() || line[p] != '=') return "malformed value name";
    p = skipSpaces(line, p + 1);
    const QByteArrayView rest = line.sliced(p);

    struct TextTag {
        QByteArrayView tag;
        quint32 type;
    };
    static constexpr TextTag kTextTags[] = {{"\"", kRegSz},
                                            {"str:\"", kRegSz},
                                            {"str(2):\"", kRegExpandSz},
                                            {"str(7):\"", kRegMultiSz}};
    for (const TextTag& t : kTextTags) {
        if (!rest.startsWith(t.tag)) continue;
        QString text;
        const qsizetype q = parseEscaped(rest, t.tag.size(), '"', withData ? &text : nullptr);
        if (q < 0 || skipSpaces(rest, q) != rest.size()) return "malformed value";
        out->type = t.type;
        if (withData) out->data = utf16Bytes(text, true);
        return nullptr;
    }
    if (rest.startsWith("dword:")) {
        qsizetype q = 6;
        quint32 value = 0;
        int digits = 0;
        for (; q < rest.size() && isHexDigit(rest[q]); ++q, ++digits)
            value = value * 16 + hexDigit(rest[q]);
        if (digits == 0 || digits > 8 || skipSpaces(rest, q) != rest.size())
            return "malformed value";
        out->type = kRegDword;
        if (withData) {
            out->data = QByteArray(4, '\0');
            for (int i = 0; i < 4; ++i) out->data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return nullptr;
    }
    qsizetype q = 0;
    if (rest.startsWith("hex:")) {
        out->type = kRegBinary;
        q = 4;
    } else if (rest.startsWith("hex(")) {
        quint64 type = 0;
        int digits = 0;
        for (q = 4; q < rest.size() && isHexDigit(rest[q]); ++q, ++digits)
            type = type * 16 + hexDigit(rest[q]);
        if (digits == 0 || digits > 8 || !rest.sliced(q).startsWith("):")) return "malformed value";
        out->type = static_cast<quint32>(type);
        q += 2;
    } else {
        return "malformed value";
    }
    QByteArray data;
    QByteArrayView s = rest;
    for (;;) {
        if (!withData) {
            // Wine writes each byte as "hh,": checked three characters at a time.
            const qsizetype from = q;
            while (q + 3 <= s.size() && s[q + 2] == ',' && isHexDigit(s[q]) && isHexDigit(s[q + 1]))
                q += 3;
            if (q > from) q = skipSpaces(s, q);
        }
        while (q < s.size() && isHexDigit(s[q])) {
            int value = hexDigit(s[q++]);
            if (q < s.size() && isHexDigit(s[q])) value = value * 16 + hexDigit(s[q++]);
            if (q < s.size() && isHexDigit(s[q])) return "malformed value";
            if (withData) data += static_cast<char>(value);
            q = skipSpaces(s, q);
            if (q < s.size() && s[q] == ',') ++q;
            q = skipSpaces(s, q);
        }
        if (q >= s.size()) break;
        if (s[q] != '\\' || skipSpaces(s, q + 1) != s.size()) return "malformed value";
        if (!more.next(&s)) return "malformed value: the continued line is missing";
        q = skipSpaces(s, 0);
    }
    out->data = data;
    return nullptr;
}

char16_t asciiLower(char16_t c) {
    return c >= 'A' && c <= 'Z' ? c | 0x20 : c;
}

template <typename Text>
bool isAscii(Text text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (QChar(text[i]).unicode() >= 0x80) return false;
    return true;
}

// The text a key name is known by among its siblings, whose letters compare in lower case (see
// sameKey): a plain ASCII name is its own key, without a copy; any other name's key is its
// lower-case form.
class KeyText {
public:
    explicit KeyText(QStringView name) {
        if (isAscii(name)) {
            view = name;
        } else {
            m_spare = name.toString().toLower();
            view = m_spare;
        }
    }
    explicit KeyText(QLatin1StringView name) {
        if (!isAscii(name)) {
            m_spare = QString(name).toLower();
            view = m_spare;
            return;
        }
        m_buffer.resize(name.size());
        for (qsizetype i = 0; i < name.size(); ++i) m_buffer[i] = QChar(name[i]).unicode();
        view = QStringView(m_buffer.constData(), m_buffer.size());
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    // What a key of this name keeps besides its name: nothing for a plain ASCII name.
    static QString storedFor(const QString& name) {
        return isAscii(QStringView(name)) ? QString() : name.toLower();
    }

    QStringView view;

private:
    QVarLengthArray<char16_t, 64> m_buffer;
    QString m_spare;
};

bool sameKey(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode())) return false;
    return true;
}

bool keyBefore(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = asciiLower(a[i].unicode());
        const char16_t y = asciiLower(b[i].unicode());
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

size_t keyHash(QStringView key, size_t seed) {
    size_t h = seed ^ 0x9e3779b97f4a7c15ULL;
    for (const QChar c : key) h = (h ^ asciiLower(c.unicode())) * 0x100000001b3ULL;
    return h;
}

// Calls onName with each name of a key line's path while it returns true, when the path is plain:
// ASCII without escapes, names separated by "\\\\" (empty names skipped). t starts with the '['.
// Returns false for any other path; else true, with *end just past the ']' when the walk reached
// it. A walk stopped early has checked only the names it saw, which read the same whatever
// follows.
template <typename OnName>
bool walkPlainPath(QByteArrayView t, OnName onName, qsizetype* end = nullptr) {
    qsizetype start = 1;
    for (qsizetype p = 1; p < t.size(); ++p) {
        const char c = t[p];
        if (c == ']' || (c == '\\' && p + 1 < t.size() && t[p + 1] == '\\')) {
            if (p > start && !onName(QLatin1StringView(t.data() + start, p - start))) return true;
            if (c == ']') {
                if (end) *end = p + 1;
                return true;
            }
            start = ++p + 1;
            continue;
        }
        if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return false;
}

// Whether any of the size bytes at s is not ASCII.
bool hasHighByte(const char* s, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
        if (qFromUnaligned<quint64>(s + i) & 0x8080808080808080ULL) return true;
    for (; i < size; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
    return false;
}

// The index of the first byte where a and b differ, or the smaller size when one begins the
// other.
qsizetype firstDifference(QByteArrayView a, QByteArrayView b) {
    const qsizetype size = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        const quint64 x = qFromLittleEndian<quint64>(a.data() + i);
        const quint64 y = qFromLittleEndian<quint64>(b.data() + i);
        if (x != y) return i + std::countr_zero(x ^ y) / 8;
    }
    while (i < size && a[i] == b[i]) ++i;
    return i;
}

// A key line's path when it is simply plain: ASCII without escapes and without empty names,
// names separated by "\\\\". t starts with the '['. Sets *end just past the ']' and *depth to the
// number of names; false for any other path.
bool scanPlainKey(QByteArrayView t, qsizetype* end, qsizetype* depth) {
    const char* const s = t.data();
    const auto* found = static_cast<const char*>(std::memchr(s + 1, ']', t.size() - 1));
    if (!found) return false;
    const qsizetype close = found - s;
    if (hasHighByte(s + 1, close - 1)) return false;
    qsizetype names = 0;
    qsizetype start = 1;  // of the name being read
    for (;;) {
        const auto* slash = static_cast<const char*>(std::memchr(s + start, '\\', close - start));
        if (!slash) break;
        const qsizetype at = slash - s;
        if (at == start || at + 1 >= close || s[at + 1] != '\\') return false;
        ++names;
        start = at + 2;
    }
    if (start == close && names > 0) return false;
    *end = close + 1;
    *depth = names + (close > start ? 1 : 0);
    return true;
}

// Whether the simply plain key path a (scanPlainKey, up to and with its ']') sorts before b in
// Wine's order: name by name, letter case ignored, a key before its subkeys. The end of a path
// sorts before the end of a name, and that before any letter.
bool plainKeyBefore(QByteArrayView a, QByteArrayView b) {
    const auto rank = [](QByteArrayView t, qsizetype p) {
        const char c = t[p];
        if (c == ']') return 0;
        if (c == '\\') return 1;
        return 2 + (c >= 'A' && c <= 'Z' ? c | 0x20 : static_cast<unsigned char>(c));
    };
    // Alike up to the first byte that differs, which is never the second of a "\\\\".
    const qsizetype same = firstDifference(a, b);
    if (same == a.size() && same == b.size()) return false;
    for (qsizetype p = same, q = same;;) {
        const int x = rank(a, p);
        const int y = rank(b, q);
        if (x != y) return x < y;
        if (x == 0) return false;
        p += x == 1 ? 2 : 1;
        q += y == 1 ? 2 : 1;
    }
}

// Two names of plain paths compared as keyBefore compares their key texts: below zero when a
// sorts first, zero for the same key.
int latinCompare(QLatin1StringView a, QLatin1StringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const auto lower = [](char c) {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = lower(a.data()[i]);
        const unsigned char y = lower(b.data()[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
template <typename A, typename B>
int nameCompare(A a, B b) {
    if constexpr (std::is_same_v<A, QLatin1StringView> && std::is_same_v<B, QLatin1StringView>) {
        return latinCompare(a, b);
    } else {
        const KeyText x(a);
        const KeyText y(b);
        return sameKey(x.view, y.view) ? 0 : (keyBefore(x.view, y.view) ? -1 : 1);
    }
}

// Whether the key path a sorts before the key path b in Wine's order: name by name, a key
// before its subkeys.
template <typename A, typename B>
bool pathBefore(const A& a, const B& b) {
    const auto sizeA = static_cast<qsizetype>(a.size());
    const auto sizeB = static_cast<qsizetype>(b.size());
    for (qsizetype i = 0; i < std::min(sizeA, sizeB); ++i)
        if (const int c = nameCompare(a[i], b[i])) return c < 0;
    return sizeA < sizeB;
}

quint64 fileTimeNow() {
    using namespace std::chrono;
    const auto ticks =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return kTicks1601To1970 + static_cast<quint64>(ticks);
}

}  // namespace

struct WineHive::Impl {
    using Span = HiveBlocks::Span;
    using Item = HiveBlocks::Item;
    using Block = HiveBlocks::Block;
    using BlockIt = HiveBlocks::It;

    // A block that bounds a subtree in file order: a parsed block by its place in the file,
    // which stays valid while the runs of parsed blocks are split, or a new block, whose order
    // may change.
    struct Mark {
        qsizetype parsed = -1;
        quint64 parsedOrder = 0;
        BlockIt block;
        quint64 order() const { return parsed >= 0 ? parsedOrder : block->order; }
    };

    // Blocks of the parsed file, by their place in it.
    struct Range {
        qsizetype first = 0;
        qsizetype last = 0;
    };

    // A key. Keys are made only as they are looked at: until then a key holds its blocks and
    // those of all its subkeys as runs of the parsed file's blocks (pending), and is expanded
    // into its own blocks and subkeys the first time either is needed.
    struct Node {
        QString name;
        QString folded;  // the lower-case name when it is not plain ASCII (KeyText)
        Node* parent = nullptr;
        int depth = 0;                       // names in its path
        QVarLengthArray<Range, 1> pending;   // in file order; none once expanded
        QVarLengthArray<Node*, 1> children;  // most keys have one subkey or none
        QVarLengthArray<BlockIt, 1> blocks;  // key blocks of this very key, in file order
        // First and last block of the whole subtree in file order (when hasSpan), not to be
        // trusted while stale.
        Mark first;
        Mark last;
        bool hasSpan = false;
        bool stale = false;
        // Deleted, but still among its parent's children until they are next looked at, so that
        // deleting many siblings does not move the rest of them each time.
        bool dead = false;
        qsizetype deadChildren = 0;
        // Children in Wine's order, so that the place of a new one can be searched for.
        bool childrenSorted = true;
    };

    // Nodes live in chunks that never move, so that pointers to them stay valid, and the tree
    // is torn down chunk by chunk: never by recursion, which a deep key would overflow. The
    // nodes of a deleted key stay until the hive goes.
    class NodeArena {
    public:
        NodeArena() = default;
        NodeArena(const NodeArena&) = delete;
        NodeArena& operator=(const NodeArena&) = delete;
        ~NodeArena() {
            for (const Chunk& chunk : m_chunks) {
                for (size_t i = 0; i < chunk.used; ++i) chunk.nodes[i].~Node();
                HugePageResource::instance()->deallocate(chunk.nodes, chunk.capacity * sizeof(Node),
                                                         alignof(Node));
            }
        }
        Node* make() {
            if (m_chunks.empty() || m_chunks.back().used == m_chunks.back().capacity) {
                // Chunks grow from a few nodes, for a hive looked at in a few places, to a few
                // huge pages.
                const size_t capacity = m_chunks.empty()
                                            ? kFirstChunk
                                            : std::min(m_chunks.back().capacity * 2, kLastChunk);
                void* memory =
                    HugePageResource::instance()->allocate(capacity * sizeof(Node), alignof(Node));
                m_chunks.push_back({static_cast<Node*>(memory), capacity, 0});
            }
            Chunk& chunk = m_chunks.back();
            return new (chunk.nodes + chunk.used++) Node();
        }

    private:
        struct Chunk {
            Node* nodes;
            size_t capacity;
            size_t used;
        };
        static constexpr size_t kFirstChunk = 16;
        static constexpr size_t kLastChunk = 16384;
        std::vector<Chunk> m_chunks;
    };

    // The name a node is known by among its siblings (KeyText).
    static QStringView keyOf(const Node* node) {
        return node->folded.isEmpty() ? QStringView(node->name) : QStringView(node->folded);
    }

    struct ChildKey {
        const Node* parent;
        QStringView key;  // the child's own key text (keyOf), or one looked for (KeyText)
        bool operator==(const ChildKey& o) const {
            return parent == o.parent && sameKey(key, o.key);
        }
    };
    friend size_t qHash(const ChildKey& key, size_t seed) {
        return keyHash(key.key, qHash(key.parent, seed));
    }

    QByteArray source;
    HiveOwnText written;
    Span header;
    QByteArray eol = "\n";
    Span blankLine;  // the blank line before each new key, once there is one
    // The start of the key lines of the subkeys of linePrefixOf (keyLineStart).
    const Node* linePrefixOf = nullptr;
    QByteArray linePrefix;
    // The key blocks in file order. No block is ever inserted or removed inside a pending run.
    HiveBlocks blocks;
    // The parsed file's keys are in Wine's order, each written once: a key's subkeys then follow
    // it in order, and a run of blocks that share a name is found by a binary search.
    bool sortedFile = true;
    Node root;
    NodeArena arena;
    // Children are found by a binary search while their parent keeps them in order, as Wine
    // writes them; this index, made the first time a parent is out of order, finds the others.
    mutable QHash<ChildKey, Node*> index;
    mutable bool indexed = false;
    // The key found last, by the path it was looked for with; forgotten when a key is deleted.
    mutable QString lastPath;
    mutable Node* lastFound = nullptr;
    bool modified = false;
    qsizetype pendingStamps = 0;  // blocks stamped since the text was last handed out
    // False while the text is still exactly the parsed file.
    bool edited = false;

    QByteArrayView view(const Span& s) const {
        return s.isOwn() ? written.at(s.offset) : QByteArrayView(source).sliced(s.offset, s.length);
    }
    Span own(QByteArrayView text) {
        edited = true;
        Span s;
        s.offset = written.add(text);
        s.length = HiveBlocks::kOwnText;
        return s;
    }
    // The name of a value item, as stored.
    QString nameOf(const Item& item) const {
        const QByteArrayView text = view(item.text);
        const qsizetype p = skipSpaces(text, 0);
        QString name;
        if (p < text.size() && text[p] == '"') parseEscaped(text, p + 1, '"', &name);
        return name;
    }
    bool isValueNamed(const Item& item, const QString& name) const {
        return item.kind == Item::Value && nameOf(item).compare(name, Qt::CaseInsensitive) == 0;
    }
    Span slice(qsizetype from, qsizetype to) const {
        Span s;
        s.offset = static_cast<quint32>(from);
        s.length = static_cast<quint32>(to - from);
        return s;
    }

    template <typename Name>
    Node* child(const Node* parent, Name name) const {
        expand(parent);
        const KeyText key(name);
        const auto& c = parent->children;
        if (c.isEmpty()) return nullptr;
        if (!parent->childrenSorted) {
            indexChildren();
            return index.value(ChildKey{parent, key.view});
        }
        // A file that Wine wrote names each key after its elder siblings.
        if (keyBefore(keyOf(c.back()), key.view)) return nullptr;
        const auto at =
            std::lower_bound(c.begin(), c.end(), key.view,
                             [](const Node* n, QStringView k) { return keyBefore(keyOf(n), k); });
        // A deleted sibling waiting to be compacted away is passed over.
        for (auto it = at; it != c.end() && sameKey(keyOf(*it), key.view); ++it)
            if (!(*it)->dead) return *it;
        return nullptr;
    }

    void indexChildren() const {
        if (indexed) return;
        indexed = true;
        std::vector<const Node*> pending{&root};
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            for (Node* c : node->children) {
                if (c->dead) continue;
                index.insert(ChildKey{node, keyOf(c)}, c);
                pending.push_back(c);
            }
        }
    }

    Node* find(const QString& path) const {
        // A key is mostly looked for again right away: made, then given its values.
        if (lastFound && path == lastPath) return lastFound;
        const Node* node = &root;
        for (const QStringView part : QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts)) {
            node = child(node, part);
            if (!node) return nullptr;
        }
        expand(node);
        lastPath = path;
        lastFound = const_cast<Node*>(node);
        return lastFound;
    }

    // One name of a key line's path: a slice of the line when the path is plain.
    struct Part {
        bool exists = false;
        bool plain = true;
        QLatin1StringView latin;
        QString text;
    };
    // The name at depth (from 0) in the path of a parsed block's key line; exists is false when
    // the path has no more than depth names.
    Part partAt(qsizetype index, int depth) const {
        const QByteArrayView line = view(blocks.parsedKeyLine(index));
        const QByteArrayView t = line.sliced(skipSpaces(line, 0));
        Part part;
        int n = 0;
        const bool plain = walkPlainPath(t, [&](QLatin1StringView name) {
            if (n++ < depth) return true;
            part.exists = true;
            part.latin = name;
            return false;
        });
        if (plain) return part;
        part.plain = false;
        QString path;
        parseEscaped(t, 1, ']', &path);
        const QList<QStringView> names = QStringView(path).split(u'\\', Qt::SkipEmptyParts);
        if (depth < names.size()) {
            part.exists = true;
            part.text = names[depth].toString();
        }
        return part;
    }
    static int compareParts(const Part& a, const Part& b) {
        if (a.plain && b.plain) return nameCompare(a.latin, b.latin);
        if (a.plain) return nameCompare(a.latin, QStringView(b.text));
        if (b.plain) return nameCompare(QStringView(a.text), b.latin);
        return nameCompare(QStringView(a.text), QStringView(b.text));
    }
    static QString nameOf(const Part& part) { return part.plain ? QString(part.latin) : part.text; }

    // Sorts a key's pending blocks into its own blocks and its subkeys, which keep theirs
    // pending. The tree changes, but not what the hive holds: hence const.
    void expand(const Node* key) const {
        if (key->pending.isEmpty()) return;
        Impl* self = const_cast<Impl*>(this);
        Node* node = const_cast<Node*>(key);
        const QVarLengthArray<Range, 1> ranges = std::move(node->pending);
        node->pending.clear();
        for (const Range& range : ranges) {
            if (sortedFile)
                self->expandSorted(node, range);
            else
                self->expandRun(node, range);
        }
    }

    // A subkey for the blocks first..last of a parent being expanded.
    Node* addPending(Node* parent, const Part& part, qsizetype first, qsizetype last) {
        Node* c = nullptr;
        if (!parent->children.isEmpty()) {
            c = part.plain ? child(parent, part.latin) : child(parent, QStringView(part.text));
        }
        if (!c) {
            c = addChild(parent, nameOf(part), static_cast<qsizetype>(parent->children.size()));
        }
        if (!c->pending.isEmpty() && c->pending.back().last + 1 == first)
            c->pending.back().last = last;
        else
            c->pending.push_back({first, last});
        widenSpan(c, markOf(first), markOf(last));
        return c;
    }

    // In a file in Wine's order, a key's own block comes first and each subkey's blocks follow
    // as one run: each run's end is found by a galloping binary search.
    void expandSorted(Node* node, Range range) {
        qsizetype i = range.first;
        while (i <= range.last) {
            const Part part = partAt(i, node->depth);
            if (!part.exists) {
                node->blocks.push_back(blocks.parsed(i++));
                continue;
            }
            const auto same = [&](qsizetype at) {
                const Part other = partAt(at, node->depth);
                return other.exists && compareParts(part, other) == 0;
            };
            qsizetype known = i;  // the last block known to be in the run
            qsizetype step = 1;
            while (known + step <= range.last && same(known + step)) {
                known += step;
                step *= 2;
            }
            qsizetype beyond = std::min(known + step, range.last + 1);  // not in the run
            while (beyond - known > 1) {
                const qsizetype middle = known + (beyond - known) / 2;
                (same(middle) ? known : beyond) = middle;
            }
            addPending(node, part, i, known);
            i = known + 1;
        }
    }

    // Any other file: block by block, runs of blocks that spell the name alike kept together.
    void expandRun(Node* node, Range range) {
        Part previous;
        Node* run = nullptr;
        for (qsizetype i = range.first; i <= range.last; ++i) {
            Part part = partAt(i, node->depth);
            if (!part.exists) {
                node->blocks.push_back(blocks.parsed(i));
                run = nullptr;
                continue;
            }
            if (run && part.plain && previous.plain && part.latin == previous.latin &&
                run->pending.back().last + 1 == i) {
                run->pending.back().last = i;
                widenSpan(run, markOf(i), markOf(i));
                continue;
            }
            run = addPending(node, part, i, i);
            previous = std::move(part);
        }
    }

    Node* addChild(Node* parent, QString name, qsizetype childIndex) {
        Node* child = arena.make();
        child->folded = KeyText::storedFor(name);
        child->name = std::move(name);
        child->parent = parent;
        child->depth = parent->depth + 1;
        const QStringView key = keyOf(child);
        if (indexed) index.insert(ChildKey{parent, key}, child);
        auto& siblings = parent->children;
        if (parent->childrenSorted) {
            const bool afterPrevious =
                childIndex == 0 || !keyBefore(key, keyOf(siblings[childIndex - 1]));
            const bool beforeNext = childIndex == static_cast<qsizetype>(siblings.size()) ||
                                    keyBefore(key, keyOf(siblings[childIndex]));
            parent->childrenSorted = afterPrevious && beforeNext;
        }
        // emplace, not insert: Qt's insert of a copy grows the array by one element at a time,
        // which made adding many keys under one parent quadratic.
        siblings.emplace(siblings.begin() + childIndex, child);
        return child;
    }

    // Index of the first child that sorts after name, or the number of children.
    static qsizetype childPlace(const Node* parent, QStringView name) {
        const KeyText key(name);
        const auto& siblings = parent->children;
        // Keys made in Wine's order, as a sorted list makes them, go last.
        if (parent->childrenSorted &&
            (siblings.isEmpty() || keyBefore(keyOf(siblings.back()), key.view)))
            return siblings.size();
        const auto sortsAfter = [&](const Node* c) { return keyBefore(key.view, keyOf(c)); };
        const auto at = parent->childrenSorted
                            ? std::upper_bound(siblings.begin(), siblings.end(), key.view,
                                               [](QStringView k, const Node* c) {
                                                   return keyBefore(k, keyOf(c));
                                               })
                            : std::find_if(siblings.begin(), siblings.end(), sortsAfter);
        return at - siblings.begin();
    }

    void forgetSubtree(Node* node) {
        if (!indexed) return;
        index.remove(ChildKey{node->parent, keyOf(node)});
        for (Node* c : node->children)
            if (!c->dead) forgetSubtree(c);
    }

    // Takes a deleted node out of its parent's children; they are compacted once half of them
    // are gone, or when they are next needed in order.
    static void bury(Node* node) {
        Node* parent = node->parent;
        node->dead = true;
        ++parent->deadChildren;
        if (parent->deadChildren * 2 > static_cast<qsizetype>(parent->children.size()))
            compact(parent);
    }
    static void compact(Node* parent) {
        if (parent->deadChildren == 0) return;
        parent->children.removeIf([](const Node* c) { return c->dead; });
        parent->deadChildren = 0;
    }
    static bool hasLiveChildren(const Node* node) {
        return static_cast<qsizetype>(node->children.size()) > node->deadChildren;
    }

    Mark markOf(qsizetype parsed) const { return {parsed, blocks.orderOf(parsed), {}}; }
    static Mark markOf(BlockIt block) { return {-1, 0, block}; }

    static void widenSpan(Node* node, const Mark& first, const Mark& last) {
        if (!node->hasSpan || first.order() < node->first.order()) node->first = first;
        if (!node->hasSpan || last.order() > node->last.order()) node->last = last;
        node->hasSpan = true;
    }

    static void refreshSpan(Node* node) {
        if (!node->stale) return;
        node->hasSpan = false;
        for (BlockIt b : node->blocks) widenSpan(node, markOf(b), markOf(b));
        for (Node* c : node->children) {
            if (c->dead) continue;
            refreshSpan(c);
            if (c->hasSpan) widenSpan(node, c->first, c->last);
        }
        node->stale = false;
    }

    // The first block of node's subtree, or end() when it has none.
    BlockIt firstBlockUnder(Node* node) {
        refreshSpan(node);
        if (!node->hasSpan) return blocks.list().end();
        const Mark& m = node->first;
        return m.parsed >= 0 ? blocks.startingWith(m.parsed) : m.block;
    }
    // The block after the last block of node's subtree (end() when that is the last block or
    // the subtree has none).
    BlockIt endOfBlocksUnder(Node* node) {
        refreshSpan(node);
        if (!node->hasSpan) return blocks.list().end();
        const Mark& m = node->last;
        return std::next(m.parsed >= 0 ? blocks.endingWith(m.parsed) : m.block);
    }

    // The key line of node up to its ']', as Wine writes it. The part its parent gives is kept
    // for the next sibling, as a list of sites makes thousands of them in a row.
    QByteArray keyLineStart(const Node* node) {
        const Node* parent = node->parent;
        if (parent != linePrefixOf) {
            QVarLengthArray<const Node*, 16> path;
            qsizetype size = 1;
            for (const Node* n = parent; n && n->parent; n = n->parent) {
                path.append(n);
                size += n->name.size() + 2;
            }
            linePrefix.clear();
            linePrefix.reserve(size);
            linePrefix += '[';
            for (qsizetype i = path.size() - 1; i >= 0; --i) {
                appendEscaped(linePrefix, path[i]->name, '[', ']');
                linePrefix += "\\\\";
            }
            linePrefixOf = parent;
        }
        QByteArray out;
        out.reserve(linePrefix.size() + node->name.size() + 32);  // with room for the time
        out += linePrefix;
        appendEscaped(out, node->name, '[', ']');
        out += ']';
        return out;
    }

    // Ends a key line's text (up to its ']') with the time in seconds since 1970.
    void appendKeyTime(QByteArray& text, quint64 fileTime) const {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits),
                                       (fileTime - kTicks1601To1970) / kTicksPerSecond)
                             .ptr;
        text += ' ';
        text.append(digits, end - digits);
        text += eol;
    }
    // The line that keeps the time a key changed, to the 100 nanoseconds, in buffer.
    QByteArrayView timeLine(quint64 fileTime, char (&buffer)[40]) const {
        // "#time=" and the high half in hex, then the low half in eight hex digits.
        std::memcpy(buffer, "#time=", 6);
        char* end = std::to_chars(buffer + 6, std::end(buffer), quint32(fileTime >> 32), 16).ptr;
        char low[8];
        const char* lowEnd =
            std::to_chars(std::begin(low), std::end(low), quint32(fileTime), 16).ptr;
        const qsizetype digits = lowEnd - low;
        end = std::fill_n(end, 8 - digits, '0');
        end = std::copy(static_cast<const char*>(low), lowEnd, end);
        if (eol.size() == 2) *end++ = '\r';  // the hive's lines end in CR LF
        *end++ = '\n';
        return {buffer, end - buffer};
    }
    Span ownTimeLine(quint64 fileTime) {
        char buffer[40];
        return own(timeLine(fileTime, buffer));
    }

    // A new key block for node, stamped with the current time, inserted before `before`.
    BlockIt insertBlock(Node* node, BlockIt before) {
        const quint64 now = fileTimeNow();
        Block block;
        if (!blankLine.isOwn()) blankLine = own(eol);
        block.leading = blankLine;
        QByteArray line = keyLineStart(node);
        appendKeyTime(line, now);
        block.keyLine = own(line);
        block.split = true;
        block.items.push_back({Item::Time, ownTimeLine(now)});
        const BlockIt at = blocks.insert(before, std::move(block));
        node->blocks.push_back(at);
        for (Node* n = node; n; n = n->parent)
            if (!n->stale) widenSpan(n, markOf(at), markOf(at));
        modified = true;
        return at;
    }

    // Stamps a changed key with the current time, as Wine does on every change. The stamp is
    // written into the key's lines when the text is next handed out: a key that changes many
    // times, as a parent gaining thousands of subkeys, is written once.
    void touch(Block& block) {
        splitItems(block);
        if (!block.stamp) ++pendingStamps;
        block.stamp = fileTimeNow();
        const bool timed = std::any_of(block.items.begin(), block.items.end(),
                                       [](const Item& i) { return i.kind == Item::Time; });
        if (!timed) block.items.insert(block.items.begin(), {Item::Time, own({})});
        modified = true;
        edited = true;
    }
    // Writes a block's pending stamp into its key line and its time line.
    void writeStamp(Block& block) {
        const QByteArrayView line = view(block.keyLine);
        const qsizetype close = parseEscaped(line, line.indexOf('[') + 1, ']', nullptr);
        QByteArray text = line.first(close).toByteArray();
        appendKeyTime(text, block.stamp);
        if (block.keyLine.isOwn())
            written.replace(block.keyLine.offset, text);
        else
            block.keyLine = own(text);
        char buffer[40];
        for (Item& item : block.items) {
            if (item.kind != Item::Time) continue;
            if (item.text.isOwn())
                written.replace(item.text.offset, timeLine(block.stamp, buffer));
            else
                item.text = own(timeLine(block.stamp, buffer));
            break;
        }
        block.stamp = 0;
    }
    // The text as it is to be handed out: with every pending stamp written. The text's content
    // does not change: hence const.
    void writeStamps() const {
        if (pendingStamps == 0) return;
        Impl* self = const_cast<Impl*>(this);
        for (Block& block : self->blocks.list())
            if (block.stamp) self->writeStamp(block);
        self->pendingStamps = 0;
    }

    // Calls f with each item of a block in file order.
    template <typename F>
    void forEachItem(const Block& block, F f) const {
        if (block.split) {
            for (const Item& item : block.items) f(item);
            return;
        }
        const qsizetype base = block.body.offset;
        const QByteArrayView text = view(block.body);
        Lines lines{text};
        QByteArrayView line;
        qsizetype pending = -1;
        for (;;) {
            const qsizetype start = lines.pos;
            if (!lines.next(&line)) break;
            const QByteArrayView t = line.sliced(skipSpaces(line, 0));
            if (t.isEmpty() || t[0] == ';') {
                if (pending < 0) pending = start;
                continue;
            }
            if (pending >= 0) f(Item{Item::Other, slice(base + pending, base + start)});
            pending = -1;
            if (t[0] == '#') {
                const auto kind = t.startsWith("#time=") ? Item::Time : Item::Option;
                f(Item{kind, slice(base + start, base + lines.pos)});
            } else {
                HiveValue ignored;
                parseValue(t, lines, &ignored, false);
                f(Item{Item::Value, slice(base + start, base + lines.pos)});
            }
        }
        if (pending >= 0) f(Item{Item::Other, slice(base + pending, base + text.size())});
    }

    void splitItems(Block& block) const {
        if (block.split) return;
        std::vector<Item> items;
        forEachItem(block, [&](const Item& item) { items.push_back(item); });
        block.items.assign(items.begin(), items.end());
        block.split = true;
    }

    HiveValue valueOf(const Item& item) const {
        Lines lines{view(item.text)};
        QByteArrayView first;
        lines.next(&first);
        HiveValue value;
        parseValue(first, lines, &value);
        return value;
    }

    QByteArray valueText(const HiveValue& value) const {
        QByteArray text = formatValue(value);
        if (eol != "\n") text.replace("\n", eol);
        text += eol;
        return text;
    }
};

WineHive::WineHive() : d(std::make_unique<Impl>()) {
    d->header = d->own(kSignature.toByteArray() + '\n');
}
WineHive::~WineHive() = default;
WineHive::WineHive(WineHive&&) noexcept = default;
WineHive& WineHive::operator=(WineHive&&) noexcept = default;

WineHive WineHive::empty(const QString& relativeTo, const QString& arch) {
    WineHive hive;
    QByteArray header =
        kSignature.toByteArray() + "\n;; All keys relative to " + relativeTo.toUtf8() + '\n';
    if (!arch.isEmpty()) header += "\n#arch=" + arch.toUtf8() + '\n';
    hive.d->header = hive.d->own(header);
    return hive;
}

std::optional<WineHive> WineHive::parse(const QByteArray& text, const QString& fileName,
                                        QString* error) {
    WineHive hive;
    Impl& d = *hive.d;
    d.source = text;
    d.edited = false;
    Lines lines{d.source};
    const auto fail = [&](const char* what) -> std::optional<WineHive> {
        if (error)
            *error = QStringLiteral("%1, line %2: %3")
                         .arg(fileName)
                         .arg(std::max(lines.number, 1))
                         .arg(QLatin1String(what));
        return std::nullopt;
    };

    QByteArrayView line;
    if (!lines.next(&line) || line != kSignature)
        return fail("not a Wine registry file (the first line is not \"WINE REGISTRY Version 2\")");
    if (lines.pos >= 2 && text[lines.pos - 2] == '\r') d.eol = "\r\n";
    if (text.size() > HiveBlocks::kMaxFileSize)
        return fail("the file is 4 GB or larger, far more than any registry holds");
    // Wine ends every line; a last line without its end is what is left of a file cut short.
    if (!text.endsWith('\n')) {
        lines.number = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        return fail("the file is cut short (its last line has no line end)");
    }

    bool inKey = false;      // a key line was read
    qsizetype pending = -1;  // start of blank and comment lines not yet placed
    // The path of the key line before, to tell whether the keys are in Wine's order.
    QByteArrayView previousKey;
    bool previousIsPlain = false;
    // Two paths, of which one is not simply plain, compared name by name.
    const auto decodedBefore = [](QByteArrayView a, QByteArrayView b) {
        QString x;
        QString y;
        parseEscaped(a, 1, ']', &x);
        parseEscaped(b, 1, ']', &y);
        return pathBefore(QStringView(x).split(u'\\', Qt::SkipEmptyParts),
                          QStringView(y).split(u'\\', Qt::SkipEmptyParts));
    };
    for (;;) {
        const qsizetype start = lines.pos;
        if (!lines.next(&line)) break;
        const QByteArrayView t = line.sliced(skipSpaces(line, 0));
        if (t.isEmpty() || t[0] == ';') {
            if (pending < 0) pending = start;
            continue;
        }
        if (t[0] == '[') {
            qsizetype close = -1;
            qsizetype depth = 0;
            const bool plain = scanPlainKey(t, &close, &depth);
            if (!plain) {
                QString path;
                close = parseEscaped(t, 1, ']', &path);
                if (close < 0) return fail("malformed key");
                depth = QStringView(path).split(u'\\', Qt::SkipEmptyParts).size();
            }
            if (depth > kMaxKeyDepth) return fail(kTooDeep);
            qsizetype p = skipSpaces(t, close);
            while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
            if (skipSpaces(t, p) != t.size()) return fail("malformed key");
            if (inKey && d.sortedFile) {
                d.sortedFile = plain && previousIsPlain
                                   ? plainKeyBefore(previousKey, t.first(close))
                                   : decodedBefore(previousKey, t);
            }
            previousKey = t.first(close);
            previousIsPlain = plain;
            const qsizetype leadingStart = pending < 0 ? start : pending;
            if (!inKey) d.header = d.slice(0, leadingStart);
            d.blocks.addParsed(leadingStart, start, lines.pos);
            inKey = true;
            pending = -1;
            continue;
        }
        if (!inKey) {
            if (t[0] != '#')
                return fail(t[0] == '"' || t[0] == '@' ? "value without key" : "unrecognized line");
            if (t.startsWith("#arch=") && t != "#arch=win32" && t != "#arch=win64")
                return fail("unknown architecture");
            pending = -1;
            continue;
        }
        pending = -1;
        if (t[0] == '"' || t[0] == '@') {
            HiveValue value;
            if (const char* what = parseValue(t, lines, &value, false)) return fail(what);
        } else if (t[0] != '#') {
            return fail("unrecognized line");
        }
    }
    d.blocks.finishParsing(text.size());
    if (!inKey) {
        d.header = d.slice(0, text.size());
    } else {
        // Every key is the root's until the root is first looked into.
        const qsizetype last = d.blocks.parsedCount() - 1;
        d.root.pending.push_back({0, last});
        Impl::widenSpan(&d.root, d.markOf(0), d.markOf(last));
    }
    return hive;
}

QList<QByteArrayView> WineHive::pieces() const {
    QList<QByteArrayView> out;
    if (!d->edited) {
        out.append(d->source);
        return out;
    }
    d->writeStamps();
    // Neighbouring slices of the parsed file are handed out as one.
    const char* start = nullptr;
    qsizetype length = 0;
    const auto add = [&](const Impl::Span& span) {
        const QByteArrayView piece = d->view(span);
        if (piece.isEmpty()) return;
        if (!span.isOwn() && start && start + length == piece.data()) {
            length += piece.size();
            return;
        }
        if (start) out.append(QByteArrayView(start, length));
        start = piece.data();
        length = piece.size();
    };
    add(d->header);
    for (const Impl::Block& block : d->blocks.list()) {
        if (block.run) {
            add(d->blocks.runText(block));
            continue;
        }
        add(block.leading);
        add(block.keyLine);
        if (!block.split) add(block.body);
        for (const Impl::Item& item : block.items) add(item.text);
    }
    if (start) out.append(QByteArrayView(start, length));
    return out;
}

QByteArray WineHive::serialize() const {
    // Text parsed in place (QByteArray::fromRawData) is copied: the copy may outlive it.
    if (!d->edited)
        return d->source.data_ptr().isMutable()
                   ? d->source
                   : QByteArray(d->source.constData(), d->source.size());
    const QList<QByteArrayView> parts = pieces();
    qsizetype size = 0;
    for (const QByteArrayView& piece : parts) size += piece.size();
    QByteArray out;
    out.reserve(size);
    for (const QByteArrayView& piece : parts) out += piece;
    return out;
}

bool WineHive::isModified() const {
    return d->modified;
}
void WineHive::setUnmodified() {
    d->modified = false;
}

bool WineHive::hasKey(const QString& path) const {
    return d->find(path) != nullptr;
}

bool WineHive::createKey(const QString& path) {
    QVarLengthArray<QStringView, 16> parts;
    for (const QStringView part : QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts))
        parts.append(part);
    if (parts.size() > kMaxKeyDepth) return false;
    Impl::Node* node = &d->root;
    qsizetype level = 0;
    for (; level < parts.size(); ++level) {
        Impl::Node* child = d->child(node, parts[level]);
        if (!child) break;
        node = child;
    }
    if (level == parts.size()) return true;

    // Wine writes keys depth first with siblings sorted: the new subtree goes before the first
    // sibling that sorts after it, else after the parent's whole subtree.
    Impl::Node* parent = node;
    Impl::compact(parent);
    const qsizetype childIndex = Impl::childPlace(parent, parts[level]);
    Impl::BlockIt before = d->blocks.list().end();
    bool placed = false;
    if (childIndex < static_cast<qsizetype>(parent->children.size())) {
        Impl::Node* next = parent->children[childIndex];
        before = d->firstBlockUnder(next);
        placed = next->hasSpan;
    }
    if (!placed) before = d->endOfBlocksUnder(parent);

    if (!parent->blocks.empty()) d->touch(*parent->blocks.front());
    for (; level < parts.size(); ++level) {
        node = d->addChild(node, parts[level].toString(), node == parent ? childIndex : 0);
        d->insertBlock(node, before);
    }
    // A new key is mostly given its values next.
    d->lastPath = path;
    d->lastFound = node;
    return true;
}

bool WineHive::deleteKey(const QString& path) {
    Impl::Node* node = d->find(path);
    if (!node || node == &d->root) return false;
    d->lastFound = nullptr;
    Impl::Node* parent = node->parent;
    // The blocks of the key and all below it: those of keys looked into, and the pending runs of
    // the others.
    // The first block left after the first removed one: where a new block of the parent goes.
    const Impl::BlockIt first = d->firstBlockUnder(node);
    std::vector<Impl::BlockIt> doomed;
    std::vector<const Impl::Node*> keys{node};
    while (!keys.empty()) {
        const Impl::Node* key = keys.back();
        keys.pop_back();
        doomed.insert(doomed.end(), key->blocks.begin(), key->blocks.end());
        for (const Impl::Range& range : key->pending)
            d->blocks.collect(range.first, range.last, &doomed);
        for (const Impl::Node* c : key->children)
            if (!c->dead) keys.push_back(c);
    }
    for (const Impl::BlockIt b : doomed) b->doomed = true;
    Impl::BlockIt place = d->blocks.list().begin();
    if (first != d->blocks.list().end()) {
        place = first;
        while (place != d->blocks.list().end() && place->doomed) ++place;
    }
    for (const Impl::BlockIt b : doomed) d->blocks.erase(b);
    for (Impl::Node* n = parent; n; n = n->parent) n->stale = true;
    d->forgetSubtree(node);
    Impl::bury(node);
    d->modified = true;
    d->edited = true;
    // The parent stays, as on Windows, even when the removed subtree was all that wrote it out.
    if (parent != &d->root && parent->blocks.empty() && !Impl::hasLiveChildren(parent))
        d->insertBlock(parent, place);
    else if (!parent->blocks.empty())
        d->touch(*parent->blocks.front());
    return true;
}

QStringList WineHive::subkeys(const QString& path) const {
    QStringList out;
    if (const Impl::Node* node = d->find(path))
        for (const Impl::Node* child : node->children)
            if (!child->dead) out.append(child->name);
    return out;
}

QList<HiveValue> WineHive::values(const QString& path) const {
    QList<HiveValue> out;
    const Impl::Node* node = d->find(path);
    if (!node) return out;
    QHash<QString, qsizetype> seen;
    for (Impl::BlockIt block : node->blocks) {
        d->forEachItem(*block, [&](const Impl::Item& item) {
            if (item.kind != Impl::Item::Value) return;
            HiveValue value = d->valueOf(item);
            const QString key = lowered(value.name);
            const auto it = seen.constFind(key);
            if (it != seen.constEnd()) {
                out[*it].type = value.type;
                out[*it].data = value.data;
            } else {
                seen.insert(key, out.size());
                out.append(std::move(value));
            }
        });
    }
    return out;
}

std::optional<HiveValue> WineHive::value(const QString& path, const QString& name) const {
    const Impl::Node* node = d->find(path);
    if (!node) return std::nullopt;
    // The last one counts when a key repeats a value.
    for (auto b = node->blocks.rbegin(); b != node->blocks.rend(); ++b) {
        std::optional<Impl::Item> found;
        d->forEachItem(**b, [&](const Impl::Item& item) {
            if (d->isValueNamed(item, name)) found = item;
        });
        if (found) return d->valueOf(*found);
    }
    return std::nullopt;
}

bool WineHive::setValue(const QString& path, const HiveValue& value) {
    Impl::Node* node = d->find(path);
    if (!node) return false;
    for (Impl::BlockIt block : node->blocks) d->splitItems(*block);
    for (auto b = node->blocks.rbegin(); b != node->blocks.rend(); ++b) {
        auto& items = (*b)->items;
        for (auto i = items.rbegin(); i != items.rend(); ++i) {
            if (!d->isValueNamed(*i, value.name)) continue;
            const HiveValue old = d->valueOf(*i);
            if (old.type == value.type && old.data == value.data) return true;
            // The stored name keeps its letter case, as in Windows.
            i->text = d->own(d->valueText({d->nameOf(*i), value.type, value.data}));
            d->touch(**b);
            return true;
        }
    }
    Impl::BlockIt block = node->blocks.empty() ? d->blocks.list().end() : node->blocks.front();
    if (node->blocks.empty()) {
        Impl::BlockIt place = d->firstBlockUnder(node);
        if (place == d->blocks.list().end()) place = d->blocks.list().begin();
        block = d->insertBlock(node, place);
    }
    auto& items = block->items;
    auto at = std::find_if(items.begin(), items.end(), [&](const Impl::Item& i) {
        return i.kind == Impl::Item::Value && sortsBefore(value.name, d->nameOf(i));
    });
    if (at == items.end()) {
        at = items.begin();
        for (auto i = items.begin(); i != items.end(); ++i)
            if (i->kind != Impl::Item::Other) at = i + 1;
    }
    items.insert(at, {Impl::Item::Value, d->own(d->valueText(value))});
    d->touch(*block);
    return true;
}

bool WineHive::deleteValue(const QString& path, const QString& name) {
    Impl::Node* node = d->find(path);
    if (!node) return false;
    bool removed = false;
    for (Impl::BlockIt block : node->blocks) {
        d->splitItems(*block);
        const auto count = std::erase_if(
            block->items, [&](const Impl::Item& i) { return d->isValueNamed(i, name); });
        if (count) {
            d->touch(*block);
            removed = true;
        }
    }
    return removed;
}

bool WineHive::deleteValues(const QString& path, const QStringList& names) {
    Impl::Node* node = d->find(path);
    if (!node) return false;
    QSet<QString> wanted;
    for (const QString& name : names) wanted.insert(name.toCaseFolded());
    bool removed = false;
    for (Impl::BlockIt block : node->blocks) {
        d->splitItems(*block);
        const auto count = std::erase_if(block->items, [&](const Impl::Item& i) {
            return i.kind == Impl::Item::Value && wanted.contains(d->nameOf(i).toCaseFolded());
        });
        if (count) {
            d->touch(*block);
            removed = true;
        }
    }
    return removed;
}

QByteArray WineHive::formatValue(const HiveValue& value) {
    QByteArray out;
    out.reserve(32 + value.name.size() + value.data.size() * 3);
    if (value.name.isEmpty()) {
        out += "@=";
    } else {
        out += '"';
        appendEscaped(out, value.name, '"', '"');
        out += "\"=";
    }
    const QByteArray& data = value.data;
    const qsizetype size = data.size();
    if (value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz) {
        // Only properly terminated text is written as a string.
        if (size >= 2 && size % 2 == 0 && data[size - 1] == 0 && data[size - 2] == 0) {
            if (value.type != kRegSz) out += "str(" + QByteArray::number(value.type, 16) + "):";
            out += '"';
            appendEscaped(out, fromUtf16Bytes(data, size / 2 - 1), '"', '"');
            out += '"';
            return out;
        }
    } else if (value.type == kRegDword && size == 4) {
        quint32 dw = 0;
        for (int i = 3; i >= 0; --i) dw = (dw << 8) | static_cast<unsigned char>(data[i]);
        out += "dword:" + QByteArray::number(dw, 16).rightJustified(8, '0');
        return out;
    }
    out += value.type == kRegBinary ? QByteArray("hex:")
                                    : "hex(" + QByteArray::number(value.type, 16) + "):";
    // Wine wraps hex lines once they pass 76 columns.
    qsizetype count = out.size();
    static constexpr char kDigits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
        count += 2;
        if (i < size - 1) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    return out;
}
