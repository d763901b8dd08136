/*
 * Replaces hive files and system.ini in the machine's prefix as a single unit. It reads and
 * compares current contents, stages each new content as a hidden file beside its target and writes
 * a marker. The marker lists each name, staged file and the SHA-256 of old and new content. The
 * staged files are then renamed into place and the marker is removed. `Resume` reads a marker left
 * by an interrupted `Publish` and, line by line, renames a staged copy only when the target still
 * holds the old digest and the copy the new one. `g_cut` lets tests stop `Publish` after any step.
 */
#include "tweaks/RestoreJournal.h"

#include "platform/files/AtomicFile.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "stores/AppContext.h"
#include "tweaks/BackupSet.h"
#include "ui/modDialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RestoreJournal {

namespace {

// Set by `SetCutHook`; while it is empty, `Publish` runs to the end.
std::function<bool(int)> g_cut;

const QByteArray kHeader = "Veltrane: original settings being restored";
const QString kStagedInfix = QStringLiteral(".veltrane-restore-");
const QString kParagraph = QStringLiteral("\r\n\r\n");
const QString kLine = QStringLiteral("\r\n");

// Steps run one per staged file, one after the marker, then one per rename; two entries give 0 and
// 1 for staging, 2 for the marker, and 3 and 4 for the renames.
bool Cut(int step) {
    return g_cut && g_cut(step);
}

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// SHA-256 in hex, "-" for a file that does not exist.
QByteArray Digest(const std::optional<QByteArray>& bytes) {
    // "-" stands in the marker for an absent file, so `Resume` can match a target that did not
    // exist before the restore.
    if (!bytes) return "-";
    return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
}

// A regular file's bytes (none when there is no file); false with *error when there is
// something else, or it cannot be read. Links are not followed.
bool ReadPlain(const QString& path, std::optional<QByteArray>* bytes, QString* error) {
    // `lstat` reports a symbolic link as not a regular file instead of reading what it points to.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT) {
            *error = QStringLiteral("%1: %2").arg(path, SystemError(errno));
            return false;
        }
        bytes->reset();
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Syncing the folder makes renames and removals in it durable; a folder that cannot be opened is
// skipped without an error.
void SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes bytes to a new file beside target, with target's permissions and owner where it exists,
// and flushes it to disk. Its path, or empty with *error.
QString Stage(const QString& target, const QByteArray& bytes, QString* error) {
    const QFileInfo info(target);
    // A hidden name beside the target: a dot, the target's file name, the staged infix, and six
    // characters that `mkostemp` fills in, keeping the rename within one folder.
    QByteArray path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                        info.fileName() + kStagedInfix + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Cannot write beside %1: %2").arg(target, SystemError(errno));
        return {};
    }
    int code = 0;
    struct stat old;
    // `stat` follows links, so the staged file copies the mode and owner of what the target
    // resolves to.
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) code = errno;
        // Only root may hand the file to another owner; anyone else keeps it as their own.
        if (code == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            code = errno;
    } else {
        // The umask can be read only by setting it, so it is put back at once; the file gets 0666
        // less the mask, as an ordinary create would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) code = errno;
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // Loops over partial writes and retries on `EINTR`; a write of zero bytes counts as `EIO`.
    while (code == 0 && left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n == 0 ? EIO : errno;
            break;
        }
        p += n;
        left -= n;
    }
    // The content reaches the disk before the marker can name this file.
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    // On any failure the half-made file is removed and the error names the target.
    if (code != 0) {
        ::unlink(path.constData());
        *error = QStringLiteral("Cannot write beside %1: %2").arg(target, SystemError(code));
        return {};
    }
    return QFile::decodeName(path);
}

bool Rename(const QString& from, const QString& to, QString* error) {
    // Both paths are in the same folder, so `rename` swaps the content in one step.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("Cannot replace %1: %2").arg(to, SystemError(errno));
        return false;
    }
    SyncFolder(QFileInfo(to).absolutePath());
    return true;
}

// Removes a staged file: only a regular file of ours, never what a link points to.
void Unstage(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(QFile::encodeName(path).constData());
}

// Removes what a restore cut short before its marker was written left beside target: regular
// files of ours with the staged files' names.
void RemoveStaleStaged(const QString& target) {
    const QFileInfo info(target);
    const QDir folder(info.absolutePath());
    const QString pattern =
        QLatin1Char('.') + info.fileName() + kStagedInfix + QStringLiteral("??????");
    for (const QString& name :
         folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder.filePath(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::geteuid())
            Unstage(path);
    }
}

