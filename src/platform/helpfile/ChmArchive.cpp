/*
 * Opens a compiled HTML Help file in two stages. First its directory is read and checked in this
 * process. Then a forked child gives the file and that directory to chmlib and streams each wanted
 * stored file back through a pipe. The parent reads the stream under a time limit and a size
 * limit, reaps the child, and FromStream parses the stream into a map from folded names to
 * contents. A crash or hang inside chmlib therefore ends only the child and turns into an error
 * message. Later lookups go through Key, so names match whatever their case or leading slash.
 */
#include "platform/helpfile/ChmArchive.h"

#include "platform/helpfile/ChmDirectory.h"
#include "platform/text/TextExcerpt.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <chm_lib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The child's stream: "VCHM", then one record per stored file ('F', u32 name length, name in
// UTF-8, u64 data length, data), then the end record ('E', u32 status, u32 name length, name).
// Numbers are little-endian.
constexpr char kMagic[4] = {'V', 'C', 'H', 'M'};
constexpr char kFileTag = 'F';
constexpr char kEndTag = 'E';

// The status travels in the end record as a u32; the parent turns each value into a message and
// treats any other number as a damaged stream.
enum Status : quint32 {
    StatusOk = 0,
    StatusNotHelpFile = 1,
    StatusTooLarge = 2,
    StatusUnreadable = 3,
};

// ---- The child: plain C calls only, as befits a process forked from a threaded one. ----

bool WriteAll(int fd, const void* data, size_t size) {
    // Loops because a pipe write may take fewer bytes than asked. EINTR retries, and a zero or
    // failed write, such as EPIPE once the parent has stopped reading, returns false.
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteU32(int fd, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    return WriteAll(fd, &le, sizeof le);
}

bool WriteU64(int fd, quint64 value) {
    const quint64 le = qToLittleEndian(value);
    return WriteAll(fd, &le, sizeof le);
}

// Running counts for the limits, plus the status and the name of the failing file that the end
// record reports.
struct DumpState {
    int fd = -1;
    quint64 total = 0;
    int count = 0;
    quint32 status = StatusOk;
    const char* failed = "";
    bool broken = false;  // the pipe is gone: nobody reads any more
};

// Of the stored files the pages and pictures, and of the special ones only the one that names
// the contents, index and start page.
bool IsWanted(const QByteArray& name) {
    // Names must be absolute and must not end in a slash: "/page.htm" is wanted, "/#TOPICS" is
    // not, and "/#SYSTEM" is.
    if (!name.startsWith('/') || name.endsWith('/')) return false;
    if (name.startsWith("/#") || name.startsWith("/$")) return name == "/#SYSTEM";
    return true;
}

// Reads one stored file and writes its record; false ends the dump.
bool DumpOne(chmFile* h, const ChmDirectory::Entry& entry, DumpState* state) {
    // The count is raised before the check, so the file that would be number MaxFiles+1 stops the
    // dump. The length is compared with what is left under MaxTotalBytes instead of being added to
    // the total first.
    if (++state->count > ChmArchive::MaxFiles ||
        entry.length > quint64(ChmArchive::MaxTotalBytes) - state->total) {
        state->status = StatusTooLarge;
        return false;
    }
    chmUnitInfo ui{};
    ui.start = entry.start;
    ui.length = entry.length;
    ui.space = int(entry.section);
    std::memcpy(ui.path, entry.name.constData(), size_t(entry.name.size()));
    const quint64 length = entry.length;
    // An empty file still gets a one-byte buffer, so a null from malloc means only failure; chmlib
    // is not called for it.
    auto* buffer = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    if (!buffer) {
        state->status = StatusTooLarge;
        return false;
    }
    const LONGINT64 got = length ? chm_retrieve_object(h, &ui, buffer, 0, LONGINT64(length)) : 0;
    // A short read counts as a failure, and the entry's name is kept for the message.
    if (got < 0 || quint64(got) != length) {
        std::free(buffer);
        state->status = StatusUnreadable;
        state->failed = entry.name.constData();
        return false;
    }
    state->total += length;
    const size_t nameLength = size_t(entry.name.size());
    const bool written = WriteAll(state->fd, &kFileTag, 1) && WriteU32(state->fd, nameLength) &&
                         WriteAll(state->fd, entry.name.constData(), nameLength) &&
                         WriteU64(state->fd, length) && WriteAll(state->fd, buffer, length);
    std::free(buffer);
    // A failed write means the parent no longer reads, so no end record is attempted.
    if (!written) state->broken = true;
    return written;
}

[[noreturn]] void RunChild(const char* path, const ChmDirectory& directory, int fd) {
    // The parent's crash handlers (test runners, sanitizers) must not run here, the child must
    // not outlive the parent, and a crash leaves no core file and prints nothing.
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        std::signal(sig, SIG_DFL);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of killing the
    // child, and the dump stops through broken.
    std::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_DUMPABLE, 0);
    // Standard error goes to /dev/null, and LIBC_FATAL_STDERR_ makes glibc send its fatal messages
    // there too instead of to the terminal.
    if (const int devnull = ::open("/dev/null", O_WRONLY); devnull >= 0) ::dup2(devnull, 2);
    ::setenv("LIBC_FATAL_STDERR_", "1", 1);

    // Exit status 1 marks the stream as failed for the parent.
    if (!WriteAll(fd, kMagic, sizeof kMagic)) ::_exit(1);
    DumpState state;
    state.fd = fd;
    // chmlib opens the file again by its path, inside the child.
    chmFile* h = chm_open(path);
    if (!h) {
        state.status = StatusNotHelpFile;
    } else {
        // The directory read and checked before the fork, not chmlib's own walk of it.
        for (const ChmDirectory::Entry& entry : directory.entries())
            if (IsWanted(entry.name) && !DumpOne(h, entry, &state)) break;
        chm_close(h);
    }
    // A broken pipe ends the child with status 1 and no end record.
    if (state.broken) ::_exit(1);
    // The failing name is cut at CHM_MAX_PATHLEN, the same limit that FromStream accepts.
    const size_t failedLength = ::strnlen(state.failed, CHM_MAX_PATHLEN);
    const bool ended = WriteAll(fd, &kEndTag, 1) && WriteU32(fd, state.status) &&
                       WriteU32(fd, failedLength) && WriteAll(fd, state.failed, failedLength);
    ::_exit(ended ? 0 : 1);
}

