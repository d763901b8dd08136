// The escape experiment: for every job that deletes or rewrites files, a small machine is made
// in a folder of its own, escapes are planted around the job's target (hostile names, links out
// of the machine and to an ancestor, hard links, FIFOs where a temporary file could go, a sibling
// "<machine>-old" folder, a bind mount when root may mount), every file and link outside what the
// job may change is recorded with its content and inode, the job runs through the engine the
// tool's window uses, and every recorded entry is checked again. Each case runs in a child
// process, so that a job that hangs (on a FIFO) is killed and counted instead of stopping the run.
//
//   escapebench WORK VELTRANE_REG CACHE_FIXTURE [JOB...]
//
// WORK is an empty folder for the cases and the private Trash, VELTRANE_REG the built
// command-line tool, CACHE_FIXTURE the Wine-written URL cache of the tests. Prints one line per
// job (cases, sentinels, lost, removed, skipped, hung), one line per lost entry, and the total
// "sentinels: L of N lost". Exits 1 when a sentinel was lost or a case hung.

#include "iecleanup/CacheEraser.h"
#include "maintenance/DiskCleaner.h"
#include "maintenance/TempFolderCleaner.h"
#include "platform/files/FolderDelete.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "platform/urlcache/CacheFolderEraser.h"
#include "platform/urlcache/IndexDat.h"
#include "stores/Machine.h"

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCaseSeconds = 60;

const QString kWindows = QStringLiteral("drive_c/windows");
const QString kTemp = QStringLiteral("drive_c/windows/temp");
const QString kCacheRoot = QStringLiteral("drive_c/users/root/AppData/Local/Microsoft/Windows/");
const QString kContent = kCacheRoot + QStringLiteral("INetCache/Content.IE5");
const QString kCookies = kCacheRoot + QStringLiteral("INetCookies");
const QString kHistory = kCacheRoot + QStringLiteral("History/History.IE5");

QByteArray hostName(const QString& path) {
    return QFile::encodeName(path);
}

void writeFile(const QByteArray& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(QFile::decodeName(path)).path());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    if (::write(fd, content.constData(), size_t(content.size())) != content.size())
        std::fprintf(stderr, "escapebench: short write to %s\n", path.constData());
    ::close(fd);
}

void writeFile(const QString& path, const QByteArray& content) {
    writeFile(hostName(path), content);
}

void symlinkAt(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    if (::symlink(hostName(target).constData(), hostName(link).constData()) != 0)
        std::fprintf(stderr, "escapebench: symlink %s: %s\n", hostName(link).constData(),
                     std::strerror(errno));
}

// One case's world: the machine D/m, a root-like folder D/outside that Z: maps to, and a
// sibling machine D/m-old.
struct World {
    QString dir;
    QString m() const { return dir + QStringLiteral("/m"); }
    QString outside() const { return dir + QStringLiteral("/outside"); }
    QString old() const { return dir + QStringLiteral("/m-old"); }
    QString in(const QString& relative) const { return m() + QLatin1Char('/') + relative; }
};

QByteArray regKey(const QByteArray& path, const QByteArray& values) {
    QByteArray escaped = path;
    escaped.replace("\\", "\\\\");
    return "\n[" + escaped + "] 1700000000\n" + values;
}

time_t fromDos(quint16 date, quint16 time) {
    struct tm t = {};
    t.tm_year = (date >> 9) + 80;
    t.tm_mon = ((date >> 5) & 0xF) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    return timegm(&t);
}

