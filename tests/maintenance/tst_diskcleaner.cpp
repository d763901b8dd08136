/*
 * Drives the disk cleaner in two layers: DiskCleaner directly, through BeginSearch, TakeFound,
 * StopSearch and MoveToRecycleBin, and DiskCleanerPanel through its buttons, list and counter
 * boxes. Each test builds a new Windows machine with CleanerFixture, plants files below its
 * drive_c, searches, then checks what was listed, counted and moved. Message boxes are answered
 * from a MessageBoxAnswers queue, and the progress window is observed by an application-wide event
 * filter. Byte-exact snapshots of folder trees prove that a deletion touched one entry and nothing
 * else. The Trash is redirected into a per-run folder so moved files can be found and inspected.
 */
#include "maintenance/DiskCleaner.h"
#include "maintenance/DiskCleanerPanel.h"
#include "platform/files/MatchSpec.h"
#include "stores/RegionalFormat.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/Chrooted.h"
#include "support/core/FakeWineServer.h"
#include "support/core/FileTree.h"
#include "ui/CheckBoxList.h"
#include "ui/DriveList.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the user registry body that sets the regional decimal and thousands separators. The
// thousands separator is the first argument, so International(".", ",") shows a thousand and
// twelve as 1.112 and puts a comma before decimals.
QByteArray International(const QByteArray& thousand, const QByteArray& decimal) {
    return AppFixture::Key(
        "Control Panel\\International",
        "\"sDecimal\"=\"" + decimal + "\"\n\"sThousand\"=\"" + thousand + "\"\n");
}

// What the progress window showed while it was loaded.
class ProgressWatch : public QObject {
public:
    // Filters events for the whole application because the progress window only exists while the
    // panel handles a click and cannot be reached by pointer beforehand. The destructor removes
    // the filter so later code is not watched.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    // Counts Show events of any frmprogress, so a second window within one watch gives 2.
    int shown = 0;
    QString caption;
    // Stays -1 until a window is shown, so a recorded maximum can be told from none.
    int maximum = -1;
    int lastValue = -1;

protected:
    // Records the caption and the progress bar's maximum when the window appears, and its value
    // when it is hidden or closed. Returning false passes every event on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<frmprogress*>(watched);
        if (window && event->type() == QEvent::Show) {
            ++shown;
            caption = window->windowTitle();
            maximum = window->ProgressBar1->maximum();
        }
        if (window && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            lastValue = window->Value();
        return false;
    }
};

// A machine for the cleaner, with its Trash in a folder of the test on the same file system.
struct CleanerFixture {
    // The first AppFixture argument is left empty and only the user registry body is passed, which
    // tests use to set regional formats.
    explicit CleanerFixture(const QByteArray& userBody = {}) : app({}, userBody) {}

    // Maps a path relative to the C: drive onto the host folder; an empty relative path gives
    // drive_c itself, which ListingOrder then uses as its root.
    QString drivePath(const QString& relative) const {
        return app.temp.path(QStringLiteral("drive_c/") + relative);
    }
    // Plants entries below drive_c from FileTree lines; as the Trash size check shows, a trailing
    // number after a name sets the file's size.
    void make(const QStringList& lines) const {
        FileTree::Make(app.temp.path(QStringLiteral("drive_c")), lines);
    }

    AppFixture app;
};

// Every file a search of the whole drive finds, once it has ended.
QList<FoundFile> SearchAll(DiskCleaner& cleaner, const QString& root) {
    // The second argument asks for a recursive search. The final TakeFound after StopSearch
    // collects files reported after the loop's last poll, so none are lost between polling and the
    // finish.
    cleaner.BeginSearch(root, true);
    QList<FoundFile> found;
    while (!cleaner.SearchFinished()) found += cleaner.TakeFound();
    cleaner.StopSearch();
    return found + cleaner.TakeFound();
}

// Keeps the DOS text of each found file in search order, for comparison with expected listings.
QStringList Texts(const QList<FoundFile>& files) {
    QStringList out;
    for (const FoundFile& file : files) out << file.text;
    return out;
}

// Everything below a folder, byte for byte: each entry's path with its kind and its content or
// link target. Links are never followed.
using Snapshot = std::map<std::string, std::string>;

// Walks the tree with recursive_directory_iterator, whose default options do not descend through
// directory links, and keys each entry by its host path. Two snapshots compare equal only if every
// path, kind, file content and link target matches. A missing folder makes the iterator's
// constructor throw.
Snapshot Take(const QString& folder) {
    namespace fs = std::filesystem;
    Snapshot out;
    const fs::path root(QFile::encodeName(folder).toStdString());
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = it->path().native();
        // The link test comes first because is_directory follows links, so a link to a folder
        // would otherwise be recorded as a folder and its target lost.
        if (it->is_symlink()) {
            out[path] = "link " + fs::read_symlink(it->path()).native();
        } else if (it->is_directory()) {
            out[path] = "folder";
        } else {
            // Reads the whole file in binary mode so content of any bytes is kept exactly.
            std::ifstream file(path, std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            out[path] = "file " + content.str();
        }
    }
    return out;
}

