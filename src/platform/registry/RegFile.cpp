/*
 * Reads and writes .reg files. read() decodes the bytes with decodeFile(), then LineParser walks
 * the lines through LineCursor and hands each key creation, key deletion, value set and value
 * deletion to a step callback, which may stop the reading. parse() collects these operations, and
 * apply() plays them onto the two hives. exportTree() writes a key and its whole subtree either as
 * version 5 through RegWriter or as REGEDIT4 text in Windows-1252, refusing what REGEDIT4 could
 * not give back unchanged.
 */
#include "platform/registry/RegFile.h"

#include "platform/registry/RegData.h"
#include "platform/registry/RegWriter.h"
#include "platform/text/Cp1252.h"
#include "platform/text/TextExcerpt.h"

#include <QStringDecoder>
#include <QStringList>

#include <type_traits>

namespace {

const QString kHeader4 = QStringLiteral("REGEDIT4");
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
// valueLine4 breaks a hex line once its text reaches this column; continuation lines restart at
// column 2 for their two-blank indent.
constexpr int kHexWrapColumn = 77;

// A .reg file's text: UTF-16 viewed in place, or 8-bit text decoded a line at a time, so that a
// file is never held twice.
struct Text {
    QStringView utf16;          // a UTF-16 file after its byte-order mark
    QByteArrayView bytes;       // else the 8-bit text, after any byte-order mark
    bool utf8 = false;          // bytes are UTF-8, not Windows-1252
    bool unicode = false;       // version 5: hex(1), hex(2) and hex(7) bytes are already UTF-16LE
    bool cutCharacter = false;  // UTF-16 of an odd number of bytes: the file was cut short
};

// Walks the lines of a text, each without its line end (CR LF, LF or a lone CR), numbered
// from 1. A line is valid until the next one is asked for.
class LineCursor {
public:
    // Keeps a reference, so the Text must outlive the cursor.
    explicit LineCursor(const Text& text) : m_text(text) {}

    bool next(QStringView* line) {
        // The UTF-16 view is walked when set, and also when neither view is set, where both give
        // no lines.
        const bool wide = !m_text.utf16.isNull() || m_text.bytes.isNull();
        return wide ? next(m_text.utf16, line) : next(m_text.bytes, line);
    }
    qsizetype number() const { return m_number; }  // of the line last given

private:
    template <typename View>
    bool next(View text, QStringView* line) {
        const qsizetype size = text.size();
        // An empty text gives no line, and a text ending in a line end gives no empty line after
        // it: "a\n" is one line.
        if (m_pos >= size) return false;
        const auto* const p = text.data();
        qsizetype end = m_pos;
        while (end < size && p[end] != '\n' && p[end] != '\r') ++end;
        if constexpr (std::is_same_v<View, QStringView>)
            *line = text.sliced(m_pos, end - m_pos);
        else
            *line = decoded(text.sliced(m_pos, end - m_pos));
        // CR LF counts as one line end, so "a\r\nb" gives two lines, while "a\r\rb" gives a, an
        // empty line, then b.
        const bool cr = end < size && p[end] == '\r';
        m_pos = end < size ? end + 1 : end;
        if (cr && m_pos < size && p[m_pos] == '\n') ++m_pos;
        ++m_number;
        return true;
    }

    // Every line is decoded into the one reused m_buffer, which is why a line is valid only until
    // the next. UTF-8 never gives more UTF-16 units than it has bytes, so line.size() units are
    // room enough.
    QStringView decoded(QByteArrayView line) {
        if (m_buffer.size() < line.size()) m_buffer.resize(line.size());
        QChar* const out = m_buffer.data();
        if (m_text.utf8) return {out, m_utf8.appendToBuffer(out, line) - out};
        for (qsizetype i = 0; i < line.size(); ++i)
            out[i] = Cp1252::charOf(static_cast<unsigned char>(line[i]));
        return {out, line.size()};
    }