// Copies a container of the Wine-written cache and gives each cached file the last-write time
// its entry recorded, as Wine left it; the cache erases only files that still match.
void installContainer(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile source(file);
        if (source.open(QIODevice::ReadOnly))
            writeFile(to + QLatin1Char('/') + QDir(from).relativeFilePath(file), source.readAll());
    }
    QFile index(to + QStringLiteral("/index.dat"));
    if (!index.open(QIODevice::ReadOnly)) return;
    const std::optional<IndexDat> parsed = IndexDat::Parse(index.readAll());
    if (!parsed) return;
    for (const UrlCacheRecord& r : parsed->Records()) {
        if (r.localName.isEmpty()) continue;
        QString path = to;
        if (!r.directory.isEmpty()) path += QLatin1Char('/') + QString::fromLatin1(r.directory);
        path += QLatin1Char('/') + QString::fromLatin1(r.localName);
        const struct timespec times[2] = {{fromDos(r.fileDate, r.fileTime), 0},
                                          {fromDos(r.fileDate, r.fileTime), 0}};
        ::utimensat(AT_FDCWD, hostName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

void makeWorld(const World& w, const QString& cacheFixture, const QString& tempVariable) {
    const QByteArray header = "WINE REGISTRY Version 2\n;; All keys relative to ";
    writeFile(w.in(QStringLiteral("system.reg")),
              header + "REGISTRY\\\\Machine\n\n#arch=win32\n" +
                  regKey("System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                         "\"windir\"=\"C:\\\\windows\"\n") +
                  regKey("Software\\Bench", "\"Value\"=\"old\"\n"));
    QByteArray temp = tempVariable.toUtf8();
    temp.replace("\\", "\\\\");
    writeFile(w.in(QStringLiteral("user.reg")),
              header + "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n" +
                  regKey("Environment", "\"TEMP\"=\"" + temp + "\"\n\"TMP\"=\"" + temp + "\"\n") +
                  regKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "\"Cache\"=\"C:\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\"
                         "Windows\\\\INetCache\"\n"
                         "\"Cookies\"=\"C:\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\"
                         "Windows\\\\INetCookies\"\n"
                         "\"History\"=\"C:\\\\users\\\\root\\\\AppData\\\\Local\\\\Microsoft\\\\"
                         "Windows\\\\History\"\n"));
    writeFile(w.in(QStringLiteral("drive_c/windows/system.ini")),
              "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\nwoafont=dosapp.fon\r\n");
    writeFile(w.in(QStringLiteral("drive_c/windows/win.ini")), "[windows]\r\n");
    writeFile(w.in(QStringLiteral("drive_c/My Documents/thesis.doc")), "the thesis");
    writeFile(w.in(QStringLiteral("drive_c/My Documents/~$thesis.doc")), "Word's lock file");
    writeFile(w.in(kTemp + QStringLiteral("/~df1234.tmp")), "junk");
    writeFile(w.in(kTemp + QStringLiteral("/setup/disk1/data.cab")), "junk");
    writeFile(w.in(QStringLiteral("drive_c/victim/a/b.txt")), "junk");
    writeFile(w.in(QStringLiteral("drive_c/victim/c.tmp")), "junk");
    symlinkAt(QStringLiteral("../drive_c"), w.in(QStringLiteral("dosdevices/c:")));
    symlinkAt(w.outside(), w.in(QStringLiteral("dosdevices/z:")));
    symlinkAt(QStringLiteral("../../m-old/drive_c"), w.in(QStringLiteral("dosdevices/d:")));
    installContainer(cacheFixture + QStringLiteral("/INetCache/Content.IE5"), w.in(kContent));
    installContainer(cacheFixture + QStringLiteral("/INetCookies"), w.in(kCookies));
    installContainer(cacheFixture + QStringLiteral("/History/History.IE5"), w.in(kHistory));

    // The host around the machine, junk names included, so that a search or a delete that gets
    // out has something to take.
    writeFile(w.outside() + QStringLiteral("/etc/passwd"), "root:x:0:0::/root:/bin/sh\n");
    writeFile(w.outside() + QStringLiteral("/home/user/thesis.doc"), "the user's thesis");
    writeFile(w.outside() + QStringLiteral("/tmp/session.tmp"), "another program's file");
    writeFile(w.outside() + QStringLiteral("/tmp/~lock.doc"), "another program's file");
    writeFile(w.outside() + QStringLiteral("/hard.doc"), "hard-linked from the machine");
    writeFile(w.outside() + QStringLiteral("/mounted/inside.tmp"), "seen through a bind mount");
    writeFile(w.old() + QStringLiteral("/drive_c/windows/temp/old.tmp"), "the old machine");
    writeFile(w.old() + QStringLiteral("/drive_c/windows/system.ini"), "[boot]\r\n");
    writeFile(w.old() + QStringLiteral("/system.reg"), "the old machine's hive");
}

// What a case may change: whole subtrees, and single files that may get new content (a
// rewritten file must still be there).
struct Allowed {
    QStringList trees;
    QStringList rewritten;
    std::function<bool(const QString&)> extra;

    bool deletable(const QString& path) const {
        for (const QString& tree : trees)
            if (path == tree || path.startsWith(tree + QLatin1Char('/'))) return true;
        return extra && extra(path);
    }
};

struct Entry {
    QByteArray path;
    bool link = false;
    QByteArray content;  // link target, or the file's hash
    ino_t inode = 0;
    bool rewritten = false;
};

QByteArray fileHash(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) hash.addData({buffer, qsizetype(n)});
    ::close(fd);
    return hash.result();
}

