/*
 * Runs the junk-file search over one drive of the Wine machine and turns its host-side matches
 * into FoundFile records, then builds the checks and texts shown before ticked files move to the
 * trash. BeginSearch maps the DOS root to a host path and starts a FileSearch with the junk
 * patterns, and TakeFound drains its matches in order, building each DOS path from a cached folder
 * text. A running search is stopped and waited for before BeginSearch replaces it and before the
 * cleaner is destroyed. The machine's resolved folder is worked out on the first outside check and
 * reused by every later one.
 */
#include "maintenance/DiskCleaner.h"

#include "platform/files/DirectoryListing.h"
#include "platform/files/FileSearch.h"
#include "platform/files/MatchSpec.h"
#include "platform/files/Trash.h"
#include "platform/machine/DosPath.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "stores/RegionalFormat.h"

#include <QFile>

#include <algorithm>

namespace {

// The folders the outside warning names one by one; the rest are counted.
constexpr int kNamedFolders = 15;

// %1 receives the machine's display folder; OutsideWarning appends the folder list, any root note
// and the question as separate paragraphs.
const char* const kOutsideWarning =
    "Some of the ticked files lie outside the folder of this Windows machine (%1), in these "
    "folders of the host:";
const char* const kMoreFolders = "... and %1 more folders.";
const char* const kRootTrash = "Veltrane runs as root: root's Trash receives these files.";
const char* const kOutsideQuestion = "Move them to the Recycle Bin all the same?";

// A host path as the user reads it: each name shown as a DOS path would show it, so that names
// no text can hold still read as one name each.
QString HostDisplayPath(const QByteArray& hostPath) {
    // Each name between slashes is converted on its own, so the slashes stay as the separators of
    // the shown path.
    QStringList names;
    for (const QByteArray& name : hostPath.split('/'))
        names.append(DosDisplayName(std::string_view(name.constData(), size_t(name.size()))));
    return names.join(QLatin1Char('/'));
}

QByteArray FolderOf(const QByteArray& hostPath) {
    const qsizetype slash = hostPath.lastIndexOf('/');
    // "/tmp/a.txt" gives "/tmp"; "/a.txt" has its slash at 0 and gives "/"; a path without any
    // slash (index -1) also gives "/".
    return slash <= 0 ? QByteArray("/") : hostPath.left(slash);
}

}  // namespace

DiskCleaner::DiskCleaner(const Prefix& prefix)
    : m_prefix(prefix), m_patterns(std::make_unique<WildcardList>(JunkFilePatterns)) {}

DiskCleaner::~DiskCleaner() {
    // Waits for the search's threads so none still runs while the members are torn down.
    StopSearch();
}

void DiskCleaner::BeginSearch(const QString& root, bool recurse,
                              std::function<void()> whenFinished) {
    // The previous search's threads end before m_search is replaced.
    StopSearch();
    m_params = {};
    m_params.root = root;
    m_params.patterns = JunkFilePatterns;
    m_params.recurse = recurse;
    // Clearing the cached folder makes the first match of this search rebuild its folder text
    // instead of reusing one from an earlier search.
    m_folder.clear();
    m_folderText.clear();
    const QString hostRoot = m_prefix.toHost(root);
    m_search = std::make_unique<FileSearch>(QFile::encodeName(hostRoot).toStdString(), *m_patterns,
                                            FileSearch::Options{recurse, 0});
    m_search->start(std::move(whenFinished));
}

QList<FoundFile> DiskCleaner::TakeFound() {
    QList<FoundFile> found;
    if (!m_search) return found;
    m_search->take([&](const FileSearch::Match& match) {
        // Consecutive matches from one host folder share one folder text. With root "c:\", a match
        // in the root keeps "c:\", while a match in a subfolder gets "c:\" plus that subfolder's
        // DOS path and a backslash.
        if (match.hostFolder != m_folder) {
            m_folder = match.hostFolder;
            m_folderText = m_params.root;
            if (!match.folder.empty())
                m_folderText += DosDisplayPath(match.folder) + QLatin1Char('\\');
        }
        const std::string path = JoinHostPath(m_folder, match.name);
        found.append(FoundFile{m_folderText + DosDisplayName(match.name),
                               QByteArray(path.data(), qsizetype(path.size())), match.id,
                               qint64(match.size)});
    });
    // found counts files handed to the caller, not matches still waiting inside the search.
    m_params.found += found.size();
    return found;
}