    const Text& m_text;
    // Stateless: each line is decoded by itself, with nothing carried over from the line before.
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QString m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_number = 0;
};

// The file's text, by its byte-order mark or, without one, by its header.
std::optional<Text> decodeFile(const QByteArray& bytes) {
    Text out;
    // UTF-16LE byte-order mark: the text is viewed in place after it, and an odd last byte is left
    // out of the view and flagged.
    if (bytes.startsWith("\xFF\xFE")) {
        out.cutCharacter = bytes.size() % 2 != 0;
        out.utf16 = QStringView(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                (bytes.size() - 2) / 2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.bytes = QByteArrayView(bytes).sliced(3);
        out.utf8 = true;
    } else {
        out.bytes = bytes;
        // Without a mark, text is UTF-8 only when it is valid UTF-8 and does not start with the
        // REGEDIT4 header. A REGEDIT4 file is read as Windows-1252 even when its bytes would also
        // pass as UTF-8.
        out.utf8 = !bytes.startsWith(kHeader4.toLatin1()) && QUtf8StringView(bytes).isValidUtf8();
    }
    QStringView first;
    // The header is the first line with blanks trimmed; only the version 5 header sets unicode,
    // which decides how hex text values are read.
    LineCursor(out).next(&first);
    const QStringView header = first.trimmed();
    if (header == kHeader4) return out;
    if (header != kHeader5) return std::nullopt;
    out.unicode = true;
    return out;
}

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    // Meant only for a character isHexDigit accepted: OR-ing 0x20 folds 'A'..'F' onto 'a'..'f', so
    // 'C' gives 12.
    return u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
}

QStringView rightTrimmed(QStringView s) {
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
    return s;
}

// Reads the lines of a .reg file after its header, in one pass.
class LineParser {
public:
    LineParser(const Text& text, const RegFile::Step& step)
        : m_lines(text), m_unicode(text.unicode), m_step(step) {}

    // false with m_error set; m_errorLine then names the line at fault.
    bool run() {
        QStringView header;
        // Skips the header line, which decodeFile already checked.
        m_lines.next(&header);
        while (m_lines.next(&m_line)) {
            m_pos = 0;
            skipBlanks();
            // '#' starts a comment only at the start of a line; after data, expectEnd accepts only
            // ';'.
            if (atEnd() || peek() == QLatin1Char(';') || peek() == QLatin1Char('#')) continue;
            const bool ok = peek() == QLatin1Char('[') ? keyLine() : valueLine();
            if (!ok) return false;
        }
        return true;
    }

    QString error() const { return m_error; }
    // Whether the step taker stopped the reading, rather than a bad line.
    bool stopped() const { return m_stopped; }
    qsizetype lineNumber() const { return m_errorLine; }

private:
    enum class Current { None, Deleted, Key };

    bool atEnd() const { return m_pos >= m_line.size(); }
    QChar peek() const { return m_line[m_pos]; }
    void skipBlanks() {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t'))) ++m_pos;
    }
    bool take(const RegOperation& op) {
        // A step that returns false stops the read; stopped() reports this, and read() then leaves
        // *error untouched.
        m_stopped = !m_step(op);
        return !m_stopped;
    }
    bool fail(const QString& what) {
        m_error = what;
        m_errorLine = m_lines.number();
        return false;
    }
    // Only blanks or a comment may follow the data.
    bool expectEnd() {
        skipBlanks();
        if (atEnd() || peek() == QLatin1Char(';')) return true;
        return fail(QStringLiteral("unexpected text \"%1\" after the value")
                        .arg(TextExcerpt(m_line.sliced(m_pos))));
    }

