/*
 * Runs the veltrane-clean program as a child process against Wine prefixes built for each test,
 * then checks its exit code, its JSON or text output and the disk before and after. Machine builds
 * a prefix holding a URL cache, junk on drive C: and a populated temporary folder. Runner starts
 * the binary with a home and data folder of its own, so a real Trash or Wine setup is never used.
 * Items and Cleaner pick results out of the JSON answer. Snapshot records a whole tree so that two
 * snapshots compare equal only if nothing changed, and CacheUrls reads the index files back to see
 * which cache entries remain.
 */
#include "platform/urlcache/IndexDat.h"
#include "support/core/FakeWineServer.h"
#include "support/core/FileTree.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "support/core/UrlCacheFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Doubles each backslash in the key path and puts it in brackets followed by a fixed number, then
// the value lines. For example, the path Software\Wine becomes [Software\\Wine].
QByteArray Key(const QByteArray& path, const QByteArray& values = {}) {
    QByteArray escaped = path;
    escaped.replace("\\", "\\\\");
    return "\n[" + escaped + "] 1700000000\n" + values;
}

QByteArray WineVersion(const QByteArray& version) {
    // With "win98" this yields the Software\Wine key with the line "Version"="win98".
    return Key("Software\\Wine", "\"Version\"=\"" + version + "\"\n");
}

// code stays -1 unless the program exited normally, so a crash never passes as a real exit code.
struct Result {
    int code = -1;
    QByteArray out;
    QString err;

    // A stdout that is not a JSON object gives an empty object, so later lookups find nothing
    // rather than throwing.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

// A Windows machine whose URL cache Wine wrote, with junk on drive C: and things in the
// temporary folder.
struct Machine {
    explicit Machine(const QByteArray& version = "win98")
        : prefix({}, WineVersion(version) + UrlCacheFixture::ShellFolders()) {
        UrlCacheFixture::Install(prefix);
        // Each entry is a path and a size in bytes, and a trailing slash makes an empty folder. Of
        // drive C:'s root files, left.chk (12) and games/save.old (300) are the expected junk, 312
        // bytes in all; games/keep.sav must stay.
        FileTree::Make(prefix.path(QStringLiteral("drive_c")),
                       {"left.chk 12", "games/save.old 300", "games/keep.sav 5",
                        "windows/temp/setup/disk1/data.cab 40", "windows/temp/log.txt 7",
                        "windows/temp/empty/"});
    }

    QString drive(const QString& relative) const {
        return prefix.path(QStringLiteral("drive_c/") + relative);
    }

    TempPrefix prefix;
};

// The program run as a script would, with a home and a Trash of the test's own.
class Runner {
public:
    // Both folders must exist before a run, because the child's HOME and XDG_DATA_HOME point at
    // them.
    Runner() {
        QDir().mkpath(home());
        QDir().mkpath(data());
    }
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    // The Trash under XDG_DATA_HOME, where removed junk is expected to be moved.
    QString trash() const { return data() + QStringLiteral("/Trash/files"); }