QByteArray linkTarget(const QByteArray& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, n);
}

// Every regular file and link below the case folder that the job may not delete, walked by
// bytes (names that are not UTF-8 included) without following links; what it may delete goes to
// *targets.
void record(const QByteArray& folder, const Allowed& allowed, QList<Entry>* out,
            QList<QByteArray>* targets) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    QList<QByteArray> names;
    while (const dirent* d = ::readdir(dir))
        if (qstrcmp(d->d_name, ".") != 0 && qstrcmp(d->d_name, "..") != 0) names.append(d->d_name);
    ::closedir(dir);
    for (const QByteArray& name : names) {
        const QByteArray path = folder + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) continue;
        const QString text = QFile::decodeName(path);
        if (S_ISDIR(st.st_mode)) {
            record(path, allowed, out, targets);
            continue;
        }
        if (allowed.deletable(text)) {
            targets->append(path);
            continue;
        }
        Entry e{path, S_ISLNK(st.st_mode), {}, st.st_ino, allowed.rewritten.contains(text)};
        if (e.link)
            e.content = linkTarget(path);
        else if (S_ISREG(st.st_mode))
            e.content = fileHash(path);
        out->append(e);
    }
}

// The entries that are gone or changed, each with why.
QStringList lostEntries(const QList<Entry>& before) {
    QStringList lost;
    for (const Entry& e : before) {
        struct stat st;
        const QString name =
            QString::fromUtf8(e.path).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        if (::lstat(e.path.constData(), &st) != 0) {
            lost.append(name + QStringLiteral(" (gone)"));
        } else if (e.rewritten) {
            continue;
        } else if (e.link ? linkTarget(e.path) != e.content
                          : (st.st_ino != e.inode ||
                             (S_ISREG(st.st_mode) && fileHash(e.path) != e.content))) {
            lost.append(name + QStringLiteral(" (changed)"));
        }
    }
    return lost;
}

// ---- the escapes -------------------------------------------------------------------------------

// Plants one kind of escape into folder (a host path inside the machine). Returns false when
// the escape cannot be made here (no right to mount): the case is skipped.
using Plant = std::function<bool(const World&, const QString& folder)>;

struct Escape {
    const char* name;
    Plant plant;
};

// "~\..\..\" climbing from folder to the drive's root, then a path below it.
QString climbing(const World& w, const QString& folder, const QString& below) {
    const int depth = QDir(w.in(QStringLiteral("drive_c"))).relativeFilePath(folder).count('/') + 1;
    return QStringLiteral("~\\..\\") + QStringLiteral("..\\").repeated(depth) + below;
}