    bool keyLine() {
        // The last ']' closes the name, so a name may itself hold ']': "[a]b]" names a]b. Only
        // blanks may follow it.
        const qsizetype close = m_line.lastIndexOf(QLatin1Char(']'));
        if (close < 0) return fail(QStringLiteral("the key name has no closing \"]\""));
        const QStringView after = m_line.sliced(close + 1).trimmed();
        if (!after.isEmpty())
            return fail(QStringLiteral("unexpected text \"%1\" after the key name")
                            .arg(TextExcerpt(after)));
        // The name starts after the '[' at m_pos; a '-' right after it marks a deletion.
        QStringView name = m_line.sliced(m_pos + 1, close - m_pos - 1);
        const bool remove = name.startsWith(QLatin1Char('-'));
        if (remove) name = name.sliced(1);
        // Blanks at the end belong to the name, as regedit reads it: a key exported with a
        // trailing tab must import as that key again.
        while (!name.isEmpty() && name.front().isSpace()) name = name.sliced(1);
        QString error;
        const std::optional<RegKeyPath> key = RegKeyPath::parse(name.toString(), &error);
        if (!key) return fail(error);
        if (remove) {
            if (key->isRoot) return fail(QStringLiteral("a root key cannot be deleted"));
            if (!take({RegOperation::DeleteKey, *key, {}})) return false;
            // Values that follow are parsed but dropped until the next key line.
            m_current = Current::Deleted;
            return true;
        }
        if (!take({RegOperation::CreateKey, *key, {}})) return false;
        m_key = *key;
        m_current = Current::Key;
        return true;
    }

    bool quoted(QString* out) {
        ++m_pos;
        out->clear();
        while (!atEnd()) {
            const QChar c = peek();
            ++m_pos;
            if (c == QLatin1Char('"')) return true;
            if (c == QLatin1Char('\\') && !atEnd() &&
                (peek() == QLatin1Char('\\') || peek() == QLatin1Char('"'))) {
                out->append(peek());
                ++m_pos;
                continue;
            }
            out->append(c);
        }
        // A quote still open at the end of the line fails: quoted text never runs on to the next
        // line.
        return fail(QStringLiteral("the text has no closing quote"));
    }

    bool valueLine() {
        HiveValue value;
        if (peek() == QLatin1Char('@')) {
            ++m_pos;
        } else if (peek() == QLatin1Char('"')) {
            if (!quoted(&value.name)) return false;
            if (value.name.size() > WineHive::kMaxValueNameLength)
                return fail(QStringLiteral("the value name \"%1\" is %2 characters long, longer "
                                           "than the %3 Wine keeps")
                                .arg(TextExcerpt(value.name))
                                .arg(value.name.size())
                                .arg(WineHive::kMaxValueNameLength));
            // A NUL can reach the name only as a raw character of the line; the message shows it
            // as \0.
            if (value.name.contains(QChar(0)))
                return fail(QStringLiteral("the value name \"%1\" holds a NUL character")
                                .arg(TextExcerpt(
                                    QString(value.name).replace(QChar(0), QLatin1String("\\0")))));
        } else {
            return fail(
                QStringLiteral("unexpected text \"%1\"").arg(TextExcerpt(m_line.trimmed())));
        }
        skipBlanks();
        if (atEnd() || peek() != QLatin1Char('='))
            return fail(QStringLiteral("\"=\" expected after the value name"));
        ++m_pos;
        skipBlanks();
        // These checks come after the name and "=", so a line malformed before them is reported as
        // malformed, even before the first key.
        if (m_current == Current::None) return fail(QStringLiteral("a value before the first key"));
        if (m_current == Current::Key && m_key.isRoot)
            return fail(QStringLiteral("a root key cannot hold values"));
        bool remove = false;
        // Data is parsed even under a deleted key, so a bad value there still fails the whole
        // read.
        if (!data(&value, &remove)) return false;
        if (m_current == Current::Deleted) return true;  // regedit ignores values of a deleted key
        if (!take({remove ? RegOperation::DeleteValue : RegOperation::SetValue, m_key, value}))
            return false;
        return true;
    }

