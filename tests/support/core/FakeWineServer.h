#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Stands in for a Wine server running on a prefix, as Debian's Wine lays it out: the prefix's
// file "wineserver" names a folder in /tmp that holds server-<dev>-<ino>/lock, and a process
// other than ours, working in server-<dev>-<ino>, holds a write lock on that file. start() forks
// that process; stop() ends it and leaves the unlocked lock file behind, as a server that exited
// does.
class FakeWineServer {
public:
    // Debian's Wine names the server's folder in the prefix and puts it under $TMPDIR (/tmp, or
    // elsewhere when the server was started with another TMPDIR); upstream Wine uses
    // /tmp/.wine-<uid>.
    enum class Layout { Debian, DebianOtherTmpDir, Upstream };

    explicit FakeWineServer(const QString& prefixDir, Layout layout = Layout::Debian)
        : m_prefixDir(prefixDir) {
        if (layout != Layout::Upstream) {
            if (layout == Layout::DebianOtherTmpDir) {
                QByteArray tmpDir = "/tmp/veltrane-tmpdir-XXXXXX";
                if (!::mkdtemp(tmpDir.data())) return;
                m_tmpDir = QString::fromLocal8Bit(tmpDir);
            }
            QByteArray folder =
                QFile::encodeName((m_tmpDir.isEmpty() ? QStringLiteral("/tmp") : m_tmpDir) +
                                  QStringLiteral("/veltrane-wine-XXXXXX"));
            if (!::mkdtemp(folder.data())) return;
            m_folder = QString::fromLocal8Bit(folder);
            m_ownsFolder = true;
            QFile name(QDir(prefixDir).filePath(QStringLiteral("wineserver")));
            if (name.open(QIODevice::WriteOnly))
                name.write(QFile::encodeName(QDir(m_folder).dirName()));
        } else {
            m_folder = QStringLiteral("/tmp/.wine-%1").arg(::getuid());
            m_ownsFolder = !QDir(m_folder).exists();
        }
        struct stat st;
        if (::stat(QFile::encodeName(prefixDir).constData(), &st) != 0) return;
        m_serverDir = QStringLiteral("%1/server-%2-%3")
                          .arg(m_folder, QString::number(quint64(st.st_dev), 16),
                               QString::number(quint64(st.st_ino), 16));
        QDir().mkpath(m_serverDir);
        m_lockPath = QFile::encodeName(m_serverDir + QStringLiteral("/lock"));
        QFile lock(QString::fromLocal8Bit(m_lockPath));
        lock.open(QIODevice::WriteOnly);
    }

    ~FakeWineServer() {
        stop();
        if (!m_serverDir.isEmpty()) QDir(m_serverDir).removeRecursively();
        if (m_ownsFolder) QDir(m_folder).removeRecursively();
        if (!m_tmpDir.isEmpty()) QDir(m_tmpDir).removeRecursively();
        QFile::remove(QDir(m_prefixDir).filePath(QStringLiteral("wineserver")));
    }

    FakeWineServer(const FakeWineServer&) = delete;
    FakeWineServer& operator=(const FakeWineServer&) = delete;

    // Returns once the child holds the lock.
    bool start() {
        int ready[2];
        int hold[2];
        if (m_lockPath.isEmpty() || ::pipe2(ready, O_CLOEXEC) != 0) return false;
        if (::pipe2(hold, O_CLOEXEC) != 0) return false;
        m_child = ::fork();
        if (m_child < 0) return false;
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            // The server works in its folder, as Wine's does.
            if (::chdir(QFile::encodeName(m_serverDir).constData()) != 0) ::_exit(1);
            const int fd = ::open(m_lockPath.constData(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLKW, &lock) == 0 ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char ok = 0;
        const bool locked = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        return locked;
    }

    void stop() {
        if (m_child <= 0) return;
        ::close(m_hold);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
    }

private:
    QString m_prefixDir;
    QString m_tmpDir;  // the other TMPDIR of Layout::DebianOtherTmpDir
    QString m_folder;
    QString m_serverDir;
    bool m_ownsFolder = false;
    QByteArray m_lockPath;
    pid_t m_child = -1;
    int m_hold = -1;
};
