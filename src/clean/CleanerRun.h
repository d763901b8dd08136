#pragma once

#include "clean/CleanCommand.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct AppContext;

// One file, folder or cache entry a cleaner met.
struct CleanItem {
    QString text;       // the DOS path, or the entry's URL
    qint64 size = 0;    // bytes of a file, or of an entry's cached file
    bool goes = false;  // went, or in a preview would go
    QString reason;     // why it stays
};

// What one cleaner did, or in a preview would do, on one machine.
struct CleanerRun {
    Cleaner cleaner = Cleaner::Junk;
    QString refused;         // why the cleaner did nothing at all
    QStringList notes;       // folders and index files left alone as a whole, and why
    QList<CleanItem> items;  // in the order met

    qint64 going() const;
    qint64 staying() const;
    qint64 bytes() const;  // of what goes
    // Everything asked went: nothing refused, nothing left alone.
    bool complete() const { return refused.isEmpty() && notes.isEmpty() && staying() == 0; }
};

// Runs one cleaner on the machine with the very engine its window uses. With `apply` false
// nothing changes and the items say what a clean would do now.
CleanerRun RunCleaner(Cleaner cleaner, AppContext& ctx, const CleanCommand& cmd, bool apply);
