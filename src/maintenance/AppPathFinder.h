#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AppContext;

// The registered application paths of HKEY_LOCAL_MACHINE (one subkey per program, whose
// default value is the program's DOS path): finds the subkeys whose program is gone and removes
// them on request.
class AppPathFinder {
public:
    struct Entry {
        QString path;    // the program's path as checked, variables expanded
        QString subkey;  // the subkey's name under App Paths
    };
    struct Result {
        bool opened = false;  // false: the key could not be opened, nothing was searched
        QList<Entry> missing;
        int searched = 0;
    };
    // Called for every subkey examined, in order: the path checked (the subkey's name when its
    // path could not be read), and whether the entry was found to be invalid.
    using Progress = std::function<void(const QString& shown, const Entry* missing)>;

    explicit AppPathFinder(AppContext& ctx);

    Result Search(const Progress& progress = {});
    // Deletes the subkeys with everything below them; false when a deletion could not be
    // written (ctx.failures says why).
    bool Remove(const QStringList& subkeys);

    // %ProgramFiles% and then %SystemRoot% at the start of the path, in any letter case, are
    // replaced by the folders given; std::nullopt when the path needs a folder that is unknown.
    static std::optional<QString> Expand(const QString& path,
                                         const std::optional<QString>& programFilesDir,
                                         const QString& windowsDir);
    // The path a default value stands for: enclosing quotes dropped, variables expanded.
    static std::optional<QString> ProgramPath(const QString& value,
                                              const std::optional<QString>& programFilesDir,
                                              const QString& windowsDir);

    static const QString KeyPath;
    static const QString CannotOpen;
    static const QString NothingToRemove;
    static const QString Removed;
    static const QString RemoveFailed;

private:
    AppContext& m_ctx;
};
