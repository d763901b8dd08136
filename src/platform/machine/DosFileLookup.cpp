#include "platform/machine/DosFileLookup.h"

#include "platform/machine/DosPath.h"
#include "platform/machine/Prefix.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

DosFileLookup::DosFileLookup(const Prefix& prefix) : m_prefix(prefix) {}

bool DosFileLookup::IsFile(const QString& dosPath) {
    const QString host = ToHost(dosPath);
    if (host.isEmpty()) return false;
    struct stat st;
    return ::stat(QFile::encodeName(host).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString DosFileLookup::ToHost(const QString& dosPath) {
    // A zero character ends a path for Windows; one inside it makes the name unusable.
    if (dosPath.contains(QChar(0))) return {};
    const std::optional<DosPath> path = SplitDosPath(dosPath);
    if (!path) return {};
    QString host = DriveRoot(path->letter);
    if (host.isEmpty()) return {};
    for (const QString& part : path->parts) {
        const QString name = Match(host, part);
        host = host == QLatin1String("/") ? host + name : host + QLatin1Char('/') + name;
    }
    return host;
}

QString DosFileLookup::DriveRoot(QChar letter) {
    const auto it = m_roots.constFind(letter);
    if (it != m_roots.constEnd()) return *it;
    const QString root = m_prefix.toHost(QString(letter) + QStringLiteral(":\\"));
    m_roots.insert(letter, root);
    return root;
}

const DosFileLookup::Listing& DosFileLookup::ListingOf(const QString& hostFolder) {
    const auto it = m_listings.constFind(hostFolder);
    if (it != m_listings.constEnd()) return *it;
    Listing listing;
    if (DIR* dir = ::opendir(QFile::encodeName(hostFolder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
            listing.exact.insert(name);
            // Where names differ only in letter case, the one that sorts first is taken.
            const QString folded = name.toCaseFolded();
            const auto known = listing.folded.find(folded);
            if (known == listing.folded.end())
                listing.folded.insert(folded, name);
            else if (name < *known)
                *known = name;
        }
        ::closedir(dir);
    }
    return *m_listings.insert(hostFolder, std::move(listing));
}

// The entry of the folder that a DOS name stands for: the exact name first, else the entry whose
// name differs only in letter case, else the name as written.
QString DosFileLookup::Match(const QString& hostFolder, const QString& name) {
    const Listing& listing = ListingOf(hostFolder);
    if (listing.exact.contains(name)) return name;
    return listing.folded.value(name.toCaseFolded(), name);
}