QString MarkerPath(AppContext& ctx) {
    return QDir(ctx.prefix.dir()).filePath(MarkerName);
}

void RemoveMarker(AppContext& ctx) {
    Unstage(MarkerPath(ctx));
    SyncFolder(ctx.prefix.dir());
}

// A file replaced where it lives when the machine reaches it through a link, as every save does.
QString Resolved(const QString& path) {
    // The canonical path is empty when the file does not exist, and then the path is used as
    // given.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString WineRunning(AppContext& ctx) {
    return WineRunningMessage(ctx.prefix.dir()) + QLatin1Char('.');
}

// `renamed` records which targets already hold their new content, so rollback and `unstageAll`
// know which staged files no longer exist.
struct Entry {
    QString name;
    QString target;
    QByteArray bytes;
    std::optional<QByteArray> old;
    QString staged;
    bool renamed = false;
};

}  // namespace

QString TargetOf(AppContext& ctx, const QString& name) {
    if (name == SystemIni) {
        const QString host =
            ctx.prefix.toHost(BackupSet::WindowsFolder(ctx) + QStringLiteral("\\system.ini"));
        // An empty host path stays empty, so `Publish` reports that the machine has no place for
        // the file.
        return host.isEmpty() ? host : Resolved(host);
    }
    HiveFiles hives(ctx.prefix.dir());
    if (name == SystemHive) return Resolved(hives.path(HiveId::LocalMachine));
    if (name == UserHive) return Resolved(hives.path(HiveId::CurrentUser));
    return {};
}

void SetCutHook(std::function<bool(int step)> hook) {
    g_cut = std::move(hook);
}

Outcome Publish(AppContext& ctx, const QList<File>& files, QString* error) {
    QList<Entry> entries;
    for (const File& file : files) {
        Entry e{file.name, TargetOf(ctx, file.name), file.bytes, {}, {}, false};
        if (e.target.isEmpty()) {
            *error = QStringLiteral("The Windows machine has no place for %1.").arg(file.name);
            return Outcome::Unchanged;
        }
        if (!ReadPlain(e.target, &e.old, error)) return Outcome::Unchanged;
        // A file already holding its bytes is dropped; an absent target never equals the bytes, so
        // it always stays in the list.
        if (e.old != e.bytes) entries.append(e);
    }
    // Nothing to change: no marker is written.
    if (entries.isEmpty()) return Outcome::Published;
    // Leftover staged files are cleared only when no marker exists, because a marker's staged
    // files are what `Resume` needs.
    if (!QFileInfo::exists(MarkerPath(ctx)))
        for (const Entry& e : entries) RemoveStaleStaged(e.target);
    if (WineServerRunning(ctx.prefix.dir())) {
        *error = WineRunning(ctx);
        return Outcome::Unchanged;
    }
    int step = 0;
    // Renamed entries are skipped because their staged path was moved onto the target.
    const auto unstageAll = [&] {
        for (const Entry& e : entries)
            if (!e.renamed && !e.staged.isEmpty()) Unstage(e.staged);
    };
    for (Entry& e : entries) {
        e.staged = Stage(e.target, e.bytes, error);
        if (e.staged.isEmpty()) {
            unstageAll();
            return Outcome::Unchanged;
        }
        // Stopping here leaves staged files but no marker; the next `Publish` clears them through
        // `RemoveStaleStaged`.
        if (Cut(step++)) return Outcome::Pending;
    }

    // One header line, then one line per entry: name, staged file name, old digest and new digest,
    // separated by tabs.
    QByteArray marker = kHeader + '\n';
    for (const Entry& e : entries)
        marker += e.name.toUtf8() + '\t' + QFile::encodeName(QFileInfo(e.staged).fileName()) +
                  '\t' + Digest(e.old) + '\t' + Digest(e.bytes) + '\n';
    QString why;
    if (!WriteFileAtomically(MarkerPath(ctx), marker, &why)) {
        unstageAll();
        *error = QStringLiteral("Cannot write %1: %2.").arg(MarkerPath(ctx), why);
        return Outcome::Unchanged;
    }
    if (Cut(step++)) return Outcome::Pending;
    // A server that started meanwhile would write its own hives back when it exits.
    if (WineServerRunning(ctx.prefix.dir())) {
        unstageAll();
        RemoveMarker(ctx);
        *error = WineRunning(ctx);
        return Outcome::Unchanged;
    }

    for (Entry& e : entries) {
        if (!Rename(e.staged, e.target, error)) {
            // What was put in place goes back, so that no file keeps half the restore.
            QStringList kept;
            for (const Entry& back : entries) {
                if (!back.renamed) continue;
                QString failed;
                // Rolls back each renamed target: the old content is written again, or the target
                // is removed when there was none.
                const bool undone = back.old ? WriteFileAtomically(back.target, *back.old, &failed)
                                             : QFile::remove(back.target);
                if (!undone) kept.append(back.target);
            }
            if (!kept.isEmpty()) {
                *error +=
                    QStringLiteral(" (already restored: %1)").arg(kept.join(QStringLiteral(", ")));
                // The marker stays, so `Resume` counts targets that already hold their new digest
                // as done and renames the rest.
                return Outcome::Pending;
            }
            unstageAll();
            RemoveMarker(ctx);
            return Outcome::Unchanged;
        }
        e.renamed = true;
        if (Cut(step++)) return Outcome::Pending;
    }
    RemoveMarker(ctx);
    return Outcome::Published;
}

