#pragma once

#include "maintenance/JunkFilePatterns.h"
#include "platform/files/EntryId.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class FileSearch;
class Prefix;
class WildcardList;
struct RegionalFormat;

// What one search of the disk cleaner was asked and what it counted.
struct FileSearchParams {
    bool recurse = false;  // "Search SubFolders" was checked
    qint64 found = 0;      // files that matched
    qint64 scanned = 0;    // directory entries looked at
    QString patterns;      // JunkFilePatterns
    QString root;          // the search root, ending with a backslash
};

// One file a search found. A deletion acts on the host entry the walk listed, never on the DOS
// path, which is only what the list shows.
struct FoundFile {
    QString text;         // the full DOS path, names escaped where Windows could not show them
    QByteArray hostPath;  // the entry as the walk reached it, byte for byte
    EntryId id;           // and which entry that was
    qint64 size = 0;      // a regular file's bytes when the walk saw it
};

// The disk cleaner without its window: SearchForFiles over a drive of the machine, run on
// threads of its own while the caller takes the files found in their order, and the move of
// one file to the Recycle Bin.
class DiskCleaner {
public:
    explicit DiskCleaner(const Prefix& prefix);
    ~DiskCleaner();

    // Starts SearchForFiles(root) with fresh counters; root is a DOS folder ending with a
    // backslash ("c:\"). whenFinished is called once the last folder has been read, on one of
    // the search's threads.
    void BeginSearch(const QString& root, bool recurse, std::function<void()> whenFinished = {});
    // The files found since the last call, in the order of the search.
    QList<FoundFile> TakeFound();
    bool SearchFinished() const;
    // Ends a running search early and waits for its threads.
    void StopSearch();
    // The record of the last search; found counts the files taken so far, scanned the entries
    // looked at so far (both exact once the search has finished and everything is taken).
    const FileSearchParams& Params();

    // Sends one file the search found to the Recycle Bin: the very entry the search listed, and
    // only while it is still that entry. With NoConfirm the user is neither asked nor told of a
    // failure; without it the question and any failure are shown. False, with the reason in
    // *why, when the file stays where it is.
    bool MoveToRecycleBin(const FoundFile& FileSpec, bool NoConfirm, QString* why = nullptr);
    // The same move with nobody to ask or tell, as a script runs it.
    static bool Recycle(const FoundFile& file, QString* why);

    // A Wine server runs on the machine. Windows programs of the machine may then hold files
    // open that Windows would refuse to delete; moving them to the Recycle Bin keeps them.
    bool MachineRunning() const;
    // The file lies outside the machine's own folder (on a drive such as z:, which Wine maps
    // to /), or the machine's folder cannot be resolved.
    bool OutsideMachine(const FoundFile& file) const;
    // The host folders holding those of the files that lie outside the machine's own folder
    // (on drives such as z:, which Wine maps to /), each once, in the order of the files.
    QStringList FoldersOutsideMachine(const QList<FoundFile>& files) const;
    // The warning before files outside the machine's folder move: it names their host folders
    // and, for root, says whose Trash receives them.
    QString OutsideWarning(const QStringList& folders, bool asRoot) const;

    // Text6: the duration in seconds with two decimals as the regional settings write numbers,
    // followed by two blanks and "seconds".
    static QString SearchTimeText(qint64 nanoseconds, const RegionalFormat& format);

private:
    const Prefix& m_prefix;
    FileSearchParams m_params;
    std::unique_ptr<WildcardList> m_patterns;
    std::unique_ptr<FileSearch> m_search;
    // The host folder of the last match and its DOS path, kept while its matches are taken.
    std::string m_folder;
    QString m_folderText;
    // The machine's folder with every link resolved and a slash at its end, once asked for;
    // empty when it cannot be resolved.
    mutable std::optional<QByteArray> m_machineFolder;
};
