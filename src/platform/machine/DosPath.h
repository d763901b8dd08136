#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// A DOS path taken apart for mapping onto the machine's drives: its drive letter (lower case;
// c: when the path names none) and its components, "." left out and ".." taking the one before
// it away. Both slashes separate. A network name (\\server\share) is on no drive: nullopt.
struct DosPath {
    QChar letter;
    QStringList parts;
};

std::optional<DosPath> SplitDosPath(const QString& dosPath);

// A host file name as a DOS path shows it. A name that Windows could show appears as it is. A
// byte that is no part of valid UTF-8, a control character, a backslash (which would split the
// name in two) and "<" (which begins these escapes) appear as "<XX>", the byte in hexadecimal:
// every shown name stands for one host name only and is never read as another entry's.
QString DosDisplayName(std::string_view hostName);
// A relative host path ("a/b/c") as a DOS path shows it ("a\b\c"): each name on its own, so that
// a name holding a backslash stays one name.
QString DosDisplayPath(std::string_view relativeHostPath);
