#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class Prefix;

// Answers "is there a file at this DOS path?" for many paths in a row, as a search of the
// registry asks it thousands of times. Paths map to the host as Prefix::toHost maps them (each
// component matched without regard to letter case); the folder listings this needs are read
// once per lookup object, so one object serves one search and is then dropped.
class DosFileLookup {
public:
    explicit DosFileLookup(const Prefix& prefix);

    // True when the path names an existing regular file, reached through symbolic links, whatever
    // its attributes (hidden, system, read-only). A folder, a missing file, a dangling link and
    // a path on no drive of the machine are not files.
    bool IsFile(const QString& dosPath);
    // The host path the DOS path maps to; empty when it is on no drive of the machine.
    QString ToHost(const QString& dosPath);

private:
    // One folder's entries: every name as it is, and the name each letter-case-folded name
    // stands for.
    struct Listing {
        QSet<QString> exact;
        QHash<QString, QString> folded;
    };

    QString DriveRoot(QChar letter);
    const Listing& ListingOf(const QString& hostFolder);
    QString Match(const QString& hostFolder, const QString& name);

    const Prefix& m_prefix;
    QHash<QChar, QString> m_roots;
    QHash<QString, Listing> m_listings;
};