    Result run(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // WINEPREFIX is removed so that the child cannot pick up the caller's prefix; every
        // machine must come from the arguments or from the search under the runner's own home.
        env.remove(QStringLiteral("WINEPREFIX"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("VELTRANE_APP_DIR"), buildAppDir());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(veltraneCleanBinary(), args);
        // The wait is capped at two minutes; a run that does not exit normally is reported as code
        // -1.
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }
    Result run(const Machine& m, QStringList args) const {
        // Puts --prefix first, so the machine's folder comes before the test's own options and
        // command.
        return run(QStringList{QStringLiteral("--prefix"), m.prefix.dir()} + args);
    }

private:
    QTemporaryDir m_dir;
};

// Every cleaner the program has; help output and whole-machine runs are checked against all five.
const QStringList kAll = {"junk", "temp", "ie-cache", "cookies", "history"};

// "cleaner status path" for every item of a JSON answer.
QStringList Items(const QJsonObject& answer, const QString& status = {}) {
    // Each entry reads "cleaner path", for example "junk C:\left.chk". An empty status takes items
    // of every status. The list is sorted so that comparisons do not depend on the program's
    // output order.
    QStringList out;
    for (const QJsonValue& machine : answer[QStringLiteral("machines")].toArray())
        for (const QJsonValue& cleaner : machine[QStringLiteral("cleaners")].toArray())
            for (const QJsonValue& item : cleaner[QStringLiteral("items")].toArray())
                if (status.isEmpty() || item[QStringLiteral("status")].toString() == status)
                    out.append(cleaner[QStringLiteral("cleaner")].toString() + QLatin1Char(' ') +
                               item[QStringLiteral("path")].toString());
    out.sort();
    return out;
}

// Searches only the machine at the given index and returns an empty object when no cleaner has
// that name, which tests check with isEmpty.
QJsonObject Cleaner(const QJsonObject& answer, const QString& name, int machine = 0) {
    for (const QJsonValue& c :
         answer[QStringLiteral("machines")][machine][QStringLiteral("cleaners")].toArray())
        if (c[QStringLiteral("cleaner")].toString() == name) return c.toObject();
    return {};
}

// Every entry below a folder with its kind and content; links are not followed.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    // Keyed by absolute path in a sorted map. A symlink is recorded as its target, a folder as
    // "folder", and a file as its content, so comparing two snapshots catches any added, removed,
    // retargeted or rewritten entry.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink())
            out[path] = "link " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            out[path] = "folder";
        else {
            QFile f(path);
            out[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable";
        }
    }
    return out;
}

// The URLs the machine's index files list now, read as the tool's cache reader reads them.
QStringList CacheUrls(const Machine& m, const QString& containerDir) {
    QFile file(m.prefix.path(UrlCacheFixture::IndexOf(containerDir)));
    // A missing or unparsable index gives an empty list, the same as an emptied one, so tests that
    // need the index to survive check for the file separately.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::optional<IndexDat> index = IndexDat::Parse(file.readAll());
    QStringList urls;
    if (index)
        for (const UrlCacheRecord& r : index->Records()) urls.append(QString::fromLatin1(r.url));
    urls.sort();
    return urls;
}

QStringList FixtureUrls(const QString& container) {
    // The sorted URLs the fixture put in a container: what CacheUrls must return for a container
    // that no cleaner touched.
    QStringList urls;
    for (const UrlCacheFixture::Listed& e : UrlCacheFixture::Entries(container))
        urls.append(QString::fromLatin1(e.url));
    urls.sort();
    return urls;
}

}  // namespace

class tst_VeltraneClean : public QObject {
    Q_OBJECT

private slots:
    void commandsNotUnderstood_data();
    void commandsNotUnderstood();
    void previewThenCleanRemovesExactlyWhatWasListed();
    void listCountsWhatPreviewShows();
    void eachCacheCleanerTakesOnlyItsOwnEntries_data();
    void eachCacheCleanerTakesOnlyItsOwnEntries();
    void textOutputNamesEveryItem();
    void nothingChangesWhileWineRuns();
    void junkOutsideTheMachineStays();
    void escapesAroundTheTemporaryFolder();
    void mountInsideTheTemporaryFolderStays();
    void machinesOfOtherVersionsAreSkipped();
    void allMachinesFindsTheUsualPlaces();
};

