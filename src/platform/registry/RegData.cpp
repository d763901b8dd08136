/*
 * Converts between Qt strings and numbers and the registry's byte layouts, reading and writing
 * UTF-16 code units and dwords little-endian.
 */
#include "platform/registry/RegData.h"

#include <QtEndian>

namespace {

// Pairs bytes into UTF-16 units; the loop stops before a lone last byte, so 3 bytes give one
// character.
QString unitsOf(const QByteArray& data) {
    QString out;
    out.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        out.append(QChar(qFromLittleEndian<quint16>(data.constData() + i)));
    return out;
}

}  // namespace

namespace RegData {

QByteArray fromText(const QString& text) {
    QByteArray out;
    out.reserve((text.size() + 1) * 2);
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    // The terminating zero is one UTF-16 unit, two zero bytes; an empty string gives only these
    // two.
    out.append(2, '\0');
    return out;
}

QString toText(const QByteArray& data) {
    const QString units = unitsOf(data);
    const qsizetype end = units.indexOf(QChar(0));
    return end < 0 ? units : units.left(end);
}

QByteArray fromMulti(const QStringList& strings) {
    QByteArray out;
    for (const QString& s : strings) out += fromText(s);
    out.append(2, '\0');
    return out;
}

QStringList toMulti(const QByteArray& data) {
    // Only empty strings at the end are dropped, those the closing zeros leave: "a\0\0" gives just
    // a, while an empty string between two others stays.
    QStringList strings = unitsOf(data).split(QChar(0));
    while (!strings.isEmpty() && strings.last().isEmpty()) strings.removeLast();
    return strings;
}

QByteArray fromDword(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

quint32 toDword(const QByteArray& data) {
    QByteArray padded = data.left(4);
    // Shorter data is zero-padded first: the two bytes 01 02 read as 0x0201.
    padded.append(4 - padded.size(), '\0');
    return qFromLittleEndian<quint32>(padded.constData());
}

}  // namespace RegData
