/*
 * Keeps an INI file as a list of lines, so parse followed by serialize reproduces the input
 * exactly. Every lookup scans these lines: findSection locates a header, sectionEnd runs to the
 * next header, and findKey searches between the two. value and setValue are built on these, and
 * setValue changes or inserts only the lines it needs. Names are compared after Windows-1252
 * decoding, without regard to letter case.
 */
#include "platform/machine/IniFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/Cp1252.h"

#include <QFile>

namespace {

const QByteArray kCrLf("\r\n");

bool isBlank(const QByteArray& text) {
    return text.trimmed().isEmpty();
}

// The name of a "[name]" line, or std::nullopt for any other line.
std::optional<QString> sectionName(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype close = t.indexOf(']');
    // A header without ']' takes the rest of the line as its name. Text after ']' is ignored, so
    // "[Main] ; note" is section "Main".
    return Cp1252::decode(t.mid(1, close < 0 ? -1 : close - 1).trimmed());
}

// The key of a "key=value" line (blanks around it removed); std::nullopt for comments and
// lines without '='.
std::optional<QByteArray> keyOf(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (t.startsWith(';') || t.startsWith('[')) return std::nullopt;
    // The '=' is searched for in the untrimmed text and only the key side is trimmed, so "  Path =
    // x" gives "Path".
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) return std::nullopt;
    return text.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break in a name or text would add lines of its own to the file.
QByteArray oneLine(const QString& text) {
    QByteArray bytes = Cp1252::encode(text);
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

}  // namespace

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile file;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // A lone '\r' not followed by '\n' stays inside the line's text. Input ending in '\n' adds
        // no empty last line. Input without a final '\n' leaves the last line with an empty end.
        // Empty input gives no lines.
        const qsizetype nl = bytes.indexOf('\n', pos);
        if (nl < 0) {
            file.m_lines.append({bytes.mid(pos), {}});
            break;
        }
        const bool crlf = nl > pos && bytes.at(nl - 1) == '\r';
        file.m_lines.append(
            {bytes.mid(pos, nl - pos - (crlf ? 1 : 0)), crlf ? kCrLf : QByteArray("\n")});
        pos = nl + 1;
    }
    return file;
}

QByteArray IniFile::serialize() const {
    QByteArray out;
    for (const Line& line : m_lines) out += line.text + line.end;
    return out;
}

QByteArray IniFile::newLineEnd() const {
    // The first ending found decides how new lines end, so a file written with LF gets LF. A file
    // with no lines, or no line break, gets CR LF.
    for (const Line& line : m_lines)
        if (!line.end.isEmpty()) return line.end;
    return kCrLf;
}

qsizetype IniFile::findSection(const QString& section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i).text);
        if (name && sameName(*name, section)) return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < m_lines.size() && !sectionName(m_lines.at(i).text)) ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype header, const QString& key) const {
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto name = keyOf(m_lines.at(i).text);
        if (name && sameName(Cp1252::decode(*name), key)) return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(section) >= 0;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const qsizetype header = findSection(section);
    if (header < 0) return std::nullopt;
    const qsizetype line = findKey(header, key);
    if (line < 0) return std::nullopt;
    const QByteArray& text = m_lines.at(line).text;
    return Cp1252::decode(text.mid(text.indexOf('=') + 1).trimmed());
}

void IniFile::setValue(const QString& section, const QString& key, const QString& text) {
    const QByteArray value = oneLine(text);
    const QByteArray end = newLineEnd();
    const auto insert = [&](qsizetype at, const QByteArray& lineText) {
        // A last line that had no ending gets one first, so the new line does not run onto it.
        if (at > 0 && m_lines[at - 1].end.isEmpty()) m_lines[at - 1].end = end;
        m_lines.insert(at, {lineText, end});
    };

    qsizetype header = findSection(section);
    if (header < 0) {
        // A blank line separates the new section from the text above, unless the file is empty or
        // already ends with a blank line.
        if (!m_lines.isEmpty() && !isBlank(m_lines.last().text)) insert(m_lines.size(), {});
        insert(m_lines.size(), '[' + oneLine(section) + ']');
        insert(m_lines.size(), oneLine(key) + '=' + value);
        return;
    }
    const qsizetype line = findKey(header, key);
    if (line >= 0) {
        // The key keeps the spelling the file gave it.
        m_lines[line].text = *keyOf(m_lines.at(line).text) + '=' + value;
        return;
    }
    qsizetype at = sectionEnd(header);
    while (at > header + 1 && isBlank(m_lines.at(at - 1).text)) --at;
    insert(at, oneLine(key) + '=' + value);
}

bool IniFile::load(const QString& path, IniFile* file, QString* error) {
    QFile f(path);
    // A missing file is not an error: *file becomes empty, and the caller can fill it and save it.
    if (!f.exists()) {
        *file = IniFile();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    *file = parse(f.readAll());
    return true;
}

bool IniFile::save(const QString& path, const QString& within, QString* error) const {
    return WriteFileAtomically(path, serialize(), within, error);
}
