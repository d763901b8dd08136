#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;

// The shared-DLL usage list of HKEY_LOCAL_MACHINE (one value per shared file, named by the
// file's DOS path): finds the values whose file is gone and removes them on request.
class SharedDllFinder {
public:
    struct Result {
        bool opened = false;  // false: the key could not be opened, nothing was searched
        QStringList missing;  // value names whose file is gone, in the order found
        int searched = 0;
    };
    // Called for every value examined, in order, with whether its file is gone.
    using Progress = std::function<void(const QString& name, bool missing)>;

    explicit SharedDllFinder(AppContext& ctx);

    Result Search(const Progress& progress = {});
    // Deletes the values; false when a deletion could not be written (ctx.failures says why).
    bool Remove(const QStringList& names);

    static const QString KeyPath;
    static const QString CannotOpen;
    static const QString NothingToRemove;
    static const QString Removed;
    static const QString RemoveFailed;

private:
    AppContext& m_ctx;
};