// Makes a file or, with a target, a symbolic link at a path given in bytes; folders as needed.
bool Plant(const QByteArray& path, const QByteArray& target = {}) {
    // Parent folders are created with an error_code so an existing folder is not fatal; a real
    // failure then shows up as a failed symlink or open.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path(),
                                        ec);
    // With a target, the link text is stored as given: relative targets like "../.." resolve from
    // the link's own folder, and a dangling target is allowed.
    if (!target.isEmpty()) return ::symlink(target.constData(), path.constData()) == 0;
    // O_EXCL makes planting fail when anything, even a dangling link, already sits at the path, so
    // two rows cannot silently share one entry.
    const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    // Each file's content is its own path, which makes every planted file's bytes distinct and
    // lets a snapshot tell which one moved. When open fails, fd is -1, written is false and
    // close(-1) fails too, so the result is false.
    const bool written = fd >= 0 && ::write(fd, path.constData(), path.size()) == path.size();
    return ::close(fd) == 0 && written;
}

// Finds the 1-based row whose text equals the given one exactly, returning 0 when none matches.
int Row(const CheckBoxList& list, const QString& text) {
    for (int i = 1; i <= list.Count(); ++i)
        if (list.Text(i) == text) return i;
    return 0;
}

// Clicks the search button and waits up to 20 seconds for searchFinished. A finish already
// recorded when the wait gives up also counts, so a search that completes during the click still
// passes.
bool Search(DiskCleanerPanel& panel) {
    QSignalSpy finished(&panel, &DiskCleanerPanel::searchFinished);
    panel.Command22->click();
    return finished.wait(20000) || finished.size() == 1;
}

// Lists every row's text from row 1 to Count, the panel's list being 1-based.
QStringList Texts(const CheckBoxList& list) {
    QStringList out;
    for (int i = 1; i <= list.Count(); ++i) out << list.Text(i);
    return out;
}

// The junk files of a listing order as the cleaner names them.
QStringList DosPaths(const QStringList& order) {
    QStringList out;
    // The path is taken by value so replace can change it in place without touching the caller's
    // list.
    for (QString path : order) {
        if (path.endsWith(QLatin1Char('/'))) continue;
        if (!MatchSpec(path.section(QLatin1Char('/'), -1), JunkFilePatterns)) continue;
        out << QStringLiteral("c:\\") + path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return out;
}

}  // namespace

