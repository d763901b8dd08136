#pragma once

#include <QString>

// Text as the system's calls hand it back: fixed buffers padded with zero characters, and
// folder paths that may or may not end in a backslash.

// The text cut before its first zero character; the whole text when it has none.
QString TrimNull(const QString& startstr);
// The path with a backslash appended unless its last character already is one.
QString QualifyPath(const QString& sPath);