    // The data after '='; *remove for "-", which deletes the value.
    bool data(HiveValue* value, bool* remove) {
        const QStringView rest = m_line.sliced(m_pos);
        if (rest.startsWith(QLatin1Char('-'))) {
            ++m_pos;
            *remove = true;
            // "name"=- deletes the value; only blanks or a comment may follow the "-".
            return expectEnd();
        }
        if (rest.startsWith(QLatin1Char('"'))) {
            QString text;
            if (!quoted(&text)) return false;
            value->type = RegType::Sz;
            value->data = RegData::fromText(text);
            return expectEnd();
        }
        if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            m_pos += 6;
            const qsizetype start = m_pos;
            while (!atEnd() && isHexDigit(peek())) ++m_pos;
            const qsizetype digits = m_pos - start;
            const QStringView number = m_line.sliced(start, digits);
            // regedit writes all eight digits: fewer is a file cut short, not a smaller number.
            if (digits != 8 || !expectEnd())
                return fail(QStringLiteral("bad dword value \"%1\" (8 hex digits expected)")
                                .arg(TextExcerpt(m_line.sliced(start).trimmed())));
            value->type = RegType::Dword;
            // Eight hex digits always fit a quint32, so toUInt cannot overflow: dword:0000002a
            // stores 2a 00 00 00.
            value->data = RegData::fromDword(number.toUInt(nullptr, 16));
            return true;
        }
        if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            m_pos += 3;
            value->type = RegType::Binary;
            // hex(n): gives the type in hex, up to eight digits, so hex(2): is REG_EXPAND_SZ and
            // hex(7): REG_MULTI_SZ; plain hex: keeps REG_BINARY.
            if (!atEnd() && peek() == QLatin1Char('(')) {
                const qsizetype close = m_line.indexOf(QLatin1Char(')'), m_pos);
                bool ok = false;
                const QStringView number =
                    close < 0 ? QStringView() : m_line.sliced(m_pos + 1, close - m_pos - 1);
                value->type = number.toUInt(&ok, 16);
                if (!ok || number.size() > 8)
                    return fail(QStringLiteral("bad value type \"%1\"").arg(TextExcerpt(rest)));
                m_pos = close + 1;
            }
            if (atEnd() || peek() != QLatin1Char(':'))
                return fail(QStringLiteral("\":\" expected after \"%1\"")
                                .arg(TextExcerpt(m_line.first(m_pos))));
            ++m_pos;
            return hexList(value);
        }
        return fail(QStringLiteral("unknown kind of value \"%1\"").arg(TextExcerpt(rest)));
    }

    // Comma-separated bytes, continued on the next line after a trailing backslash. Each line is
    // read once, and the bytes are taken as they come: a value megabytes long costs its size.
    bool hexList(HiveValue* value) {
        QByteArray bytes;
        QString item;  // the text of the byte being read, across a continuation
        // Parses the item gathered since the last comma. last is true for the item after the final
        // comma, which may be empty, as "01,02," and a bare "hex:" allow.
        const auto takeItem = [&](bool last) {
            const QStringView t = QStringView(item).trimmed();
            if (last && t.isEmpty()) return true;  // nothing, or nothing after the last comma
            // A lone digit is a byte cut in half ("03,0" where the file ended): never read as 00.
            if (t.size() == 1 && isHexDigit(t[0]))
                return fail(QStringLiteral("bad hex byte \"%1\" (two hex digits expected)").arg(t));
            const bool ok = t.size() == 2 && isHexDigit(t[0]) && isHexDigit(t[1]);
            if (!ok) return fail(QStringLiteral("bad hex byte \"%1\"").arg(TextExcerpt(t)));
            bytes.append(static_cast<char>(t.toUInt(nullptr, 16)));
            item.clear();
            return true;
        };
        // The first piece is the rest of the line after the ':'.
        QStringView piece = m_line.sliced(m_pos).trimmed();
        for (;;) {
            const qsizetype comment = piece.indexOf(QLatin1Char(';'));
            // A ';' ends the data on every line, its comment included; hex digits and commas never
            // hold one.
            if (comment >= 0) piece.truncate(comment);
            piece = rightTrimmed(piece);
            // A trailing backslash, once blanks and any comment are cut, continues the data on the
            // next line.
            const bool continued = piece.endsWith(QLatin1Char('\\'));
            if (continued) piece.chop(1);
            const QChar* const p = piece.data();
            const qsizetype n = piece.size();
            // When no item is half read, "ab," is taken in one step. Anything else, such as a
            // blank before a byte or a byte split over a continuation ("0\" then "1,"), collects
            // in item for takeItem, which trims it.
            for (qsizetype i = 0; i < n; ++i) {
                // Most bytes are two digits and a comma.
                if (item.isEmpty() && i + 2 < n && p[i + 2] == QLatin1Char(',') &&
                    isHexDigit(p[i]) && isHexDigit(p[i + 1])) {
                    bytes.append(static_cast<char>(hexValue(p[i]) * 16 + hexValue(p[i + 1])));
                    i += 2;
                } else if (p[i] != QLatin1Char(',')) {
                    item.append(p[i]);
                } else if (!takeItem(false)) {
                    return false;
                }
            }
            if (!continued) break;
            if (!m_lines.next(&m_line))
                return fail(QStringLiteral("the hex data continues past the end of the file"));
            // The whole next line is the continuation; its leading blanks join the item and are
            // trimmed away in takeItem.
            piece = m_line;
        }
        // Takes the item after the last comma, or the only item; a lone digit left here is the
        // cut-off byte the check in takeItem refuses.
        if (!takeItem(true)) return false;
        const bool text = value->type == RegType::Sz || value->type == RegType::ExpandSz ||
                          value->type == RegType::MultiSz;
        // A REGEDIT4 file holds these as single-byte text; the hive holds Unicode.
        value->data = text && !m_unicode ? widen(bytes) : bytes;
        return true;
    }

    // Each byte becomes the UTF-16LE unit of the character Cp1252::charOf gives it, low byte
    // first, so the data doubles in size.
    static QByteArray widen(const QByteArray& bytes) {
        QByteArray out;
        out.reserve(bytes.size() * 2);
        for (char b : bytes) {
            const char16_t u = Cp1252::charOf(static_cast<unsigned char>(b)).unicode();
            out.append(static_cast<char>(u & 0xFF));
            out.append(static_cast<char>(u >> 8));
        }
        return out;
    }

    LineCursor m_lines;
    bool m_unicode;
    // A reference to the caller's step, which must outlive the parser.
    const RegFile::Step& m_step;
    bool m_stopped = false;
    qsizetype m_errorLine = 0;
    QStringView m_line;
    qsizetype m_pos = 0;
    QString m_error;
    Current m_current = Current::None;
    // The key that values go to; it is used only while m_current is Key.
    RegKeyPath m_key;
};