void tst_VeltraneClean::commandsNotUnderstood_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Each row gives the arguments and a part of the error message that stderr must contain.
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"wipe"} << "unknown command \"wipe\"";
    QTest::newRow("unknown cleaner")
        << QStringList{"clean", "registry"} << "unknown cleaner \"registry\"";
    QTest::newRow("clean without cleaners") << QStringList{"clean"} << "name the cleaners to run";
    QTest::newRow("preview without cleaners")
        << QStringList{"preview", "--json"} << "name the cleaners to preview";
    QTest::newRow("bad drive") << QStringList{"--drive", "cc", "list"}
                               << "--drive takes a drive letter such as c:, not \"cc\"";
    QTest::newRow("drive without letter")
        << QStringList{"list", "--drive"} << "--drive needs an argument";
    QTest::newRow("empty prefix") << QStringList{"--prefix", "", "list"}
                                  << "--prefix needs a folder";
    QTest::newRow("prefix and all machines")
        << QStringList{"--prefix", "/x", "--all-machines", "list"} << "either --prefix or";
    QTest::newRow("unknown option") << QStringList{"list", "--force"} << "unknown option --force";
}

void tst_VeltraneClean::commandsNotUnderstood() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Runner runner;
    const Result r = runner.run(args);
    // Exit code 2 marks arguments the program did not understand, and the error must point to
    // --help, with nothing on stdout.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("veltrane-clean --help")));
    QVERIFY(r.out.isEmpty());
    // Nothing was looked for, let alone made: no default machine.
    QVERIFY(QDir(runner.data()).isEmpty());

    // The same runner is reused, so the check above that the data folder is empty came before any
    // successful run.
    const Result help = runner.run({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    for (const QString& word : kAll + QStringList{"list", "preview", "clean", "--all-machines"})
        QVERIFY2(help.out.contains(word.toUtf8()), qPrintable(word));
}

void tst_VeltraneClean::previewThenCleanRemovesExactlyWhatWasListed() {
    Machine m;
    // A read-only file stays where the temporary folder's cleaner finds it, and so its folder.
    FileTree::Make(m.drive(QStringLiteral("windows/temp")), {"locked/held.dat 3"});
    // Only the owner's read permission is left on the file, and the expected results below rely on
    // the cleaner leaving it, together with the locked folder that holds it.
    QFile::setPermissions(m.drive(QStringLiteral("windows/temp/locked/held.dat")),
                          QFile::ReadOwner);
    Runner runner;
    const auto before = Snapshot(m.prefix.dir());

    const Result preview = runner.run(m, QStringList{"--json", "preview"} + kAll);
    // Exit code 1 means something would stay; the snapshot proves a preview writes nothing, not
    // even to the URL cache.
    QCOMPARE(preview.code, 1);  // the read-only file would stay
    QCOMPARE(Snapshot(m.prefix.dir()), before);
    const QStringList going = Items(preview.json(), QStringLiteral("goes"));
    const QStringList staying = Items(preview.json(), QStringLiteral("stays"));
    QVERIFY(going.contains(QStringLiteral("junk C:\\left.chk")));
    QVERIFY(going.contains(QStringLiteral("junk C:\\games\\save.old")));
    QVERIFY(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\setup\\disk1\\data.cab")));
    // Folders are listed with a trailing backslash, and paths under the temporary folder are in
    // upper case as WINDOWS\TEMP.
    QVERIFY(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\setup\\")));
    QVERIFY(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\empty\\")));
    QVERIFY(going.contains(QStringLiteral("cookies Cookie:root@www.example.com/")));
    QVERIFY(
        going.contains(QStringLiteral("history Visited: root@http://www.example.com/index.html")));
    QVERIFY(going.contains(QStringLiteral("ie-cache http://www.example.org/images/logo.gif")));
    QCOMPARE(staying, (QStringList{"temp C:\\WINDOWS\\TEMP\\locked\\",
                                   "temp C:\\WINDOWS\\TEMP\\locked\\held.dat"}));
    // The three URL-cache cleaners together list exactly as many items as the fixture has entries,
    // none twice and none left out.
    QCOMPARE(going.filter(QRegularExpression("^(ie-cache|cookies|history) ")).size(),
             UrlCacheFixture::Entries().size());
    QCOMPARE(Cleaner(preview.json(), QStringLiteral("junk"))[QStringLiteral("bytes")].toInt(), 312);

    const Result clean = runner.run(m, QStringList{"--json", "clean"} + kAll);
    QCOMPARE(clean.code, 1);
    // The clean must remove exactly the set the preview said would go and leave exactly the set it
    // said would stay.
    QCOMPARE(Items(clean.json(), QStringLiteral("removed")), going);
    QCOMPARE(Items(clean.json(), QStringLiteral("stayed")), staying);

    // On disk: the junk is in the Trash, the temporary folder holds only what stays, every
    // cache entry is gone with its file, and nothing else changed.
    QVERIFY(!QFileInfo::exists(m.drive(QStringLiteral("left.chk"))));
    // The junk is moved, not deleted: save.old arrives in the Trash with its 300 bytes.
    QCOMPARE(QFileInfo(runner.trash() + QStringLiteral("/save.old")).size(), 300);
    QVERIFY(QFileInfo::exists(m.drive(QStringLiteral("games/keep.sav"))));
    QCOMPARE(QDir(m.drive(QStringLiteral("windows/temp")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"locked"});
    QVERIFY(QFileInfo::exists(m.drive(QStringLiteral("windows/temp/locked/held.dat"))));
    for (const QString& dir : {UrlCacheFixture::ContentDir(), UrlCacheFixture::CookiesDir(),
                               UrlCacheFixture::HistoryDir()})
        QCOMPARE(CacheUrls(m, dir), QStringList());
    QVERIFY(!QFileInfo::exists(
        m.prefix.path(UrlCacheFixture::CookiesDir() + QStringLiteral("/QQOMO24A.txt"))));
    // The index files stay in place with no records left, rather than being deleted.
    QVERIFY(
        QFileInfo::exists(m.prefix.path(UrlCacheFixture::IndexOf(UrlCacheFixture::ContentDir()))));

    // A second run finds nothing more to take.
    const Result again = runner.run(m, QStringList{"--json", "preview"} + kAll);
    // Repeating the preview after the clean shows the clean left nothing that a cleaner would
    // take.
    QCOMPARE(Items(again.json(), QStringLiteral("goes")), QStringList());
}

void tst_VeltraneClean::listCountsWhatPreviewShows() {
    Machine m;
    Runner runner;
    const Result list = runner.run(m, {QStringLiteral("--json"), QStringLiteral("list")});
    QCOMPARE(list.code, 0);
    const Result preview = runner.run(m, QStringList{"--json", "preview"} + kAll);
    QCOMPARE(preview.code, 0);
    for (const QString& name : kAll) {
        const QJsonObject listed = Cleaner(list.json(), name);
        const QJsonObject previewed = Cleaner(preview.json(), name);
        QVERIFY2(!listed.isEmpty(), qPrintable(name));
        QVERIFY(!listed.contains(QStringLiteral("items")));
        // list must report the same count and bytes as preview for each cleaner, but without
        // items; preview's items must number exactly its count.
        QCOMPARE(listed[QStringLiteral("count")], previewed[QStringLiteral("count")]);
        QCOMPARE(listed[QStringLiteral("bytes")], previewed[QStringLiteral("bytes")]);
        QCOMPARE(previewed[QStringLiteral("items")].toArray().size(),
                 previewed[QStringLiteral("count")].toInt());
    }
    QCOMPARE(Cleaner(list.json(), QStringLiteral("cookies"))[QStringLiteral("bytes")].toInt(),
             152 + 72 + 75);
    // Without subfolders the junk search stays in the root folder.
    const Result root = runner.run(
        m, {QStringLiteral("--json"), QStringLiteral("--no-subfolders"), QStringLiteral("list")});
    // With --no-subfolders only left.chk at the root counts; games/save.old is one folder down.
    QCOMPARE(Cleaner(root.json(), QStringLiteral("junk"))[QStringLiteral("count")].toInt(), 1);
}

void tst_VeltraneClean::eachCacheCleanerTakesOnlyItsOwnEntries_data() {
    QTest::addColumn<QString>("cleaner");
    QTest::addColumn<QString>("container");
    // Each row pairs a cleaner with the fixture's container name for the entries it owns.
    QTest::newRow("ie-cache") << "ie-cache"
                              << "content";
    QTest::newRow("cookies") << "cookies"
                             << "cookies";
    QTest::newRow("history") << "history"
                             << "history";
}

void tst_VeltraneClean::eachCacheCleanerTakesOnlyItsOwnEntries() {
    QFETCH(QString, cleaner);
    QFETCH(QString, container);
    Machine m;
    Runner runner;
    const Result r = runner.run(m, {QStringLiteral("--json"), QStringLiteral("clean"), cleaner});
    QCOMPARE(r.code, 0);
    const std::pair<QString, QString> containers[] = {
        {QStringLiteral("content"), UrlCacheFixture::ContentDir()},
        {QStringLiteral("cookies"), UrlCacheFixture::CookiesDir()},
        {QStringLiteral("history"), UrlCacheFixture::HistoryDir()}};
    // Only the chosen container is emptied; the other two still list every fixture URL.
    for (const auto& [name, dir] : containers)
        QCOMPARE(CacheUrls(m, dir), name == container ? QStringList() : FixtureUrls(name));
    QCOMPARE(Items(r.json(), QStringLiteral("removed")).size(),
             UrlCacheFixture::Entries(container).size());
    // The cached files of the entries removed went with them; the others' stay.
    for (const UrlCacheFixture::Listed& e : UrlCacheFixture::Entries()) {
        // Entries without a local file have no cached file to look for.
        if (e.localFile.isEmpty()) continue;
        const QString dir = e.container == QLatin1String("content") ? UrlCacheFixture::ContentDir()
                            : e.container == QLatin1String("cookies")
                                ? UrlCacheFixture::CookiesDir()
                                : UrlCacheFixture::HistoryDir();
        bool found = false;
        // A cached file is searched for by name anywhere below its container's folder, so it is
        // found whichever subfolder holds it.
        for (QDirIterator it(m.prefix.path(dir), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            found |= it.nextFileInfo().fileName() == QString::fromLatin1(e.localFile);
        // A file must be gone exactly when its entry belongs to the container that was cleaned.
        QCOMPARE(found, e.container != container);
    }
    // The junk and the temporary folder are not touched.
    QVERIFY(QFileInfo::exists(m.drive(QStringLiteral("left.chk"))));
    QVERIFY(QFileInfo::exists(m.drive(QStringLiteral("windows/temp/log.txt"))));
}

void tst_VeltraneClean::textOutputNamesEveryItem() {
    Machine m;
    Runner runner;
    const Result preview = runner.run(m, {QStringLiteral("preview"), QStringLiteral("junk")});
    QCOMPARE(preview.code, 0);
    const QString text = QString::fromUtf8(preview.out);
    // Text output starts with the machine's folder and its Windows version. Each item line holds
    // the cleaner, the status, the size right-aligned and the path, and each cleaner ends with a
    // summary line: 12 + 300 = 312 bytes for the junk.
    QVERIFY2(text.startsWith(QStringLiteral("Machine %1 (Windows 98)\n").arg(m.prefix.dir())),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("  junk     goes              12  C:\\left.chk\n")));
    QVERIFY(
        text.contains(QStringLiteral("  junk     goes             300  C:\\games\\save.old\n")));
    QVERIFY(text.contains(QStringLiteral("  junk: 2 files to remove, 312 bytes\n")));
    QVERIFY(text.endsWith(QStringLiteral("Total to remove: 2 items, 312 bytes\n")));

    const Result clean = runner.run(m, {QStringLiteral("clean"), QStringLiteral("junk")});
    QCOMPARE(clean.code, 0);
    const QString done = QString::fromUtf8(clean.out);
    QVERIFY(done.contains(QStringLiteral("  junk     removed           12  C:\\left.chk\n")));
    QVERIFY(done.contains(QStringLiteral("  junk: 2 files removed, 312 bytes\n")));
    QVERIFY(done.endsWith(QStringLiteral("Total removed: 2 items, 312 bytes\n")));
}

void tst_VeltraneClean::nothingChangesWhileWineRuns() {
    Machine m;
    Runner runner;
    // With the fake server running on this prefix, the program must refuse every cleaner, list no
    // items, change nothing and not even create the Trash.
    FakeWineServer server(m.prefix.dir());
    QVERIFY(server.start());
    const auto before = Snapshot(m.prefix.dir());
    const Result r = runner.run(m, QStringList{"--json", "clean"} + kAll);
    QCOMPARE(r.code, 1);
    for (const QString& name : kAll) {
        const QString refused = Cleaner(r.json(), name)[QStringLiteral("refused")].toString();
        QVERIFY2(refused.contains(QStringLiteral("Wine is running on %1").arg(m.prefix.dir())),
                 qPrintable(name + QStringLiteral(": ") + refused));
    }
    QCOMPARE(Items(r.json()), QStringList());
    QCOMPARE(Snapshot(m.prefix.dir()), before);
    QVERIFY(!QFileInfo::exists(runner.trash()));
}

void tst_VeltraneClean::junkOutsideTheMachineStays() {
    Machine m;
    FileTree outside({"sentinel.tmp 4", "deep/other.chk 2"});
    // Drive Z: is linked to a folder outside the prefix, so anything found there lies outside the
    // machine.
    m.prefix.link(QStringLiteral("dosdevices/z:"), outside.root());
    Runner runner;
    const Result preview =
        runner.run(m, {"--json", "--drive", "z:", "--drive", "C:\\", "preview", "junk"});
    QCOMPARE(preview.code, 1);
    QCOMPARE(Items(preview.json(), QStringLiteral("stays")),
             (QStringList{"junk Z:\\deep\\other.chk", "junk Z:\\sentinel.tmp"}));
    QCOMPARE(Items(preview.json(), QStringLiteral("goes")),
             (QStringList{"junk C:\\games\\save.old", "junk C:\\left.chk"}));
    const Result clean = runner.run(m, {"--json", "--drive", "z:", "clean", "junk"});
    QCOMPARE(clean.code, 1);
    QVERIFY(Items(clean.json(), QStringLiteral("stayed")).size() == 2);
    QVERIFY(QFileInfo::exists(outside.path(QStringLiteral("sentinel.tmp"))));
    QVERIFY(QFileInfo::exists(outside.path(QStringLiteral("deep/other.chk"))));
    // A drive the machine lacks is said, not searched.
    const Result missing = runner.run(m, {"--json", "--drive", "q:", "preview", "junk"});
    QCOMPARE(missing.code, 1);
    QCOMPARE(Cleaner(missing.json(), QStringLiteral("junk"))[QStringLiteral("notes")][0].toString(),
             QStringLiteral("The machine has no drive Q:, so it was not searched."));
}

void tst_VeltraneClean::escapesAroundTheTemporaryFolder() {
    Machine m;
    FileTree outside({"sentinel.txt 9", "folder/inside.txt 3"});
    const QString temp = m.drive(QStringLiteral("windows/temp"));
    const QString sibling = m.drive(QStringLiteral("windows/temp-old"));
    FileTree::Make(m.drive(QStringLiteral("windows")), {"temp-old/sentinel.txt 2"});
    // The temporary folder gets symlinks to a folder and a file outside the machine, a link up to
    // the sibling temp-old, an entry made with ==, and a file whose name contains backslashes and
    // dots.
    FileTree::Make(temp,
                   {"out -> " + outside.root(), "outfile -> " + outside.path("sentinel.txt"),
                    "up -> ../temp-old", "hard == ../temp-old/sentinel.txt", "a\\..\\..\\b.txt 1"});
    // A name no text can hold.
    QFile(temp + QStringLiteral("/x")).open(QIODevice::WriteOnly);
    // POSIX rename is used because a QString cannot carry bytes that are not valid UTF-8, which
    // the program must still list and remove.
    QVERIFY(::rename(QFile::encodeName(temp + QStringLiteral("/x")).constData(),
                     (QFile::encodeName(temp) + "/bad\xff\xfe.tmp").constData()) == 0);
    const auto outsideBefore = Snapshot(outside.root());
    const auto siblingBefore = Snapshot(sibling);
    Runner runner;
    const Result preview = runner.run(m, {"--json", "preview", "temp"});
    QCOMPARE(preview.code, 0);
    const QStringList going = Items(preview.json(), QStringLiteral("goes"));
    // Bytes that cannot be shown as text appear as <FF><FE>, and a backslash inside a name appears
    // as <5C>, so that name can never read as a path going up two folders.
    QVERIFY2(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\bad<FF><FE>.tmp")),
             qPrintable(going.join('\n')));
    QVERIFY(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\a<5C>..<5C>..<5C>b.txt")));
    // The symlink itself is listed as going; the snapshots below show that its target is left
    // alone.
    QVERIFY(going.contains(QStringLiteral("temp C:\\WINDOWS\\TEMP\\out")));
    const Result clean = runner.run(m, {"--json", "clean", "temp"});
    QCOMPARE(clean.code, 0);
    QCOMPARE(Items(clean.json(), QStringLiteral("removed")), going);
    QCOMPARE(
        QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    // Removing the links must leave the outside folder and the sibling folder exactly as they
    // were.
    QCOMPARE(Snapshot(outside.root()), outsideBefore);
    QCOMPARE(Snapshot(sibling), siblingBefore);
}

// What another file system mounts inside the temporary folder belongs to another tree: it is
// listed as staying, and neither the preview nor the clean enters it.
void tst_VeltraneClean::mountInsideTheTemporaryFolderStays() {
    Machine m;
    FileTree outside({"sentinel.tmp 9", "deep/precious.txt 3"});
    const QString mountPoint = m.drive(QStringLiteral("windows/temp/setup/mounted"));
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("--bind"), outside.root(), mountPoint}) != 0)
        QSKIP("mounting needs root and a mount namespace that allows it");
    // The guard unmounts on every way out of the test, failed comparisons included, so the mount
    // does not outlive the temporary folders.
    auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    });
    const auto before = Snapshot(outside.root());
    Runner runner;
    const Result preview = runner.run(m, {"--json", "preview", "temp"});
    QCOMPARE(preview.code, 1);
    // Only the mount point and the folder that holds it stay; everything else in the temporary
    // folder still goes.
    QCOMPARE(Items(preview.json(), QStringLiteral("stays")),
             (QStringList{"temp C:\\WINDOWS\\TEMP\\setup\\",
                          "temp C:\\WINDOWS\\TEMP\\setup\\mounted\\"}));
    const Result clean = runner.run(m, {"--json", "clean", "temp"});
    QCOMPARE(clean.code, 1);
    QCOMPARE(Items(clean.json(), QStringLiteral("removed")),
             Items(preview.json(), QStringLiteral("goes")));
    QVERIFY(!QFileInfo::exists(m.drive(QStringLiteral("windows/temp/log.txt"))));
    QCOMPARE(Snapshot(outside.root()), before);
}

void tst_VeltraneClean::machinesOfOtherVersionsAreSkipped() {
    Machine win98;
    Machine winxp("winxp");
    QTemporaryDir notAMachine;
    Runner runner;
    // Four prefixes are given: the Windows 98 machine, a Windows XP machine, a folder that is not
    // a prefix, and the first machine again as its folder with "/." appended.
    const Result r = runner.run({"--json", "--prefix", win98.prefix.dir(), "--prefix",
                                 winxp.prefix.dir(), "--prefix", notAMachine.path(), "--prefix",
                                 win98.prefix.dir() + "/.", "clean", "cookies"});
    // Skipping a machine named with --prefix makes the run end with code 1.
    QCOMPARE(r.code, 1);
    const QJsonArray machines = r.json()[QStringLiteral("machines")].toArray();
    // The two names of the first machine are folded into one entry, and machines appear in the
    // order given.
    QCOMPARE(machines.size(), 3);  // the first machine once, by either name
    QVERIFY(machines[0][QStringLiteral("skipped")].isUndefined());
    QCOMPARE(machines[0][QStringLiteral("windows")].toString(), QStringLiteral("Windows 98"));
    QVERIFY(machines[1][QStringLiteral("skipped")].toString().contains(
        QStringLiteral("it runs Windows XP, and Veltrane is designed only for Windows 98")));
    QVERIFY(machines[2][QStringLiteral("skipped")].toString().contains(
        QStringLiteral("it holds no system.reg, so it is not a Wine prefix")));
    QCOMPARE(CacheUrls(win98, UrlCacheFixture::CookiesDir()), QStringList());
    // The skipped Windows XP machine keeps all its cookies.
    QCOMPARE(CacheUrls(winxp, UrlCacheFixture::CookiesDir()), FixtureUrls("cookies"));
}

void tst_VeltraneClean::allMachinesFindsTheUsualPlaces() {
    Runner runner;
    const QString home = runner.home();
    const QString prefixes = runner.data() + QStringLiteral("/wineprefixes");
    Machine wine98;
    Machine game("winxp");
    Machine me("winme");
    // The search looks at ~/.wine and at each entry of wineprefixes under the data folder; links
    // are used so that the fixtures stay in their own temporary folders.
    QVERIFY(QFile::link(wine98.prefix.dir(), home + QStringLiteral("/.wine")));
    // An empty folder among the prefixes is found and reported as skipped.
    QDir().mkpath(prefixes + QStringLiteral("/notes"));
    QVERIFY(QFile::link(game.prefix.dir(), prefixes + QStringLiteral("/game")));
    QVERIFY(QFile::link(me.prefix.dir(), prefixes + QStringLiteral("/office")));
    const Result r = runner.run({"--json", "--all-machines", "clean", "history"});
    // Machines found and skipped are listed, and do not make the run fail.
    QCOMPARE(r.code, 0);
    QStringList seen;
    for (const QJsonValue& machine : r.json()[QStringLiteral("machines")].toArray())
        seen.append(
            QFileInfo(machine[QStringLiteral("prefix")].toString()).fileName() + QLatin1Char(' ') +
            (machine[QStringLiteral("skipped")].toString().isEmpty() ? QStringLiteral("cleaned")
                                                                     : QStringLiteral("skipped")));
    // The list is not sorted, so the order in which the program reports machines is part of what
    // is checked. Both the winme and the win98 machines are expected to be cleaned, and the winxp
    // one skipped.
    QCOMPARE(seen,
             (QStringList{".wine cleaned", "game skipped", "notes skipped", "office cleaned"}));
    QCOMPARE(CacheUrls(wine98, UrlCacheFixture::HistoryDir()), QStringList());
    QCOMPARE(CacheUrls(me, UrlCacheFixture::HistoryDir()), QStringList());
    QCOMPARE(CacheUrls(game, UrlCacheFixture::HistoryDir()), FixtureUrls("history"));
    // The tool's own machine is not made by looking for machines.
    QVERIFY(!QFileInfo::exists(runner.data() + QStringLiteral("/veltrane")));
}

QTEST_GUILESS_MAIN(tst_VeltraneClean)
#include "tst_veltraneclean.moc"
