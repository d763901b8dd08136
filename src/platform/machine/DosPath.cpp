#include "platform/machine/DosPath.h"

std::optional<DosPath> SplitDosPath(const QString& dosPath) {
    QString path = dosPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (path.startsWith(QLatin1String("\\\\"))) return std::nullopt;
    DosPath split{QLatin1Char('c'), {}};
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
        path.at(0).unicode() < 0x80) {
        split.letter = path.at(0).toLower();
        path = path.mid(2);
    }
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!split.parts.isEmpty()) split.parts.removeLast();
            continue;
        }
        split.parts.append(part);
    }
    return split;
}