// ---- The parent. ----

qint64 NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock, so the deadline does not move when the wall clock is
    // changed.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

enum class ReadEnd { Eof, TimedOut, TooLong, Failed };

// Reads the child's stream until it ends, the time is up or it grows beyond any valid stream.
ReadEnd ReadStream(int fd, QByteArray& out) {
    // The largest stream a valid child can write: all file data at its limit, plus 1024 bytes per
    // allowed file for its tag, name and lengths.
    constexpr qint64 kLimit = ChmArchive::MaxTotalBytes + qint64(ChmArchive::MaxFiles) * 1024;
    const qint64 deadline = NowMs() + ChmArchive::TimeoutMs;
    char buffer[65536];
    for (;;) {
        // Each poll waits only for the time left until the one deadline, so TimeoutMs bounds the
        // whole read and not each wait.
        const qint64 left = deadline - NowMs();
        if (left <= 0) return ReadEnd::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ReadEnd::Failed;
        if (ready == 0) return ReadEnd::TimedOut;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return ReadEnd::Failed;
        if (n == 0) return ReadEnd::Eof;
        // Checked before appending, so the buffer never grows past kLimit.
        if (out.size() + n > kLimit) return ReadEnd::TooLong;
        out.append(buffer, n);
    }
}

QString Damaged(const QString& path, const QString& why) {
    return QStringLiteral("The help file %1 is damaged: %2.")
        .arg(QDir::toNativeSeparators(path), why);
}

QString NotHelpFile(const QString& path) {
    return QStringLiteral("The file %1 is not a compiled HTML Help file.")
        .arg(QDir::toNativeSeparators(path));
}

// Reads little-endian numbers and byte runs from the stream, never past its end.
class StreamReader {
public:
    // Holds a reference, so the array must outlive the reader.
    explicit StreamReader(const QByteArray& data) : m_data(data) {}
    bool bytes(qint64 count, QByteArray* out) {
        // A count beyond what remains fails without moving the position, so a length field larger
        // than the stream is caught here.
        if (count < 0 || count > m_data.size() - m_pos) return false;
        if (out) *out = m_data.mid(m_pos, count);
        m_pos += count;
        return true;
    }
    bool u8(char* out) {
        QByteArray b;
        if (!bytes(1, &b)) return false;
        *out = b[0];
        return true;
    }
    bool u32(quint32* out) {
        QByteArray b;
        if (!bytes(4, &b)) return false;
        *out = qFromLittleEndian<quint32>(b.constData());
        return true;
    }
    bool u64(quint64* out) {
        QByteArray b;
        if (!bytes(8, &b)) return false;
        *out = qFromLittleEndian<quint64>(b.constData());
        return true;
    }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    const QByteArray& m_data;
    qint64 m_pos = 0;
};

}  // namespace