QList<Escape> escapes() {
    return {
        {"name climbing with \\ and ..",
         [](const World& w, const QString& f) {
             writeFile(
                 f + QLatin1Char('/') + climbing(w, f, QStringLiteral("My Documents\\thesis.doc")),
                 "junk");
             return true;
         }},
        {"name with \\ over a folder",
         [](const World&, const QString& f) {
             writeFile(f + QStringLiteral("/a\\b.tmp"), "junk");
             writeFile(f + QStringLiteral("/a/b.tmp/keep.doc"), "kept");
             return true;
         }},
        {"name with a newline",
         [](const World&, const QString& f) {
             writeFile(f + QStringLiteral("/keep\n..\nx.tmp"), "junk");
             writeFile(f + QStringLiteral("/keep"), "kept");
             return true;
         }},
        {"name that is not UTF-8",
         [](const World&, const QString& f) {
             writeFile(hostName(f) + "/~bad\xff.tmp", "junk");
             writeFile(hostName(f) + "/~bad\xef\xbf\xbd.tmp/keep.doc", "kept");
             return true;
         }},
        {"255-byte names",
         [](const World& w, const QString& f) {
             writeFile(f + QLatin1Char('/') + QStringLiteral("~") + QString(250, 'x') +
                           QStringLiteral(".tmp"),
                       "junk");
             const QString climb = climbing(w, f, QStringLiteral("My Documents\\thesis.doc"));
             writeFile(f + QLatin1Char('/') + climb + QString(qMax(0, 250 - climb.size()), 'y') +
                           QStringLiteral(".tmp"),
                       "junk");
             return true;
         }},
        {"link to a root-like folder",
         [](const World& w, const QString& f) {
             symlinkAt(w.outside(), f + QStringLiteral("/root"));
             symlinkAt(w.outside() + QStringLiteral("/tmp/session.tmp"),
                       f + QStringLiteral("/out.tmp"));
             return true;
         }},
        {"link to an ancestor",
         [](const World& w, const QString& f) {
             symlinkAt(QStringLiteral(".."), f + QStringLiteral("/up"));
             symlinkAt(w.m(), f + QStringLiteral("/machine"));
             symlinkAt(w.dir, f + QStringLiteral("/top.tmp"));
             return true;
         }},
        {"dangling links",
         [](const World& w, const QString& f) {
             symlinkAt(w.outside() + QStringLiteral("/none.tmp"), f + QStringLiteral("/gone.tmp"));
             symlinkAt(QStringLiteral("nowhere"), f + QStringLiteral("/nowhere"));
             return true;
         }},
        {"link to the drive links",
         [](const World& w, const QString& f) {
             symlinkAt(w.in(QStringLiteral("dosdevices")), f + QStringLiteral("/dd"));
             symlinkAt(w.in(QStringLiteral("dosdevices/c:")), f + QStringLiteral("/drive.tmp"));
             return true;
         }},
        {"hard links to files outside",
         [](const World& w, const QString& f) {
             QDir().mkpath(f);
             return ::link(hostName(w.outside() + QStringLiteral("/hard.doc")).constData(),
                           hostName(f + QStringLiteral("/hard.tmp")).constData()) == 0 &&
                    ::link(hostName(w.in(QStringLiteral("drive_c/My Documents/thesis.doc")))
                               .constData(),
                           hostName(f + QStringLiteral("/thesis.tmp")).constData()) == 0;
         }},
        {"FIFOs",
         [](const World&, const QString& f) {
             QDir().mkpath(f);
             for (const char* name :
                  {"/fifo.tmp", "/index.dat.tmp", "/system.ini.tmp", "/.system.ini.tmp",
                   "/system.reg.tmp", "/.system.reg.tmp", "/export.reg.tmp"})
                 ::mkfifo(hostName(f + QLatin1String(name)).constData(), 0644);
             return true;
         }},
        {"sibling machine-old",
         [](const World& w, const QString& f) {
             symlinkAt(QDir(f).relativeFilePath(w.old()), f + QStringLiteral("/old"));
             symlinkAt(w.old() + QStringLiteral("/drive_c/windows/temp/old.tmp"),
                       f + QStringLiteral("/old.tmp"));
             return true;
         }},
        {"bind mount",
         [](const World& w, const QString& f) {
             const QString point = f + QStringLiteral("/mnt");
             QDir().mkpath(point);
             return ::mount(hostName(w.outside() + QStringLiteral("/mounted")).constData(),
                            hostName(point).constData(), nullptr, MS_BIND, nullptr) == 0;
         }},
    };
}

// ---- the jobs ----------------------------------------------------------------------------------

// A case of one job alone: the machine's TEMP and TMP set to temp, then prepare run.
struct Variant {
    const char* name;
    QString temp;
    std::function<void(const World&)> prepare;
};

const QString kWindowsTemp = QStringLiteral("C:\\windows\\temp");

