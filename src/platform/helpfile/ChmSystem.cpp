/*
 * Walks the records of a help file's /#SYSTEM data and keeps the four text fields it knows,
 * skipping every other code. A later record with the same code replaces an earlier one.
 */
#include "platform/helpfile/ChmSystem.h"

#include "platform/text/Cp1252.h"

#include <QtEndian>

namespace {

QString Text(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf('\0');
    return Cp1252::decode(end < 0 ? bytes : bytes.left(end)).trimmed();
}

}  // namespace

ChmSystem ParseChmSystem(const QByteArray& data) {
    ChmSystem system;
    // The first four bytes are the version, which is not used.
    qsizetype pos = 4;
    while (pos + 4 <= data.size()) {
        const quint16 code = qFromLittleEndian<quint16>(data.constData() + pos);
        const quint16 length = qFromLittleEndian<quint16>(data.constData() + pos + 2);
        pos += 4;
        // A record longer than what is left stops the walk; fields already read are kept.
        if (length > data.size() - pos) break;
        const QByteArray value = data.mid(pos, length);
        pos += length;
        switch (code) {
            case 0:
                system.contentsFile = Text(value);
                break;
            case 1:
                system.indexFile = Text(value);
                break;
            case 2:
                system.defaultTopic = Text(value);
                break;
            case 3:
                system.title = Text(value);
                break;
            default:
                break;
        }
    }
    return system;
}
