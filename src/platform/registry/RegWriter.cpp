/*
 * Builds a Version 5 .reg file in memory. The constructor writes the header and a blank line, each
 * call adds one or more CRLF-ended lines to m_text, and bytes() encodes all of it as UTF-16LE with
 * a byte-order mark. A value is written as a quoted string, a dword or hex bytes, whichever gives
 * its data back unchanged.
 */
#include "platform/registry/RegWriter.h"

#include "platform/registry/RegData.h"

#include <QStringEncoder>

namespace {

// Hex lines are continued with a backslash once they pass this column.
constexpr qsizetype kHexWrapColumn = 77;

QString quoted(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString nameOf(const QString& name) {
    // An empty name is the key's default value, written as @.
    return name.isEmpty() ? QStringLiteral("@") : quoted(name);
}

// A REG_SZ that a quoted string gives back byte for byte: one terminating zero, none before it,
// no line break.
bool plainText(const HiveValue& value) {
    const QByteArray& d = value.data;
    // For example, "ab" with its terminating zero is 6 bytes. The text read back must then have 2
    // characters, since (2+1)*2 = 6; otherwise the value is written as hex.
    if (value.type != RegType::Sz || d.size() < 2 || d.size() % 2 != 0) return false;
    if (!d.endsWith(QByteArray(2, '\0'))) return false;
    const QString text = RegData::toText(d);
    if ((text.size() + 1) * 2 != d.size()) return false;
    // A line break would end the line, so such text is written as hex.
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

}  // namespace

RegWriter::RegWriter() {
    line(QStringLiteral("Windows Registry Editor Version 5.00"));
    blankLine();
}

void RegWriter::comment(const QString& text) {
    for (const QString& l : text.split(QLatin1Char('\n'))) line(QStringLiteral("; ") + l);
}

void RegWriter::blankLine() {
    line({});
}

void RegWriter::key(const RegKeyPath& key) {
    line(QLatin1Char('[') + key.text() + QLatin1Char(']'));
}

void RegWriter::deletedKey(const RegKeyPath& key) {
    line(QLatin1String("[-") + key.text() + QLatin1Char(']'));
}

void RegWriter::deletedValue(const QString& name) {
    line(nameOf(name) + QLatin1String("=-"));
}

void RegWriter::value(const HiveValue& value) {
    const QString name = nameOf(value.name);
    if (plainText(value)) {
        line(name + QLatin1Char('=') + quoted(RegData::toText(value.data)));
        return;
    }
    // Only exactly four bytes are written as a dword, as 8 zero-padded hex digits: 255 becomes
    // dword:000000ff.
    if (value.type == RegType::Dword && value.data.size() == 4) {
        line(
            name +
            QStringLiteral("=dword:%1").arg(RegData::toDword(value.data), 8, 16, QLatin1Char('0')));
        return;
    }
    // Text of any other form is kept as its UTF-16LE bytes, which this file version holds.
    QString text =
        name + (value.type == RegType::Binary ? QStringLiteral("=hex:")
                                              : QStringLiteral("=hex(%1):").arg(value.type, 0, 16));
    // Binary data is written as hex:, and any other type as hex(N):, with N its type number in hex
    // (type 7 gives hex(7):). column counts the characters on the current output line, starting
    // after that prefix.
    qsizetype column = text.size();
    const QByteArray& bytes = value.data;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        text +=
            QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'));
        column += 2;
        // No comma follows the last byte, and so no wrap can follow it either.
        if (i + 1 == bytes.size()) break;
        text += QLatin1Char(',');
        ++column;
        // Each byte adds 3 characters with its comma. Once the line reaches column 77, it ends
        // with a backslash, and the next line starts with two spaces, counted as column 2.
        if (column >= kHexWrapColumn) {
            text += QLatin1String("\\\r\n  ");
            column = 2;
        }
    }
    line(text);
}

void RegWriter::line(const QString& text) {
    m_text += text;
    // Every line ends in CRLF, the last one too.
    m_text += QLatin1String("\r\n");
}

QByteArray RegWriter::bytes() const {
    // Encoded afresh from m_text on each call, so lines may still be added after a call.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return utf16.encode(m_text);
}
