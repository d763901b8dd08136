#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;

// "Clean Windows Temp Folder": empties the folders named by the machine's TEMP and TMP and the
// Temp folder of its Windows folder, deleting every file and subfolder that can be deleted; the
// three folders remain. Only a folder inside the machine's own prefix folder is cleaned, never
// a drive's root, the Windows folder or a folder that holds it.
class TempFolderCleaner {
public:
    // `visited` is called for every file and folder met, so that a window can keep repainting.
    explicit TempFolderCleaner(AppContext& ctx, std::function<void()> visited = {});

    // Cleans the three folders in order. Returns one line for every folder that was skipped or
    // could not be made again, naming it and saying why; empty when all went well.
    QStringList Clean();
    // The message for the user after Clean().
    static QString Message(const QStringList& notes);

    static const QString Cleaned;

private:
    QString CleanOne(const QString& variable, const QString& folder);

    AppContext& m_ctx;
    std::function<void()> m_visited;
};