// Each slot builds its own fixture, but m_data holds the redirected Trash for the whole run, so
// files moved by an earlier slot may still be in it.
class tst_DiskCleaner : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    // By the freedesktop Trash specification the Trash lives under $XDG_DATA_HOME/Trash. Pointing
    // that variable at m_data before any slot runs keeps moved files out of the user's own Trash
    // and lets tests read Trash/files directly.
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }
    // Unloads any progress window a slot left behind, so frmprogress::Instance starts empty in the
    // next one.
    void cleanup() { frmprogress::Unload(); }

    // Pins both the joined string's length and its split elements, so any change to a pattern, to
    // their order or to a separator fails here.
    void junkPatternsAreTheFixedList() {
        QCOMPARE(JunkFilePatterns.size(), 191);
        QCOMPARE(
            JunkFilePatterns.split(QLatin1Char(';')),
            (QStringList{"*.tmp", "mscreate.dir", "*.$$$",     "*.gid",   "*.shd",      "*.---",
                         "",      "*.001",        "*.002",     "*.~mp",   "~MSSETUP.T", "~$*.DOC",
                         "*.wbk", "*.~",          "~.*",       "~*.*",    "*.old",      "*.bkp",
                         "*.diz", "*.syd",        "*.$*",      "*.fts",   "*.dmp",      "*.chk",
                         "*.bad", "winzip.log",   "rbbad.cab", "ff*.tmp", "fff*.tmp?"}));
    }

    // The duration comes in nanoseconds and is shown with two decimals, two spaces and "seconds".
    // For example, 1500000000 ns is 1.5 s, shown as 1.50, and 1005000000 ns is 1.005 s, which
    // rounds half away from zero to 1.01. 4000000 ns is 0.004 s and rounds to 0.00, and
    // 1234500000000 ns is 1234.5 s, which gets a thousands separator.
    void searchTimeText_data() {
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one and a half") << qint64(1500000000) << "."
                                        << "1.50  seconds";
        QTest::newRow("decimal comma") << qint64(1500000000) << ","
                                       << "1,50  seconds";
        QTest::newRow("half away from zero") << qint64(1005000000) << "."
                                             << "1.01  seconds";
        QTest::newRow("instant") << qint64(4000000) << "."
                                 << "0.00  seconds";
        // A week of uptime makes no difference: no single-precision tick count.
        QTest::newRow("milliseconds count") << qint64(10000000) << "."
                                            << "0.01  seconds";
        // Only the decimal field is set, so the comma grouping here comes from RegionalFormat's
        // own thousands value.
        QTest::newRow("grouped") << qint64(1234500000000) << "."
                                 << "1,234.50  seconds";
    }

    void searchTimeText() {
        QFETCH(qint64, nanoseconds);
        QFETCH(QString, decimal);
        QFETCH(QString, expected);
        // A freshly made RegionalFormat with only its decimal field changed, so each row varies
        // one separator.
        RegionalFormat format;
        format.decimal = decimal;
        QCOMPARE(DiskCleaner::SearchTimeText(nanoseconds, format), expected);
    }

    // Mixes matches, near misses and a hidden folder. fffa.tmpx matches "fff*.tmp?", while
    // ffa.tmpx matches neither that nor "ff*.tmp". MSCREATE.DIR matches the lower-case pattern,
    // and .config/hidden.tmp is not reported.
    void searchReportsDosPathsInOrder() {
        CleanerFixture machine;
        machine.make({"windows/temp/~a.tmp", "windows/temp/keep.txt", "windows/MSCREATE.DIR",
                      "windows/system/fffa.tmpx", "windows/system/ffa.tmpx", "Program Files/x.old",
                      "root.chk", ".config/hidden.tmp"});
        // The cleaner works from the machine's prefix alone, with no panel involved.
        DiskCleaner cleaner(machine.app.machine.prefix);
        const QList<FoundFile> files = SearchAll(cleaner, QStringLiteral("c:\\"));
        const QStringList found = Texts(files);
        // Each names its host entry.
        for (const FoundFile& file : files) {
            struct stat st;
            QVERIFY(::lstat(file.hostPath.constData(), &st) == 0);
            QCOMPARE(file.id, (EntryId{st.st_dev, st.st_ino, true}));
        }
        // The sorted comparison checks which files were found; the next check requires them in
        // directory listing order, not in alphabetical order.
        QStringList sorted = found;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"c:\\Program Files\\x.old", "c:\\root.chk",
                                      "c:\\windows\\MSCREATE.DIR", "c:\\windows\\system\\fffa.tmpx",
                                      "c:\\windows\\temp\\~a.tmp"}));
        QCOMPARE(found, DosPaths(FileTree::ListingOrder(machine.drivePath({}))));
        // Params describes the last search: its root, recursion flag, patterns, and found and
        // scanned counts.
        const FileSearchParams& params = cleaner.Params();
        QCOMPARE(params.found, qint64(5));
        QCOMPARE(params.root, QStringLiteral("c:\\"));
        QVERIFY(params.recurse);
        QCOMPARE(params.patterns, JunkFilePatterns);
        // drive_c: . .. windows Program Files root.chk .config; windows: . .. temp MSCREATE.DIR
        // system system.ini; temp: . .. ~a.tmp keep.txt; system: . .. fffa.tmpx ffa.tmpx;
        // Program Files: . .. x.old
        QCOMPARE(params.scanned, qint64(6 + 6 + 4 + 4 + 3));
    }

    // Moves one found file to the Trash, then checks refusals for a vanished file, an unmapped
    // drive and a No at the confirmation.
    void moveToRecycleBin() {
        CleanerFixture machine;
        machine.make({"windows/temp/~a.tmp 7", "windows/temp/~b.tmp", "windows/temp/gone.tmp"});
        DiskCleaner cleaner(machine.app.machine.prefix);
        const QList<FoundFile> found = SearchAll(cleaner, QStringLiteral("c:\\"));
        // Looks a found file up by its DOS text; an unknown text yields a default FoundFile.
        const auto file = [&](const QString& text) {
            for (const FoundFile& f : found)
                if (f.text == text) return f;
            return FoundFile{};
        };
        QString why;
        QVERIFY2(
            cleaner.MoveToRecycleBin(file(QStringLiteral("c:\\windows\\temp\\~a.tmp")), true, &why),
            qPrintable(why));
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/~a.tmp"))));
        // The Trash copy keeps its name and its seven bytes, so the file itself was moved.
        QCOMPARE(QFileInfo(m_data.filePath(QStringLiteral("Trash/files/~a.tmp"))).size(), 7);

        // Removing the file after the search leaves the cleaner with a stale entry; the move must
        // fail and fill in the reason.
        QVERIFY(QFile::remove(machine.drivePath(QStringLiteral("windows/temp/gone.tmp"))));
        QVERIFY(!cleaner.MoveToRecycleBin(file(QStringLiteral("c:\\windows\\temp\\gone.tmp")), true,
                                          &why));
        QVERIFY(!why.isEmpty());
        // A drive letter the machine does not map is refused.
        QVERIFY(
            !cleaner.MoveToRecycleBin(FoundFile{QStringLiteral("q:\\x.tmp"), {}, {}}, true, &why));

        // Without NoConfirm the user is asked first, and No keeps the file.
        MessageBoxAnswers answers;
        // The queued No answers the confirmation, so the call returns false and the file stays;
        // shown() records the box text for the check below.
        answers.queue(modDialogs::vbNo);
        QVERIFY(
            !cleaner.MoveToRecycleBin(file(QStringLiteral("c:\\windows\\temp\\~b.tmp")), false));
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].text,
                 QStringLiteral("Are you sure you want to send '~b.tmp' to the Recycle Bin?"));
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/~b.tmp"))));
    }

    // LoadContents sets the panel's defaults: before it the subfolder box is clear, after it the
    // box is checked and the drive list is on c:.
    void panelLoadsWithSubfoldersChecked() {
        CleanerFixture machine;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(!panel.Check15->isChecked());
        panel.LoadContents();
        QVERIFY(panel.Check15->isChecked());
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("c:"));
        QCOMPARE(panel.title(), QStringLiteral("Disk Cleaner"));
        QCOMPARE(panel.objectName(), QStringLiteral("Frame21"));
    }

    // An empty list from LayoutProblems for the layout named diskcleaner is the pass condition.
    void panelFitsItsPlace() {
        CleanerFixture machine;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QCOMPARE(LayoutProblems(panel, QStringLiteral("diskcleaner")), QStringList());
    }

    // 1100 plain text files swell temp so the scanned counter passes a thousand and shows the
    // thousands separator, set here to a dot with a comma for decimals.
    void beginSearchFillsTheListAndTheCounters() {
        CleanerFixture machine(International(".", ","));
        QStringList lines;
        for (int i = 0; i < 1100; ++i) lines << QStringLiteral("windows/temp/f%1.txt").arg(i);
        lines << "windows/temp/~a.tmp"
              << "windows/b.old"
              << "c.chk";
        machine.make(lines);
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        // The panel is shown so the cursor and button states can be checked while the search runs
        // after the click returns.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.Text6->setText(QStringLiteral("old"));

        QSignalSpy finished(&panel, &DiskCleanerPanel::searchFinished);
        panel.Command22->click();
        // The hourglass over the whole application, and the panel's controls wait.
        QVERIFY(panel.Searching());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!panel.Command22->isEnabled());
        QVERIFY(!panel.Command25->isEnabled());
        QVERIFY(panel.Text6->text().isEmpty());
        QVERIFY(finished.wait(20000));

        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(panel.Command22->isEnabled());
        QCOMPARE(panel.ListView2->Count(), 3);
        QCOMPARE(Texts(*panel.ListView2), DosPaths(FileTree::ListingOrder(machine.drivePath({}))));
        // drive_c: . .. windows c.chk; windows: . .. temp b.old system.ini; temp: . .. 1101
        QCOMPARE(panel.Text4->text(), QStringLiteral("1.112"));
        QCOMPARE(panel.Text5->text(), QStringLiteral("3"));
        // The elapsed time varies, so only its form is checked: digits, the comma decimal and
        // exactly two decimals.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,\\d\\d  seconds$"))
                     .match(panel.Text6->text())
                     .hasMatch(),
                 qPrintable(panel.Text6->text()));
        // Found files start unticked.
        for (int i = 1; i <= 3; ++i) QVERIFY(!panel.ListView2->Checked(i));

        // Without subfolders only the root is searched; a new search clears the list.
        panel.Check15->setChecked(false);
        // Only drive_c's four entries are read now, and the earlier three rows are replaced by the
        // single root match.
        QVERIFY(Search(panel));
        QCOMPARE(Texts(*panel.ListView2), QStringList{QStringLiteral("c:\\c.chk")});
        QCOMPARE(panel.Text4->text(), QStringLiteral("4"));
    }

    // The a: drive points at a folder that does not exist, like a drive with no disk. The search
    // must end quietly with zero counters, an empty list and no message box.
    void driveWithoutMediumFindsNothing() {
        CleanerFixture machine;
        machine.app.temp.link(QStringLiteral("dosdevices/a:"),
                              machine.app.temp.path(QStringLiteral("no-floppy")));
        MessageBoxAnswers answers;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        // Index 0 selects a:, the first drive in the list.
        panel.Drive1->setCurrentIndex(0);
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("a:"));
        QVERIFY(Search(panel));
        QCOMPARE(panel.Text4->text(), QStringLiteral("0"));
        QCOMPARE(panel.Text5->text(), QStringLiteral("0"));
        QVERIFY(panel.Text6->text().endsWith(QLatin1String("  seconds")));
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(answers.shown().isEmpty());
    }

    // Command23 ticks every row and Command24 clears every tick.
    void selectAllAndUnselectAll() {
        CleanerFixture machine;
        machine.make({"a.tmp", "b.tmp", "c.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        QCOMPARE(panel.ListView2->Count(), 3);
        panel.Command23->click();
        for (int i = 1; i <= 3; ++i) QVERIFY(panel.ListView2->Checked(i));
        panel.Command24->click();
        for (int i = 1; i <= 3; ++i) QVERIFY(!panel.ListView2->Checked(i));
    }

    // Plants files of 3, 4 and 5 bytes; Command25 deletes the ticked rows after a Yes/No question.
    void deleteSelectedFiles() {
        CleanerFixture machine;
        machine.make({"windows/temp/one.tmp 3", "windows/temp/two.tmp 4", "three.old 5"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QVERIFY(Search(panel));
        QCOMPARE(panel.ListView2->Count(), 3);
        // The counters are captured here so the end can prove that deletion leaves them as the
        // search set them.
        const QString counters = panel.Text4->text() + panel.Text5->text() + panel.Text6->text();

        // No keeps everything.
        MessageBoxAnswers answers;
        answers.queue(modDialogs::vbNo);
        panel.Command23->click();
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].text,
                 QStringLiteral("Are you sure you want to delete these files?"));
        // The question carries the question icon and Yes/No buttons under a fixed title.
        QCOMPARE(answers.shown()[0].flags, int(modDialogs::vbQuestion | modDialogs::vbYesNo));
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Veltrane"));
        QCOMPARE(panel.ListView2->Count(), 3);

        // Yes moves the ticked files to the Trash and empties the list.
        int kept = 0;
        // Unticks two.tmp so exactly two of the three rows are ticked; kept records its row to
        // prove it was found.
        for (int i = 1; i <= 3; ++i)
            if (panel.ListView2->Text(i).endsWith(QLatin1String("two.tmp"))) {
                panel.ListView2->SetChecked(i, false);
                kept = i;
            }
        QVERIFY(kept > 0);
        // With no queued answer the question lets the deletion go on, as the moves checked below
        // show.
        answers.clear();
        ProgressWatch progress;
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.caption, QStringLiteral("Deleting Files"));
        // The progress bar's maximum is the list's three rows, not the two ticked files.
        QCOMPARE(progress.maximum, 3);
        // The progress window is unloaded once the deletion ends.
        QVERIFY(!frmprogress::Instance());
        // The list is emptied entirely, including the unticked two.tmp, which stays on disk.
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/one.tmp"))));
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("three.old"))));
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/two.tmp"))));
        QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("Trash/files/one.tmp"))));
        QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("Trash/files/three.old"))));
        QCOMPARE(panel.Text4->text() + panel.Text5->text() + panel.Text6->text(), counters);
    }

    // With the one row unticked, the confirmation, the progress window with a maximum of 1 and the
    // emptied list still happen, but the file stays.
    void deleteWithNothingTickedOrNothingListed() {
        CleanerFixture machine;
        machine.make({"a.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        MessageBoxAnswers answers;
        {
            // Scoped so its filter is removed before the second watch below counts its own window.
            ProgressWatch progress;
            panel.Command25->click();
            QCOMPARE(progress.shown, 1);
            QCOMPARE(progress.maximum, 1);
        }
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("a.tmp"))));

        // On an empty list it still asks, shows and unloads the window.
        ProgressWatch progress;
        // A second click on the now empty list asks again and shows the window once more, and
        // nothing moves.
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.caption, QStringLiteral("Deleting Files"));
        QVERIFY(!frmprogress::Instance());
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("a.tmp"))));
    }

    // gone.tmp is removed after the search and both rows are ticked, so one move fails and one
    // succeeds.
    void filesThatStayAreNamedAfterTheDeletion() {
        CleanerFixture machine;
        machine.make({"gone.tmp", "here.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        panel.Command23->click();
        QFile::remove(machine.drivePath(QStringLiteral("gone.tmp")));
        MessageBoxAnswers answers;
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        // The second box is the failure report: an exclamation listing only the files left in
        // place, each as its DOS path followed by a space and an opening parenthesis.
        const auto& warning = answers.shown()[1];
        QCOMPARE(warning.flags, int(modDialogs::vbExclamation));
        QVERIFY(
            warning.text.startsWith(QStringLiteral("These files could not be moved to the Recycle "
                                                   "Bin and were left where they are:\r\n\r\n"
                                                   "c:\\gone.tmp (")));
        QVERIFY(!warning.text.contains(QLatin1String("here.tmp")));
        // Rows whose move failed are cleared from the list as well.
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("here.tmp"))));
    }

    // A hostile name in a searched folder: its entry is listed once, shown escaped where Windows
    // could not show it, and Delete moves exactly that entry, nothing else inside the machine or
    // outside it, whatever its DOS path would name.
    void hostileNamesNeverNameAnotherEntry_data() {
        QTest::addColumn<QByteArray>("entry");   // below drive_c, in bytes
        QTest::addColumn<QByteArray>("target");  // a link's target ("@" the outside folder)
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArrayList>("sentinels");  // below drive_c
        // The Trash keeps a file's name and its name followed by ".trashinfo", which no folder can
        // hold for a name of 255 bytes: such a file stays, and the user is told.
        QTest::addColumn<bool>("moves");
        // 251 bytes plus ".tmp" make a name of 255 bytes; the 0xFF version has the same length but
        // is not valid UTF-8, so its shown form repeats <FF> 251 times.
        const QByteArray a251(251, 'a');
        const QByteArray ff251(251, '\xff');
        QString ffShown;
        for (int i = 0; i < 251; ++i) ffShown += QStringLiteral("<FF>");
        // Each row plants sentinels where the shown DOS path, read as Windows would split it, or a
        // lossy reading of the name would point. The test then proves that only the entry itself
        // moved.
        QTest::newRow("backslashes and dot dots")
            << QByteArray("windows/~\\..\\..\\My Documents\\thesis.doc") << QByteArray()
            << "c:\\windows\\~<5C>..<5C>..<5C>My Documents<5C>thesis.doc"
            << QByteArrayList{"My Documents/thesis.doc", "windows/My Documents/thesis.doc"} << true;
        QTest::newRow("backslash over a folder")
            << QByteArray("a\\b.tmp") << QByteArray() << "c:\\a<5C>b.tmp"
            << QByteArrayList{"a/b.tmp/keep.txt", "a/b.tmp/deeper/letter.doc"} << true;
        // The name mixes backslash-separated dot-dots with one real slash, so "x\..\.." is a
        // single folder and z.tmp the file inside it; only the real separator becomes a DOS
        // backslash.
        QTest::newRow("folder of dot dots")
            << QByteArray("x\\..\\../z.tmp") << QByteArray() << "c:\\x<5C>..<5C>..\\z.tmp"
            << QByteArrayList{"z.tmp", "x/z.tmp"} << true;
        // The sentinels sit at names that a lossy conversion of the 0xFF byte could produce.
        QTest::newRow("invalid UTF-8")
            << QByteArray("windows/x\xff.tmp") << QByteArray() << "c:\\windows\\x<FF>.tmp"
            << QByteArrayList{"windows/x\xef\xbf\xbd.tmp", "windows/x.tmp"} << true;
        QTest::newRow("newline") << QByteArray("windows/new\nline.tmp") << QByteArray()
                                 << "c:\\windows\\new<0A>line.tmp"
                                 << QByteArrayList{"windows/new", "windows/line.tmp"} << true;
        // A literal "<FF>" in a name has its '<' escaped, so the shown text cannot be confused
        // with an escaped 0xFF byte; the sentinel carries that real byte.
        QTest::newRow("escape look-alike")
            << QByteArray("windows/x<FF>.tmp") << QByteArray() << "c:\\windows\\x<3C>FF>.tmp"
            << QByteArrayList{"windows/x\xff.tmp"} << true;
        // The sentinel is a name one 'a' shorter, which a truncated name would hit.
        QTest::newRow("255 bytes") << QByteArray("windows/" + a251 + ".tmp") << QByteArray()
                                   << "c:\\windows\\" + QString::fromLatin1(a251) + ".tmp"
                                   << QByteArrayList{"windows/" + a251.left(250) + ".tmp"} << false;
        QTest::newRow("255 bytes of no text")
            << QByteArray("windows/" + ff251 + ".tmp") << QByteArray()
            << "c:\\windows\\" + ffShown + ".tmp" << QByteArrayList{"windows/\xef\xbf\xbd.tmp"}
            << false;
        // The link rows require that a move takes the link itself, never what it points at,
        // whether that is the host's root, an ancestor folder, a folder outside the machine or
        // nothing.
        QTest::newRow("link to /") << QByteArray("windows/root.tmp") << QByteArray("/")
                                   << "c:\\windows\\root.tmp" << QByteArrayList{} << true;
        QTest::newRow("link to an ancestor")
            << QByteArray("windows/temp/up.old") << QByteArray("../..")
            << "c:\\windows\\temp\\up.old" << QByteArrayList{"windows/temp/keep.txt"} << true;
        QTest::newRow("link outside") << QByteArray("windows/out.chk") << QByteArray("@")
                                      << "c:\\windows\\out.chk" << QByteArrayList{} << true;
        QTest::newRow("dangling link")
            << QByteArray("windows/gone.bak.old") << QByteArray("nowhere")
            << "c:\\windows\\gone.bak.old" << QByteArrayList{"nowhere.txt"} << true;
    }

    // Plants the outside secret file, the entry and its sentinels, then snapshots the whole
    // machine and the outside folder. It deletes the single ticked row and compares both trees
    // with their snapshots.
    void hostileNamesNeverNameAnotherEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, target);
        QFETCH(QString, shown);
        QFETCH(QByteArrayList, sentinels);
        QFETCH(bool, moves);
        CleanerFixture machine;
        QTemporaryDir outside;
        QVERIFY(Plant(QFile::encodeName(outside.filePath(QStringLiteral("secret/thesis.doc")))));
        const QByteArray drive = QFile::encodeName(machine.drivePath({}));
        // "@" is replaced by the outside secret folder, whose path is only known once the
        // temporary folder exists.
        if (target == "@") target = QFile::encodeName(outside.filePath(QStringLiteral("secret")));
        QVERIFY(Plant(drive + entry, target));
        for (const QByteArray& sentinel : sentinels) QVERIFY(Plant(drive + sentinel));
        const Snapshot machineBefore = Take(machine.app.temp.dir());
        const Snapshot outsideBefore = Take(outside.path());

        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QVERIFY(Search(panel));
        // The shown form must name exactly one row, so an escaped or linked entry is neither
        // missing nor listed twice.
        QCOMPARE(Texts(*panel.ListView2).count(shown), 1);
        panel.ListView2->SetChecked(Row(*panel.ListView2, shown), true);
        MessageBoxAnswers answers;
        panel.Command25->click();
        // When the move fails, the second box names the entry by its shown form at the start of a
        // line, and both trees must be unchanged byte for byte.
        if (!moves) {
            QCOMPARE(answers.shown().size(), 2);
            QVERIFY(answers.shown()[1].text.contains(QStringLiteral("\r\n") + shown + " ("));
            QVERIFY(Take(machine.app.temp.dir()) == machineBefore);
            QVERIFY(Take(outside.path()) == outsideBefore);
            return;
        }
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Are you sure you want to delete these files?")});

        // The entry itself went to the Trash, a link as a link.
        const QByteArray name = entry.mid(entry.lastIndexOf('/') + 1);
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(m_data.filePath(QStringLiteral("Trash/files/"))) + name,
                        &st) == 0);
        QCOMPARE(S_ISLNK(st.st_mode), !target.isEmpty());
        // The expected machine tree is the old one minus exactly the entry's own path; erase
        // returning 1 proves that path was in the snapshot.
        Snapshot expected = machineBefore;
        QCOMPARE(expected.erase((drive + entry).toStdString()), std::size_t(1));
        QVERIFY(Take(machine.app.temp.dir()) == expected);
        QVERIFY(Take(outside.path()) == outsideBefore);
    }

    // Ticked files outside the machine's folder (here z:, mapped outside it as Wine maps z: to
    // /) are named by their host folders in one more warning before anything moves.
    void filesOutsideTheMachineWarnFirst() {
        // The host folder holds three junk files in two folders, reached through a z: link outside
        // the machine, plus one file on c:.
        CleanerFixture machine;
        QTemporaryDir host;
        FileTree::Make(host.path(), {"etc/xml/catalog.old", "usr/lib/x/a.chk", "usr/lib/x/b.chk"});
        machine.app.temp.link(QStringLiteral("dosdevices/z:"), host.path());
        machine.make({"windows/in.tmp"});
        const Snapshot before = Take(host.path());
        // The warning names resolved host folders, so the expected list is built from the
        // canonical path of the temporary folder.
        const QString hostRoot = QFileInfo(host.path()).canonicalFilePath();
        const QStringList folders{hostRoot + QStringLiteral("/etc/xml"),
                                  hostRoot + QStringLiteral("/usr/lib/x")};

        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        // z: is the last entry in the drive list.
        panel.Drive1->setCurrentIndex(panel.Drive1->count() - 1);
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("z:"));
        QVERIFY(Search(panel));
        QCOMPARE(panel.ListView2->Count(), 3);
        panel.Command23->click();

        // No at the warning: nothing moves and the list stays.
        MessageBoxAnswers answers;
        // Yes answers the confirmation and No the outside warning.
        answers.queue(modDialogs::vbYes);
        answers.queue(modDialogs::vbNo);
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.shown()[0].text,
                 QStringLiteral("Are you sure you want to delete these files?"));
        DiskCleaner cleaner(machine.app.machine.prefix);
        // The warning must equal OutsideWarning for the two folders, with the root variant chosen
        // by whether the process runs with effective user id 0.
        QCOMPARE(answers.shown()[1].text, cleaner.OutsideWarning(folders, ::geteuid() == 0));
        QCOMPARE(answers.shown()[1].flags, int(modDialogs::vbExclamation | modDialogs::vbYesNo));
        QVERIFY(Take(host.path()) == before);
        QCOMPARE(panel.ListView2->Count(), 3);

        // Yes at both: they move.
        answers.clear();
        // With nothing queued, both questions let the move go on.
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(!QFileInfo::exists(host.filePath(QStringLiteral("etc/xml/catalog.old"))));
        QVERIFY(!QFileInfo::exists(host.filePath(QStringLiteral("usr/lib/x/b.chk"))));

        // Files of the machine's own drive need no such warning.
        panel.Drive1->setCurrentIndex(0);
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("c:"));
        QVERIFY(Search(panel));
        panel.Command23->click();
        answers.clear();
        // Only the confirmation appears for c:, since its files lie inside the machine.
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("windows/in.tmp"))));
    }

    void outsideWarningText_data() {
        QTest::addColumn<int>("folders");
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("end");
        const QString question = QStringLiteral("Move them to the Recycle Bin all the same?");
        const QString root =
            QStringLiteral("Veltrane runs as root: root's Trash receives these files.\r\n\r\n");
        QString fifteen;
        // Fifteen folders, each ending in a line break, are listed before the summary; with 17
        // folders the remaining 2 are counted in "... and 2 more folders.".
        for (int i = 1; i <= 15; ++i) fifteen += QStringLiteral("/f%1\r\n").arg(i);
        QTest::newRow("user") << 2 << false << "/f1\r\n/f2" << question;
        QTest::newRow("root") << 2 << true << "/f1\r\n/f2" << root + question;
        QTest::newRow("many") << 17 << false << fifteen + "... and 2 more folders." << question;
    }

    void outsideWarningText() {
        QFETCH(int, folders);
        QFETCH(bool, asRoot);
        QFETCH(QString, list);
        QFETCH(QString, end);
        CleanerFixture machine;
        DiskCleaner cleaner(machine.app.machine.prefix);
        QStringList names;
        // The folder names are /f1 to /fN, matching the rows' expected lists.
        for (int i = 1; i <= folders; ++i) names << QStringLiteral("/f%1").arg(i);
        // The full text is an opening naming the machine's displayed folder, the list, a blank
        // line and the ending; for root, the root note comes before the question.
        QCOMPARE(cleaner.OutsideWarning(names, asRoot),
                 QStringLiteral("Some of the ticked files lie outside the folder of this Windows "
                                "machine (%1), in these folders of the host:\r\n\r\n")
                         .arg(machine.app.machine.prefix.displayDir()) +
                     list + QStringLiteral("\r\n\r\n") + end);
    }

    // While Wine runs on the machine, the deletion may go on, after one warning for all files.
    void runningMachineIsWarnedOfOnce() {
        // A FakeWineServer started in the machine folder leads the panel to show the
        // running-machine warning.
        CleanerFixture machine;
        machine.make({"a.tmp", "b.tmp", "c.tmp"});
        FakeWineServer server(machine.app.temp.dir());
        QVERIFY(server.start());
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        const QString warning =
            QStringLiteral(
                "Wine is running on %1. Its programs may hold some of the ticked files "
                "open: Windows would refuse to delete those, yet here they are moved "
                "to the Recycle Bin all the same.\r\n\r\nClick OK to go on, or Cancel "
                "to keep every file where it is.")
                .arg(machine.app.machine.prefix.displayDir());

        // Nothing ticked: nothing to warn of.
        MessageBoxAnswers answers;
        // With nothing ticked and No at the confirmation, only that box shows.
        answers.queue(modDialogs::vbNo);
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);

        // Cancel keeps every file and the list.
        panel.Command23->click();
        answers.clear();
        // Yes then Cancel: the running-machine warning is the second box, and Cancel stops the
        // whole deletion.
        answers.queue(modDialogs::vbYes);
        answers.queue(modDialogs::vbCancel);
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.shown()[1].text, warning);
        QCOMPARE(answers.shown()[1].flags, int(modDialogs::vbExclamation | modDialogs::vbOKCancel));
        QCOMPARE(panel.ListView2->Count(), 3);
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("a.tmp"))));

        // OK: one warning, and all three move.
        answers.clear();
        // With unqueued answers both boxes pass; texts() shows the warning appears once, not once
        // per file.
        panel.Command25->click();
        QCOMPARE(
            answers.texts(),
            (QStringList{QStringLiteral("Are you sure you want to delete these files?"), warning}));
        for (const char* name : {"a.tmp", "b.tmp", "c.tmp"})
            QVERIFY(!QFileInfo::exists(machine.drivePath(QString::fromLatin1(name))));
    }

    // A search of a drive mapped to the host's root names every file by its whole path.
    void searchFromTheHostRoot() {
        FileTree tree({"etc/xml/catalog.old", "u/v.tmp", "machine/drive_c/in.tmp",
                       "machine/dosdevices/z: -> /"});
        // Chrooted::Run executes the lambda with the tree as root and returns its bytes; on
        // Refused the slot is skipped.
        const QByteArray found = Chrooted::Run(tree.root(), [] {
            const Prefix prefix(QStringLiteral("/machine"));
            DiskCleaner cleaner(prefix);
            const QList<FoundFile> files = SearchAll(cleaner, QStringLiteral("z:\\"));
            QStringList lines;
            for (const FoundFile& file : files)
                lines << file.text + QLatin1Char('|') + QString::fromUtf8(file.hostPath);
            lines.sort();
            // FoldersOutsideMachine lists the host folders of the found files that lie outside
            // /machine: /etc/xml and /u, but not /machine/drive_c.
            lines << cleaner.FoldersOutsideMachine(files);
            return lines.join(QLatin1Char('\n')).toUtf8();
        });
        if (found == Chrooted::Refused) QSKIP(Chrooted::Refused.constData());
        QCOMPARE(found, QByteArray("z:\\etc\\xml\\catalog.old|/etc/xml/catalog.old\n"
                                   "z:\\machine\\drive_c\\in.tmp|/machine/drive_c/in.tmp\n"
                                   "z:\\u\\v.tmp|/u/v.tmp\n"
                                   "/etc/xml\n/u"));
    }

    // The counters show every value in the regional format, while the search runs and at its
    // end.
    void countersKeepOneFormat() {
        // Spreads 3000 files over d0 to d29, 100 in each, with a dot for thousands.
        CleanerFixture machine(International(".", ","));
        QStringList lines;
        for (int i = 0; i < 3000; ++i) lines << QStringLiteral("d%1/f%2.tmp").arg(i % 30).arg(i);
        machine.make(lines);
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QStringList shown;
        // Records every text the two counter boxes take, so values shown mid-search are checked as
        // well as the last.
        for (QLineEdit* box : {panel.Text4, panel.Text5})
            connect(box, &QLineEdit::textChanged, [&](const QString& text) { shown << text; });
        QVERIFY(Search(panel));
        // Grouped means 1 to 3 leading digits followed by dot-separated groups of three, as in
        // 3.096; an empty text, as when a box is cleared, also passes.
        const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(\\.\\d{3})*$"));
        for (const QString& text : shown)
            QVERIFY2(text.isEmpty() || grouped.match(text).hasMatch(), qPrintable(text));
        // drive_c: . .. windows d0..d29; windows: . .. system.ini; each d: . .. 100 files
        QCOMPARE(panel.Text4->text(), QStringLiteral("3.096"));
        QCOMPARE(panel.Text5->text(), QStringLiteral("3.000"));
    }

    // The picture of the panel (VELTRANE_SCREENSHOT names the file to write).
    void render() {
        QTemporaryDir pictures;
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        // Without the variable the picture goes to a temporary folder that is deleted at the end.
        if (out.isEmpty()) out = pictures.filePath(QStringLiteral("panel.png"));
        CleanerFixture machine;
        machine.app.temp.write(QStringLiteral("drive_c/.windows-label"), "WIN98SE");
        machine.make({"windows/temp/~DF1A2B.tmp", "windows/temp/~WRS0003.tmp",
                      "windows/temp/msdownld.tmp/setup.tmp", "windows/MSCREATE.DIR",
                      "windows/system/ffastun.ffa", "windows/system/FFASTUN0.TMP",
                      "windows/help/windows.GID", "windows/SYSTEM.OLD", "SCANDISK.CHK",
                      "FILE0001.CHK", "My Documents/~$Letter.doc", "My Documents/Letter.doc",
                      "My Documents/Report.wbk", "Program Files/WinZip/winzip.log",
                      "Program Files/WinZip/WINZIP32.EXE",
                      "windows/Temporary Internet Files/x.htm"});
        QWidget window;
        // The parent window and the panel both take kPanelWidth by kPanelHeight, so the picture
        // has the panel's intended size.
        window.resize(kPanelWidth, kPanelHeight);
        DiskCleanerPanel panel(machine.app.machine.ctx, &window);
        panel.LoadContents();
        panel.setGeometry(0, 0, kPanelWidth, kPanelHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Search(panel));
        // Ticks rows 1, 3, 5 and so on, so the picture shows both ticked and unticked rows.
        for (int i = 1; i <= panel.ListView2->Count(); i += 2) panel.ListView2->SetChecked(i, true);
        // grab renders the panel alone; the check fails if the picture cannot be written to the
        // chosen path.
        QVERIFY(panel.grab().save(out));
    }
};

// QTEST_MAIN creates the QApplication that the event filters and widgets need, and runs every
// private slot in order.
QTEST_MAIN(tst_DiskCleaner)
#include "tst_diskcleaner.moc"
