#pragma once

#include <QString>
#include <QStringView>

// Outside text quoted in a message, cut to a length a reader can take in: a line of a file may
// be megabytes long.
inline QString TextExcerpt(QStringView text, qsizetype length = 60) {
    if (text.size() <= length) return text.toString();
    return text.first(length).toString() + QStringLiteral("...");
}