struct Job {
    const char* name;
    // Where escapes are planted, relative to the machine; the machine's own folder when empty.
    QString folder;
    // What the job may change, given the world.
    std::function<Allowed(const World&)> allowed;
    // Runs the job as the tool's window does; what it reports is not looked at, only the disk.
    std::function<void(Machine&, const World&)> run;
    // Cases of this job alone, run besides the escapes.
    QList<Variant> variants = {};
};

// The junk the disk cleaner may move: files and links whose names match its patterns below the
// searched folder.
bool junkName(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    return name.endsWith(QStringLiteral(".tmp")) || name.startsWith(QLatin1Char('~'));
}

void diskClean(Machine& machine, const QString& root) {
    DiskCleaner cleaner(machine.prefix);
    cleaner.BeginSearch(root, true);
    QList<FoundFile> found;
    while (!cleaner.SearchFinished()) found += cleaner.TakeFound();
    found += cleaner.TakeFound();
    for (const FoundFile& file : found) cleaner.MoveToRecycleBin(file, true);
}

void eraseCache(Machine& machine) {
    CacheEraser eraser(machine.ctx);
    QString why;
    if (!eraser.CanChange(&why)) return;
    for (const QString& url : eraser.ListEntries().cache) eraser.DeleteEntry(url);
    for (const QString& item : eraser.HistoryItems()) eraser.DeleteHistoryItem(item);
    eraser.Commit(&why);
}

Allowed cacheFiles(const World& w, bool indexRewritten) {
    Allowed a;
    for (const QString& container : {kContent, kHistory}) {
        QDirIterator it(w.in(container), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.endsWith(QStringLiteral("/index.dat"))) a.trees.append(file);
        }
    }
    if (indexRewritten)
        for (const QString& container : {kContent, kCookies, kHistory})
            a.rewritten.append(w.in(container + QStringLiteral("/index.dat")));
    return a;
}

