#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;
struct FolderEntry;

// "Clean Windows Temp Folder": empties the folders named by the machine's TEMP and TMP and the
// Temp folder of its Windows folder, deleting every file and subfolder that can be deleted; the
// three folders remain. Only a folder below the machine's own drive_c folder, reached from its
// drive without passing a symbolic link, is cleaned; never the machine's own structure (its
// drive links, its hives' folder, the Windows folder with its system folders and the folders
// holding them, the program files folder, a user profile or the folder holding the profiles).
// Nothing is cleaned while Wine runs on the machine: Linux deletes the files that Windows
// programs hold open, where Windows would refuse.
class TempFolderCleaner {
public:
    struct Result {
        QString refused;    // why nothing was cleaned at all; empty when the cleaning ran
        QStringList notes;  // one line for every folder that was skipped or not made again
    };

    // One folder that is cleaned.
    struct Folder {
        QString variable;  // TEMP, TMP or windir
        QString dos;       // the folder as the variable names it ("C:\WINDOWS\TEMP")
        QString host;      // the host folder, every link resolved
    };
    // What becomes of one entry inside a folder that is cleaned.
    using Report = std::function<void(const Folder& folder, const FolderEntry& entry)>;

    // `visited` is called for every file and folder met, so that a window can keep repainting.
    explicit TempFolderCleaner(AppContext& ctx, std::function<void()> visited = {});

    // Cleans the three folders in order, a folder two variables name once; `report`, when
    // given, hears what became of every entry.
    Result Clean(const Report& report = {});
    // The same walk, deleting nothing: reports every entry as Clean would treat it now.
    Result Preview(const Report& report);
    // The message for the user after Clean(), and its icon flag.
    static QString Message(const Result& result);
    static int Icon(const Result& result);

    static const QString Cleaned;
    static const QString NotCleaned;

private:
    Result Run(bool preview, const Report& report);
    // Empty when the folder may be cleaned, with its host folder in *host; else why not.
    QString Check(const QString& variable, const QString& folder, QString* host) const;
    QString Protected(const QString& target) const;

    AppContext& m_ctx;
    std::function<void()> m_visited;
};
