#pragma once

#include <QString>

class RegistryStore;

// The folders Internet Explorer keeps its cache and its favorites in, as the current user's
// "User Shell Folders" and "Shell Folders" keys name them.
class DefaultFolders {
public:
    struct Folders {
        QString cache;
        QString favorites;
    };
    enum class SaveResult {
        Saved,
        EmptyFolder,  // nothing written: a folder was left empty
        WriteFailed,  // the store recorded failures; FailureLog describes them
    };

    explicit DefaultFolders(RegistryStore& registry);

    // "Cache" and "Favorites" of "User Shell Folders"; a value that cannot be read is empty.
    Folders Load();
    // Both values into "User Shell Folders", then into "Shell Folders", as REG_EXPAND_SZ text
    // exactly as typed. The keys are opened, never created. An empty folder (blanks only
    // included) would leave Internet Explorer without its cache folder: nothing is written then.
    SaveResult Save(const Folders& folders);

    // The message for a refused save, naming the empty box or boxes.
    static QString EmptyFolderMessage(const Folders& folders);

    static const QString UserShellFoldersKey;
    static const QString ShellFoldersKey;

private:
    RegistryStore& m_registry;
};