bool DiskCleaner::SearchFinished() const {
    // With no search started, the search counts as finished, so a poller does not wait on nothing.
    return !m_search || m_search->finished();
}

void DiskCleaner::StopSearch() {
    if (!m_search) return;
    m_search->stop();
    // m_search is kept after stopping, so TakeFound can still drain what was found and Params can
    // still read the counts.
    m_search->wait();
}

const FileSearchParams& DiskCleaner::Params() {
    // scanned is refreshed from the live search on every call.
    if (m_search) m_params.scanned = qint64(m_search->scanned());
    return m_params;
}

bool DiskCleaner::Recycle(const FoundFile& file, QString* why) {
    // Passing the entry id as well as the host path lets the move check that the path still names
    // the entry the search listed.
    return MoveToTrash(file.hostPath, file.id, why);
}

bool DiskCleaner::MachineRunning() const {
    return WineServerRunning(m_prefix.dir());
}

bool DiskCleaner::OutsideMachine(const FoundFile& file) const {
    // Resolved lazily and cached; the member is mutable so const checks can fill it.
    if (!m_machineFolder) {
        QByteArray folder = QByteArray::fromStdString(
            CanonicalHostPath(QFile::encodeName(m_prefix.dir()).toStdString()));
        // The trailing slash keeps "/home/u/.wine" from claiming "/home/u/.wine2/x" as inside.
        if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
        m_machineFolder = folder;
    }
    // A machine folder that cannot be resolved holds none of the files.
    return m_machineFolder->isEmpty() || !file.hostPath.startsWith(*m_machineFolder);
}

QStringList DiskCleaner::FoldersOutsideMachine(const QList<FoundFile>& files) const {
    QStringList folders;
    QByteArray last;
    for (const FoundFile& file : files) {
        if (!OutsideMachine(file)) continue;
        const QByteArray folder = FolderOf(file.hostPath);
        // Skipping a folder equal to the previous file's is a quick path; contains then catches
        // repeats that are not adjacent. Both compare the shown text.
        if (folder == last) continue;
        last = folder;
        const QString shown = HostDisplayPath(folder);
        if (!folders.contains(shown)) folders.append(shown);
    }
    return folders;
}

QString DiskCleaner::OutsideWarning(const QStringList& folders, bool asRoot) const {
    const QString paragraph = QStringLiteral("\r\n\r\n");
    QString text = QString::fromLatin1(kOutsideWarning).arg(m_prefix.displayDir()) + paragraph;
    // With 20 folders, 15 are named and "... and 5 more folders." follows.
    text += folders.mid(0, kNamedFolders).join(QStringLiteral("\r\n"));
    if (folders.size() > kNamedFolders)
        text += QStringLiteral("\r\n") +
                QString::fromLatin1(kMoreFolders).arg(folders.size() - kNamedFolders);
    if (asRoot) text += paragraph + QString::fromLatin1(kRootTrash);
    return text + paragraph + QString::fromLatin1(kOutsideQuestion);
}

QString DiskCleaner::SearchTimeText(qint64 nanoseconds, const RegionalFormat& format) {
    // A negative duration is clamped to 0. 1,234,000,000 ns gives 123 hundredths, shown as 1.23
    // with the regional decimal sign.
    const qint64 hundredths =
        RegionalFormat::Hundredths(quint64(qMax<qint64>(0, nanoseconds)), 1'000'000'000);
    return format.FormatNumber(hundredths) + QStringLiteral("  seconds");
}
