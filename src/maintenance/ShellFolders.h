#pragma once

#include <QList>
#include <QString>

#include <utility>

class ShellNamespace;

// The special folders the shell browser offers: (folder number in decimal, display name), in
// the order of its list.
const QList<std::pair<QString, QString>>& ShellFolderNames();

// The folder's path as the shell gives it: asked directly first; when that gives nothing, through
// the folder's item-ID list. Empty when the folder has none.
QString GetSpecialFolderPath(const ShellNamespace& shell, int nFolder);

// Label20's text for a folder that exists: its path, or why it has none.
QString ShellFolderNote(int nFolder, const QString& path);

namespace ShellBrowserTexts {
inline const QString NoPath = QStringLiteral("Folder has no path (is a vitual folder).");
inline const QString UnknownToShell = QStringLiteral(
    "Is either a vitual folder, or Shell32.dll is < v4.71 and it doesn't know about the CSIDL "
    "value)");
inline const QString DoesNotExist = QStringLiteral("The folder does not exist on this system.");
}  // namespace ShellBrowserTexts