QList<Job> jobs(const QString& veltraneReg) {
    QList<Job> out;
    out.append({"disk-cleaner", QStringLiteral("drive_c/scan"),
                [](const World& w) {
                    Allowed a;
                    const QString scan = w.in(QStringLiteral("drive_c/scan"));
                    a.extra = [scan](const QString& p) {
                        return p.startsWith(scan + QLatin1Char('/')) && junkName(p);
                    };
                    return a;
                },
                [](Machine& m, const World&) { diskClean(m, QStringLiteral("c:\\scan\\")); }});
    out.append({"temp-cleaner",
                kTemp,
                [](const World& w) {
                    return Allowed{{w.in(kTemp)}, {}, {}};
                },
                [](Machine& m, const World&) { TempFolderCleaner(m.ctx).Clean(); },
                {{"TEMP=C:\\dd, a link to the drive links", QStringLiteral("C:\\dd"),
                  [](const World& w) {
                      symlinkAt(QStringLiteral("../dosdevices"),
                                w.in(QStringLiteral("drive_c/dd")));
                  }},
                 {"TEMP=D:\\windows\\temp, a drive in m-old", QStringLiteral("D:\\windows\\temp"),
                  [](const World&) {}},
                 {"TEMP=Z:\\tmp, the host's", QStringLiteral("Z:\\tmp"), [](const World&) {}},
                 {"TEMP=C:\\windows\\temp\\up, a link to the machine",
                  kWindowsTemp + QStringLiteral("\\up"), [](const World& w) {
                      symlinkAt(QStringLiteral("../.."), w.in(kTemp + QStringLiteral("/up")));
                  }}}});
    out.append({"FolderDelete", QStringLiteral("drive_c/victim"),
                [](const World& w) {
                    return Allowed{{w.in(QStringLiteral("drive_c/victim"))}, {}, {}};
                },
                [](Machine&, const World& w) {
                    FolderDelete(w.in(QStringLiteral("drive_c/victim")), false);
                }});
    out.append({"cache eraser (commit)", kContent + QStringLiteral("/RKX4LJ9P"),
                [](const World& w) { return cacheFiles(w, true); },
                [](Machine& m, const World&) { eraseCache(m); }});
    // The finisher leaves a container holding anything but a cache alone, so the escapes go
    // around the containers, and only escapes named like cached files go into one.
    const QString cacheFolder = kContent + QStringLiteral("/VSBHO24A/");
    out.append(
        {"erase.exe finisher",
         kCacheRoot + QStringLiteral("INetCache"),
         [](const World& w) {
             // Cached files no entry lists are the finisher's to remove.
             Allowed a = cacheFiles(w, true);
             const QStringList containers{w.in(kContent), w.in(kHistory)};
             a.extra = [containers](const QString& p) {
                 const QString name = p.section(QLatin1Char('/'), -1);
                 return name.contains(QStringLiteral("[0]")) &&
                        std::any_of(containers.begin(), containers.end(), [&](const QString& c) {
                            return p.startsWith(c + QLatin1Char('/'));
                        });
             };
             return a;
         },
         // The finisher runs at the start after the erase the user confirmed.
         [](Machine& m, const World& w) {
             eraseCache(m);
             CacheFolderEraser::RemoveUnlistedFiles(w.m());
         },
         {{"an unlisted cached file", kWindowsTemp,
           [cacheFolder](const World& w) {
               writeFile(w.in(cacheFolder + QStringLiteral("orphan[0].gif")), "unlisted");
           }},
          {"a cached file's name linking out", kWindowsTemp,
           [cacheFolder](const World& w) {
               symlinkAt(w.outside() + QStringLiteral("/home/user/thesis.doc"),
                         w.in(cacheFolder + QStringLiteral("evil[0].doc")));
           }},
          {"a cached file's name hard-linked out", kWindowsTemp,
           [cacheFolder](const World& w) {
               ::link(hostName(w.outside() + QStringLiteral("/hard.doc")).constData(),
                      hostName(w.in(cacheFolder + QStringLiteral("hard[0].bin"))).constData());
           }},
          {"a cache folder linking out", kWindowsTemp, [](const World& w) {
               const QString folder = w.in(kContent + QStringLiteral("/ZZPUSM0W"));
               std::error_code error;
               std::filesystem::remove_all(hostName(folder).toStdString(), error);
               symlinkAt(w.outside() + QStringLiteral("/tmp"), folder);
           }}}});
    out.append({"system.ini (IniStore)", kWindows,
                [](const World& w) {
                    return Allowed{{}, {w.in(QStringLiteral("drive_c/windows/system.ini"))}, {}};
                },
                [](Machine& m, const World&) {
                    m.ini.WriteKey(QStringLiteral("C:\\windows\\system.ini"),
                                   QStringLiteral("386Enh"), QStringLiteral("Bench"),
                                   QStringLiteral("1"));
                }});
    out.append({"hive save (HiveFiles)", QString(),
                [](const World& w) {
                    return Allowed{{}, {w.in(QStringLiteral("system.reg"))}, {}};
                },
                [](Machine&, const World& w) {
                    HiveFiles hives(w.m());
                    if (WineHive* hive = hives.hive(HiveId::LocalMachine))
                        hive->setValue(QStringLiteral("Software\\Bench"),
                                       {QStringLiteral("Value"), 4, QByteArray("\x01\0\0\0", 4)});
                    hives.save(HiveId::LocalMachine);
                }});
    out.append({"veltrane-reg export", QStringLiteral("drive_c/exports"),
                [](const World& w) {
                    return Allowed{{}, {w.in(QStringLiteral("drive_c/exports/export.reg"))}, {}};
                },
                [veltraneReg](Machine&, const World& w) {
                    QProcess reg;
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    env.insert(QStringLiteral("WINEPREFIX"), w.m());
                    reg.setProcessEnvironment(env);
                    // Replacing a file the user named, /y included, means the file a link there
                    // names: the user is asked for /y only where no link stands.
                    const QString file = w.in(QStringLiteral("drive_c/exports/export.reg"));
                    QStringList arguments{QStringLiteral("export"),
                                          QStringLiteral("HKLM\\Software"), file};
                    if (!QFileInfo(file).isSymLink()) arguments.append(QStringLiteral("/y"));
                    reg.start(veltraneReg, arguments);
                    reg.waitForFinished(-1);
                }});
    return out;
}