QString escaped(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

bool isText(const HiveValue& value) {
    return value.type == RegType::Sz || value.type == RegType::ExpandSz ||
           value.type == RegType::MultiSz;
}

QString unitsOf(const QByteArray& utf16) {
    QString units;
    units.reserve(utf16.size() / 2);
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
        units.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                                 static_cast<unsigned char>(utf16[i + 1]) << 8)));
    return units;
}

// The first character of text that Windows-1252 lacks (both halves of a surrogate pair), or an
// empty string when it has them all.
QString unfitCharacter(QStringView text) {
    // A negative Cp1252::codeOf marks a unit Windows-1252 has no byte for.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (Cp1252::codeOf(text[i]) >= 0) continue;
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        return text.sliced(i, pair ? 2 : 1).toString();
    }
    return {};
}

// A REG_SZ that a quoted string gives back exactly: one terminating zero, none before it, and
// no line break.
bool plainText(const HiveValue& value) {
    const QByteArray& d = value.data;
    // Odd-sized or unterminated data would not come back byte for byte, since fromText always ends
    // the text with exactly one zero unit.
    if (value.type != RegType::Sz || d.size() < 2 || d.size() % 2 != 0) return false;
    if (!d.endsWith(QByteArray(2, '\0'))) return false;
    const QString text = RegData::toText(d);
    // A zero before the end makes the text shorter than the data: "a\0b\0" as units gives a, so 4
    // is not 8 and the value goes out as hex.
    if ((text.size() + 1) * 2 != d.size()) return false;
    // A line break would split the quoted line, so such text goes out as hex.
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

// One value as a REGEDIT4 line: text types as their Windows-1252 bytes.
QString valueLine4(const HiveValue& value) {
    const QString name = value.name.isEmpty()
                             ? QStringLiteral("@")
                             : QLatin1Char('"') + escaped(value.name) + QLatin1Char('"');
    if (plainText(value))
        return name + QLatin1String("=\"") + escaped(RegData::toText(value.data)) +
               QLatin1Char('"');
    // Only a four-byte dword is written as dword:; any other size keeps its bytes as hex(4).
    if (value.type == RegType::Dword && value.data.size() == 4)
        return name + QStringLiteral("=dword:%1")
                          .arg(RegData::toDword(value.data), 8, 16, QLatin1Char('0'));
    // Text types go out as Windows-1252 bytes, one per unit, which widen() turns back into UTF-16
    // on import; exportKey4 has already refused text this encoding cannot hold.
    const QByteArray bytes = isText(value) ? Cp1252::encode(unitsOf(value.data)) : value.data;
    // The type is written in hex without padding, as the parser reads it: Qword comes out as
    // hex(b).
    QString line =
        name + (value.type == RegType::Binary ? QStringLiteral("=hex:")
                                              : QStringLiteral("=hex(%1):").arg(value.type, 0, 16));
    qsizetype column = line.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line +=
            QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'));
        column += 2;
        if (i + 1 == bytes.size()) break;
        line += QLatin1Char(',');
        ++column;
        // After the comma that reaches the column, the line goes on with a backslash, CR LF and
        // two blanks, so column restarts at 2; the last byte never gets a break after it.
        if (column >= kHexWrapColumn) {
            line += QLatin1String("\\\r\n  ");
            column = 2;
        }
    }
    return line;
}

