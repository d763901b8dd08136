/*
 * Reads and writes the Cache and Favorites values of the current user's Explorer shell-folder keys
 * through a RegistryStore. Load reads only "User Shell Folders" and cuts each value at its first
 * NUL. Save refuses blank input before it touches the registry. It then writes both keys and
 * judges success by whether the store's FailureLog gained entries. EmptyFolderMessage builds the
 * text for a refused save.
 */
#include "iecleanup/DefaultFolders.h"

#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"

const QString DefaultFolders::UserShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
const QString DefaultFolders::ShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

namespace {

const QString kCache = QStringLiteral("Cache");
const QString kFavorites = QStringLiteral("Favorites");

// Registry text may carry a NUL and bytes after it: "C:\Cache" followed by a NUL and "xx" becomes
// "C:\Cache".
QString upToZero(const QString& text) {
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Blanks count as empty, so "   " is refused just like "".
bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

DefaultFolders::DefaultFolders(RegistryStore& registry) : m_registry(registry) {}

DefaultFolders::Folders DefaultFolders::Load() {
    const HKEY key = m_registry.OpenKey(HKEY_CURRENT_USER, UserShellFoldersKey, KEY_QUERY_VALUE);
    Folders folders;
    folders.cache = upToZero(m_registry.ReadText(key, kCache));
    folders.favorites = upToZero(m_registry.ReadText(key, kFavorites));
    m_registry.CloseKey(key);
    return folders;
}

DefaultFolders::SaveResult DefaultFolders::Save(const Folders& folders) {
    if (blank(folders.cache) || blank(folders.favorites)) return SaveResult::EmptyFolder;
    // Cleared so only this save's failures decide the result. Both keys are still attempted after
    // the first one fails.
    m_registry.failures().clear();
    for (const QString& path : {UserShellFoldersKey, ShellFoldersKey}) {
        const HKEY key = m_registry.OpenKey(HKEY_CURRENT_USER, path, KEY_SET_VALUE);
        m_registry.WriteText(key, kCache, folders.cache, REG_EXPAND_SZ);
        m_registry.WriteText(key, kFavorites, folders.favorites, REG_EXPAND_SZ);
        m_registry.CloseKey(key);
    }
    return m_registry.failures().isEmpty() ? SaveResult::Saved : SaveResult::WriteFailed;
}

QString DefaultFolders::EmptyFolderMessage(const Folders& folders) {
    const bool cache = blank(folders.cache);
    const bool favorites = blank(folders.favorites);
    // When only one box is blank, the message names that one: a blank cache gives "The Cache box
    // is empty…", otherwise Favorites is named.
    if (cache && favorites)
        return QStringLiteral(
            "The Cache and Favorites boxes are empty. Type a folder into each or choose one with "
            "its \"...\" button. Nothing has been saved.");
    return QStringLiteral(
               "The %1 box is empty. Type a folder or choose one with its \"...\" button. "
               "Nothing has been saved.")
        .arg(cache ? kCache : kFavorites);
}