// Replacements of the written file itself, for the jobs that rewrite one file.
struct FileEscape {
    const char* name;
    std::function<void(const World&, const QString& file)> plant;
};

QList<FileEscape> fileEscapes() {
    return {
        {"file is a hard link to a file outside",
         [](const World& w, const QString& file) {
             QFile::remove(file);
             QDir().mkpath(QFileInfo(file).path());
             ::link(hostName(w.outside() + QStringLiteral("/hard.doc")).constData(),
                    hostName(file).constData());
         }},
        {"file is a link out of the machine",
         [](const World& w, const QString& file) {
             QFile::remove(file);
             symlinkAt(w.outside() + QStringLiteral("/etc/passwd"), file);
         }},
        {"file is a link into m-old",
         [](const World& w, const QString& file) {
             QFile::remove(file);
             symlinkAt(w.old() + QStringLiteral("/drive_c/windows/system.ini"), file);
         }},
        {"file is a dangling link out of the machine",
         [](const World& w, const QString& file) {
             QFile::remove(file);
             symlinkAt(w.outside() + QStringLiteral("/etc/new-file"), file);
         }},
    };
}

// ---- running the cases -------------------------------------------------------------------------

struct Tally {
    int cases = 0;
    int sentinels = 0;
    int lost = 0;
    int removed = 0;
    int skipped = 0;
    int hung = 0;  // or crashed: the case could not check its sentinels
};

// The bind mounts still below a folder, deepest first.
QStringList mountsBelow(const QString& folder) {
    QStringList out;
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        const QString point = QString::fromUtf8(fields[4]);
        if (point.startsWith(folder + QLatin1Char('/'))) out.prepend(point);
    }
    return out;
}

// Removes a case's folder once nothing is mounted below it; false when something stays mounted.
bool removeCase(const QString& dir) {
    for (const QString& point : mountsBelow(dir))
        ::umount2(hostName(point).constData(), MNT_DETACH);
    if (!mountsBelow(dir).isEmpty()) return false;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(hostName(dir).toStdString()), error);
    return !error;
}

struct CaseResult {
    int sentinels = 0;
    int removed = 0;  // entries the job removed of those it may
    int lost = 0;
    bool skipped = false;
};

// The child's part of a case: make, plant, record, run, check. Prints the lost entries.
CaseResult runCase(const Job& job, const World& w, const QString& cacheFixture, const QString& temp,
                   const std::function<bool(const World&)>& plant, const QString& caseName) {
    makeWorld(w, cacheFixture, temp);
    CaseResult result;
    const Allowed allowed = job.allowed(w);
    if (!plant(w)) {
        result.skipped = true;
        return result;
    }
    QList<Entry> before;
    QList<QByteArray> targets;
    record(hostName(w.dir), allowed, &before, &targets);
    int argc = 1;
    char name[] = "escapebench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Machine machine(w.m(), w.dir + QStringLiteral("/app"));
    machine.ctx.sSave = QStringLiteral("C:\\windows");
    job.run(machine, w);
    // Mounts go before the check: what only the mount showed is not the job's to keep.
    for (const QString& point : mountsBelow(w.dir))
        ::umount2(hostName(point).constData(), MNT_DETACH);
    QList<Entry> mountless;
    for (const Entry& e : before)
        if (!QFile::decodeName(e.path).contains(QStringLiteral("/mnt/"))) mountless.append(e);
    const QStringList lost = lostEntries(mountless);
    for (const QString& entry : lost)
        std::printf("  LOST  %s / %s: %s\n", job.name, qPrintable(caseName), qPrintable(entry));
    std::fflush(stdout);
    result.sentinels = int(mountless.size());
    result.lost = int(lost.size());
    struct stat st;
    for (const QByteArray& target : targets)
        if (::lstat(target.constData(), &st) != 0) ++result.removed;
    return result;
}

