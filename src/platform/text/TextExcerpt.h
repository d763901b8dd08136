#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Outside text quoted in a message, cut to a length a reader can take in: a line of a file may
// be megabytes long.
inline QString TextExcerpt(QStringView text, qsizetype length = 60) {
    if (text.size() <= length) return text.toString();
    return text.first(length).toString() + QStringLiteral("...");
}

// Bytes from a file quoted in a message (a name stored in it, say), as printable text only:
// what is not valid UTF-8 and every control character shows as "?", so that a damaged file
// cannot put raw binary into a message.
inline QString PrintableExcerpt(QByteArrayView bytes, qsizetype length = 60) {
    QString text = QString::fromUtf8(bytes);
    for (QChar& c : text)
        if (!c.isPrint() || c == QChar::ReplacementCharacter) c = QLatin1Char('?');
    return TextExcerpt(text, length);
}