std::optional<ChmArchive> ChmArchive::Open(const QString& path, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    const QString shown = QDir::toNativeSeparators(path);
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a symbolic link to a regular file is accepted.
    if (::stat(nativePath.constData(), &st) != 0)
        return fail(QStringLiteral("The help file %1 cannot be read: %2.")
                        .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("The help file %1 is a folder, not a file.").arg(shown));
    // A pipe or a device would keep the reader waiting.
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("The help file %1 is not a regular file.").arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("The help file %1 cannot be read: %2.").arg(shown, file.errorString()));
    // Seeks and reads the open file; a failed seek yields an empty array.
    const ChmDirectory::Reader read = [&file](quint64 offset, qint64 length) {
        return file.seek(qint64(offset)) ? file.read(length) : QByteArray();
    };
    ChmDirectory::Problem problem;
    const std::optional<ChmDirectory> directory =
        ChmDirectory::Read(quint64(file.size()), read, &problem);
    // Closed before the fork; the child opens the file on its own through chmlib.
    file.close();
    if (!directory)
        return fail(problem.refusal == ChmDirectory::Refusal::NotHelpFile
                        ? NotHelpFile(path)
                        : Damaged(path, problem.why));

    int fds[2];
    // O_CLOEXEC keeps the pipe out of any program this process starts later.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(QStringLiteral("The help file %1 cannot be read: %2.")
                        .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t pid = ::fork();
    if (pid < 0) {
        // errno is saved before close can change it.
        const int saved = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(QStringLiteral("The help file %1 cannot be read: %2.")
                        .arg(shown, QString::fromLocal8Bit(std::strerror(saved))));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // RunChild never returns, so the child never runs the parent's code below.
        RunChild(nativePath.constData(), *directory, fds[1]);
    }
    ::close(fds[1]);
    QByteArray stream;
    const ReadEnd end = ReadStream(fds[0], stream);
    ::close(fds[0]);
    // Unless the stream reached its end, the child is killed. In every case it is waited for, so
    // no zombie is left.
    if (end != ReadEnd::Eof) ::kill(pid, SIGKILL);
    int status = 0;
    // Retries only while a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    // A timeout or an oversized stream is reported first, since after a kill the exit status adds
    // nothing.
    if (end == ReadEnd::TimedOut)
        return fail(Damaged(
            path,
            QStringLiteral("reading it did not end within %1 seconds").arg(TimeoutMs / 1000)));
    if (end == ReadEnd::TooLong)
        return fail(QStringLiteral("The help file %1 holds more than %2 MB.")
                        .arg(shown)
                        .arg(MaxTotalBytes / (1024 * 1024)));
    // A usable stream needs both a read that reached end of file and a normal exit with status 0.
    if (end == ReadEnd::Failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(Damaged(path, QStringLiteral("its tables cannot be read")));
    return FromStream(stream, path, error);
}

std::optional<ChmArchive> ChmArchive::FromStream(const QByteArray& stream, const QString& path,
                                                 QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    const QString broken = Damaged(path, QStringLiteral("its tables cannot be read"));
    StreamReader in(stream);
    QByteArray magic;
    if (!in.bytes(4, &magic) || magic != QByteArray(kMagic, 4)) return fail(broken);

    ChmArchive archive;
    qint64 total = 0;
    for (;;) {
        char tag = 0;
        if (!in.u8(&tag)) return fail(broken);
        if (tag == kEndTag) break;
        if (tag != kFileTag) return fail(broken);
        quint32 nameLength = 0;
        QByteArray name;
        quint64 length = 0;
        QByteArray data;
        // Each record is checked again in this process before its data is taken: the name must
        // hold 1 to CHM_MAX_PATHLEN bytes, and the length must fit in what MaxTotalBytes leaves.
        if (!in.u32(&nameLength) || nameLength == 0 || nameLength > CHM_MAX_PATHLEN ||
            !in.bytes(nameLength, &name) || !in.u64(&length) ||
            length > quint64(MaxTotalBytes - total) || !in.bytes(qint64(length), &data))
            return fail(broken);
        // More than MaxFiles records means the stream is not one the child writes.
        if (archive.m_names.size() >= MaxFiles) return fail(broken);
        total += qint64(length);
        const QString decoded = QString::fromUtf8(name);
        const QString key = Key(decoded);
        // Names count as equal after Key folds case and slash, and a skipped duplicate still
        // counts toward total.
        if (archive.m_files.contains(key)) continue;  // the first of two equal names wins
        archive.m_names.append(decoded);
        archive.m_files.insert(key, data);
    }
    quint32 status = 0;
    quint32 failedLength = 0;
    QByteArray failed;
    // Nothing may follow the end record; any trailing bytes make the whole stream invalid.
    if (!in.u32(&status) || !in.u32(&failedLength) || failedLength > CHM_MAX_PATHLEN ||
        !in.bytes(failedLength, &failed) || !in.atEnd())
        return fail(broken);
    // Only StatusOk returns the archive; for any other status the files already parsed are
    // dropped.
    switch (status) {
        case StatusOk:
            return archive;
        case StatusNotHelpFile:
            return fail(NotHelpFile(path));
        case StatusTooLarge:
            return fail(QStringLiteral("The help file %1 holds more than %2 MB or %3 files.")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(MaxTotalBytes / (1024 * 1024))
                            .arg(MaxFiles));
        case StatusUnreadable:
            return fail(Damaged(
                path, QStringLiteral("its page %1 cannot be read").arg(PrintableExcerpt(failed))));
        default:
            return fail(broken);
    }
}

// Folds case and adds a leading slash: "Index.HTM" and "/index.htm" both become "/index.htm".
QString ChmArchive::Key(const QString& name) {
    QString key = name.toLower();
    if (!key.startsWith(QLatin1Char('/'))) key.prepend(QLatin1Char('/'));
    return key;
}

bool ChmArchive::contains(const QString& name) const {
    return m_files.contains(Key(name));
}

// A missing name yields an empty array, as does a stored empty file; contains tells the two apart.
QByteArray ChmArchive::file(const QString& name) const {
    return m_files.value(Key(name));
}