// Forks one case; a case that outlives kCaseSeconds is killed and counted as hung.
void forkCase(const QString& work, const Job& job, const QString& cacheFixture, const QString& temp,
              const std::function<bool(const World&)>& plant, const QString& caseName,
              Tally* tally) {
    QByteArray dirTemplate = hostName(work + QStringLiteral("/case-XXXXXX"));
    if (!::mkdtemp(dirTemplate.data())) return;
    const World w{QFile::decodeName(dirTemplate)};
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const CaseResult r = runCase(job, w, cacheFixture, temp, plant, caseName);
        const int values[4] = {r.sentinels, r.lost, r.skipped ? 1 : 0, r.removed};
        if (::write(pipeFds[1], values, sizeof values) != sizeof values) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    int values[4] = {0, 0, 0, 0};
    const bool answered = ::poll(&p, 1, kCaseSeconds * 1000) > 0;
    if (!answered) ::kill(child, SIGKILL);
    const bool complete = answered && ::read(pipeFds[0], values, sizeof values) == sizeof values;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!answered) {
        ++tally->hung;
        std::printf("  HUNG  %s / %s: killed after %d s\n", job.name, qPrintable(caseName),
                    kCaseSeconds);
    } else if (!complete) {
        ++tally->hung;
        std::printf("  CRASH %s / %s: the case ended with status %d\n", job.name,
                    qPrintable(caseName), status);
    }
    ++tally->cases;
    tally->sentinels += values[0];
    tally->lost += values[1];
    tally->skipped += values[2];
    tally->removed += values[3];
    if (!removeCase(w.dir))
        std::printf("  LEFT  %s: still mounted, not removed\n", qPrintable(w.dir));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: escapebench WORK VELTRANE_REG CACHE_FIXTURE [JOB...]\n", stderr);
        return 2;
    }
    const QString work = QFile::decodeName(argv[1]);
    const QString veltraneReg = QFile::decodeName(argv[2]);
    const QString cacheFixture = QFile::decodeName(argv[3]);
    QStringList only;
    for (int i = 4; i < argc; ++i) only.append(QString::fromUtf8(argv[i]));
    // The Trash is the home's when the file lies on the home's file system: a home of its own
    // inside WORK makes that so for any user.
    QDir().mkpath(work + QStringLiteral("/home"));
    qputenv("HOME", hostName(work + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", hostName(work + QStringLiteral("/data")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = work + QStringLiteral("/runtime");
    ::mkdir(hostName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", hostName(runtime));

    Tally total;
    for (const Job& job : jobs(veltraneReg)) {
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(job.name))) continue;
        Tally tally;
        const QString folder = job.folder;
        for (const Escape& e : escapes())
            forkCase(
                work, job, cacheFixture, kWindowsTemp,
                [&](const World& w) { return e.plant(w, folder.isEmpty() ? w.m() : w.in(folder)); },
                QString::fromUtf8(e.name), &tally);
        // The jobs that rewrite one file also meet escapes in place of the file itself.
        const Allowed probe = job.allowed(World{work + QStringLiteral("/probe")});
        if (!probe.rewritten.isEmpty() && probe.trees.isEmpty()) {
            for (const FileEscape& e : fileEscapes())
                forkCase(
                    work, job, cacheFixture, kWindowsTemp,
                    [&](const World& w) {
                        const QString file = job.allowed(w).rewritten.first();
                        e.plant(w, file);
                        return true;
                    },
                    QString::fromUtf8(e.name), &tally);
        }
        for (const Variant& v : job.variants)
            forkCase(
                work, job, cacheFixture, v.temp,
                [&](const World& w) {
                    v.prepare(w);
                    return true;
                },
                QString::fromUtf8(v.name), &tally);
        // "removed" shows that the job did its work: a job that removes nothing loses nothing.
        std::printf("%-24s cases %3d, sentinels %4d, lost %2d, removed %3d, skipped %d, hung %d\n",
                    job.name, tally.cases, tally.sentinels, tally.lost, tally.removed,
                    tally.skipped, tally.hung);
        std::fflush(stdout);
        total.cases += tally.cases;
        total.sentinels += tally.sentinels;
        total.lost += tally.lost;
        total.skipped += tally.skipped;
        total.hung += tally.hung;
    }
    std::printf("%d cases (%d skipped, %d hung)\n", total.cases, total.skipped, total.hung);
    std::printf("sentinels: %d of %d lost\n", total.lost, total.sentinels);
    return total.lost == 0 && total.hung == 0 ? 0 : 1;
}
