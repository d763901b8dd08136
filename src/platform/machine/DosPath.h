#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

// A DOS path taken apart for mapping onto the machine's drives: its drive letter (lower case;
// c: when the path names none) and its components, "." left out and ".." taking the one before
// it away. Both slashes separate. A network name (\\server\share) is on no drive: nullopt.
struct DosPath {
    QChar letter;
    QStringList parts;
};

std::optional<DosPath> SplitDosPath(const QString& dosPath);