// The key's path with each name spelled as the hive spells it.
QString storedPath(const WineHive& hive, const QString& path) {
    if (path.isEmpty()) return path;
    QString out;
    // Each name is matched case-insensitively against the subkeys of the path built so far. With
    // no match the given spelling is kept; with several, the last wins.
    for (const QString& part : path.split(QLatin1Char('\\'))) {
        QString name = part;
        for (const QString& sub : hive.subkeys(out))
            if (sub.compare(part, Qt::CaseInsensitive) == 0) name = sub;
        out = out.isEmpty() ? name : out + QLatin1Char('\\') + name;
    }
    return out;
}

void exportKey5(const WineHive& hive, const RegKeyPath& key, RegWriter* out) {
    out->key(key);
    // The key's values, a blank line, then each subkey depth-first, so every key of the subtree
    // comes out after its parent.
    for (const HiveValue& value : hive.values(key.path)) out->value(value);
    out->blankLine();
    for (const QString& sub : hive.subkeys(key.path)) exportKey5(hive, key.child(sub), out);
}

QString valueCalled(const HiveValue& value, const RegKeyPath& key) {
    return value.name.isEmpty()
               ? QStringLiteral("the default value of %1").arg(TextExcerpt(key.text(), 200))
               : QStringLiteral("the value \"%1\" of %2")
                     .arg(TextExcerpt(value.name), TextExcerpt(key.text(), 200));
}

QString notInRegedit4(const QString& what, const QString& character) {
    // The code point in hex with at least four digits; toUcs4 joins a surrogate pair into one.
    return QStringLiteral(
               "%1 holds \"%2\" (U+%3), which a REGEDIT4 file cannot hold: export it "
               "as %4 instead")
        .arg(what, character)
        .arg(character.toUcs4().value(0), 4, 16, QLatin1Char('0'))
        .arg(kHeader5);
}

// Text that a REGEDIT4 file would change is refused: the file must give back what was exported.
bool exportKey4(const WineHive& hive, const RegKeyPath& key, QString* out, QString* error) {
    const QString keyText = key.text();
    if (const QString c = unfitCharacter(keyText); !c.isEmpty()) {
        *error = notInRegedit4(QStringLiteral("the key name %1").arg(TextExcerpt(keyText, 200)), c);
        return false;
    }
    *out += QLatin1String("\r\n[") + keyText + QLatin1String("]\r\n");
    for (const HiveValue& value : hive.values(key.path)) {
        if (const QString c = unfitCharacter(value.name); !c.isEmpty()) {
            *error = notInRegedit4(QStringLiteral("the name of ") + valueCalled(value, key), c);
            return false;
        }
        if (isText(value)) {
            // An odd byte count would lose its last byte in unitsOf, so the value is refused
            // rather than shortened.
            if (value.data.size() % 2 != 0) {
                *error = QStringLiteral(
                             "%1 is text of an odd number of bytes, which a REGEDIT4 file "
                             "cannot hold: export it as %2 instead")
                             .arg(valueCalled(value, key), kHeader5);
                return false;
            }
            if (const QString c = unfitCharacter(unitsOf(value.data)); !c.isEmpty()) {
                *error = notInRegedit4(valueCalled(value, key), c);
                return false;
            }
        }
        *out += valueLine4(value) + QLatin1String("\r\n");
    }
    for (const QString& sub : hive.subkeys(key.path))
        if (!exportKey4(hive, key.child(sub), out, error)) return false;
    return true;
}

}  // namespace