void Resume(AppContext& ctx, QWidget* dialogParent) {
    using namespace modDialogs;
    const QString markerPath = MarkerPath(ctx);
    struct stat st;
    // No marker means nothing to finish; `lstat` counts even a link with the marker's name as
    // present.
    if (::lstat(QFile::encodeName(markerPath).constData(), &st) != 0) return;

    // The marker is kept, so the restore is tried again at the next start.
    if (WineServerRunning(ctx.prefix.dir())) {
        MsgBox(NotYet + kParagraph + WineRunning(ctx), vbExclamation | vbOKOnly, AppTitle,
               dialogParent);
        return;
    }
    std::optional<QByteArray> marker;
    QString why;
    QStringList done;
    QStringList failed;
    // A missing or unreadable marker, or one with a wrong header, gives a single failure; the
    // marker is still removed below.
    if (!ReadPlain(markerPath, &marker, &why) || !marker || !marker->startsWith(kHeader + '\n')) {
        failed.append(why.isEmpty() ? QStringLiteral("%1 cannot be read.").arg(markerPath) : why);
    } else {
        for (const QByteArray& line : marker->split('\n').mid(1)) {
            if (line.isEmpty()) continue;
            const QList<QByteArray> fields = line.split('\t');
            // A line without exactly four fields gets an empty name, and so an empty staged name
            // that fails the check below.
            const QString name = fields.size() == 4 ? QString::fromUtf8(fields[0]) : QString();
            const QString target = name.isEmpty() ? QString() : TargetOf(ctx, name);
            const QString stagedName = target.isEmpty() ? QString() : QFile::decodeName(fields[1]);
            // Only a file the restore made beside its own target is ever touched.
            if (!stagedName.startsWith(QLatin1Char('.') + QFileInfo(target).fileName() +
                                       kStagedInfix) ||
                stagedName.contains(QLatin1Char('/'))) {
                failed.append(QStringLiteral("%1 names no file of the restore.").arg(markerPath));
                continue;
            }
            const QString staged = QFileInfo(target).absolutePath() + QLatin1Char('/') + stagedName;
            std::optional<QByteArray> now;
            std::optional<QByteArray> copy;
            if (!ReadPlain(target, &now, &why)) {
                failed.append(why);
            } else if (Digest(now) == fields[3]) {
                done.append(target);
            } else if (Digest(now) != fields[2]) {
                failed.append(QStringLiteral("%1 was changed since.").arg(target));
            } else if (!ReadPlain(staged, &copy, &why) || Digest(copy) != fields[3]) {
                failed.append(
                    QStringLiteral("%1: its restored copy is missing or damaged.").arg(target));
            } else if (Rename(staged, target, &why)) {
                done.append(target);
            } else {
                failed.append(why);
            }
            // The staged file is removed in every case; after a successful rename its path no
            // longer exists.
            Unstage(staged);
        }
    }
    // The marker goes whatever the result, so an unfinished restore is reported only once.
    RemoveMarker(ctx);
    if (failed.isEmpty()) {
        // What was restored takes effect at the next start of Windows.
        ctx.RestartPending = true;
        MsgBox(Finished, vbInformation | vbOKOnly, AppTitle, dialogParent);
        return;
    }
    // The message lists what was restored, when anything was, and always what was not.
    QString text = NotFinished;
    if (!done.isEmpty())
        text += kParagraph + QStringLiteral("Restored:") + kLine + done.join(kLine);
    text += kParagraph + QStringLiteral("Not restored:") + kLine + failed.join(kLine);
    MsgBox(text, vbCritical | vbOKOnly, AppTitle, dialogParent);
}

}  // namespace RestoreJournal
