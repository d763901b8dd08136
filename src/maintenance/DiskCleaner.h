#pragma once

#include "maintenance/JunkFilePatterns.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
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
    // The files found since the last call, as full DOS paths in the order of the search.
    QStringList TakeFound();
    bool SearchFinished() const;
    // Ends a running search early and waits for its threads.
    void StopSearch();
    // The record of the last search; found counts the files taken so far, scanned the entries
    // looked at so far (both exact once the search has finished and everything is taken).
    const FileSearchParams& Params();

    // Sends one file, named by its DOS path, to the Recycle Bin. With NoConfirm the user is
    // neither asked nor told of a failure; without it the question and any failure are shown.
    // False, with the reason in *why, when the file stays where it is.
    bool MoveToRecycleBin(const QString& FileSpec, bool NoConfirm, QString* why = nullptr);

    // Text6: the duration in seconds with two decimals as the regional settings write numbers,
    // followed by two blanks and "seconds".
    static QString SearchTimeText(qint64 nanoseconds, const RegionalFormat& format);

private:
    const Prefix& m_prefix;
    FileSearchParams m_params;
    std::unique_ptr<WildcardList> m_patterns;
    std::unique_ptr<FileSearch> m_search;
    // The last folder converted, kept while its matches are taken.
    std::string m_folder;
    QString m_folderText;
};