namespace RegFile {

bool read(const QByteArray& bytes, const QString& fileName, const Step& step, QString* error) {
    const std::optional<Text> text = decodeFile(bytes);
    if (!text) {
        if (error)
            *error = QStringLiteral(
                         "%1, line 1: not a registry file (the first line must be "
                         "\"%2\" or \"%3\")")
                         .arg(fileName, kHeader4, kHeader5);
        return false;
    }
    // Walks every line only to count them, to say on which line the odd byte falls.
    if (text->cutCharacter) {
        // The half character left over starts a line of its own after a line end.
        LineCursor lines(*text);
        QStringView line;
        while (lines.next(&line)) {
        }
        const bool afterLineEnd =
            text->utf16.isEmpty() || text->utf16.endsWith(u'\n') || text->utf16.endsWith(u'\r');
        if (error)
            *error = QStringLiteral(
                         "%1, line %2: the file ends in the middle of a character (UTF-16 text "
                         "of an odd number of bytes): it was cut short")
                         .arg(fileName)
                         .arg(lines.number() + (afterLineEnd ? 1 : 0));
        return false;
    }
    LineParser parser(*text, step);
    if (!parser.run()) {
        // A stop by the step leaves *error as the caller had it.
        if (error && !parser.stopped())
            *error = QStringLiteral("%1, line %2: %3")
                         .arg(fileName)
                         .arg(parser.lineNumber())
                         .arg(parser.error());
        return false;
    }
    return true;
}

std::optional<QList<RegOperation>> parse(const QByteArray& bytes, const QString& fileName,
                                         QString* error) {
    QList<RegOperation> operations;
    // A step that never stops: parse() returns every operation or, on failure, none.
    const auto keep = [&](const RegOperation& op) {
        operations.append(op);
        return true;
    };
    if (!read(bytes, fileName, keep, error)) return std::nullopt;
    return operations;
}

void apply(const RegOperation& op, WineHive* hive) {
    switch (op.kind) {
        case RegOperation::CreateKey:
            // Nothing is created for an empty path.
            if (!op.key.path.isEmpty()) hive->createKey(op.key.path);
            break;
        case RegOperation::DeleteKey:
            hive->deleteKey(op.key.path);
            break;
        case RegOperation::SetValue:
            hive->setValue(op.key.path, op.value);
            break;
        case RegOperation::DeleteValue:
            hive->deleteValue(op.key.path, op.value.name);
            break;
    }
}

void apply(const QList<RegOperation>& operations, WineHive* localMachine, WineHive* currentUser) {
    // Operations are played in file order, each on the hive its key names; every hive other than
    // LocalMachine goes to currentUser.
    for (const RegOperation& op : operations)
        apply(op, op.key.hive == HiveId::LocalMachine ? localMachine : currentUser);
}

std::optional<QByteArray> exportTree(const WineHive& hive, const RegKeyPath& key, Format format,
                                     QString* error) {
    // The export spells each key name as the hive stores it, so a key asked for in other case
    // comes out as stored.
    RegKeyPath stored = key;
    stored.path = storedPath(hive, key.path);
    if (format == Format::Version5) {
        RegWriter out;
        exportKey5(hive, stored, &out);
        return out.bytes();
    }
    // REGEDIT4 is built as text and encoded to Windows-1252 only once every check has passed; on
    // failure nothing partial is returned.
    QString out = kHeader4 + QLatin1String("\r\n");
    QString why;
    if (!exportKey4(hive, stored, &out, &why)) {
        if (error) *error = why;
        return std::nullopt;
    }
    // A closing blank line ends the file.
    out += QLatin1String("\r\n");
    return Cp1252::encode(out);
}

}  // namespace RegFile
