/*
 * Exercises IECacheList, whose Form_Load asks whether to erase the Internet Explorer cache. It
 * then deletes the history and content entries of the cache's index files, lists what it deleted
 * with a count, and writes a RunOnce command to erase.exe. Cookie entries are handed to the
 * frmCookie cleaner, which is offered with a second question. Rig seeds a fixture machine with a
 * RunOnce key, a Z: drive on the host root and the cache Wine wrote, each of which can be turned
 * off. load() creates the window and returns Form_Load's result. Tests queue message-box answers
 * in the order the questions come, then read the index files back through IndexDat::Parse and
 * RunOnce through the registry store.
 */
#include "iecleanup/IECacheList.h"
#include "iecleanup/frmCookie.h"
#include "platform/urlcache/IndexDat.h"
#include "stores/RegistryStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TestPaths.h"
#include "support/core/UrlCacheFixture.h"
#include "ui/CheckBoxList.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace UrlCacheFixture;
using namespace modDialogs;

namespace {

// The machine-wide RunOnce key, which Rig puts in the system hive and runOnce reads under
// HKEY_LOCAL_MACHINE.
const QByteArray kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const QString kDeleteQuestion =
    QStringLiteral("Do you wish to delete the Internet Explorer cache?");
const QString kCookieQuestion =
    QStringLiteral("Do you want to erase Cookies stored on your computer?");

// A machine with the cache Wine wrote, a RunOnce key and drive Z: on the host's root.
struct Rig {
    // The first fixture argument is system hive text and the second is user hive text holding the
    // shell folders.
    explicit Rig(bool runOnceKey = true, bool driveZ = true, bool cache = true)
        : m(runOnceKey ? AppFixture::Key(kRunOnce) : QByteArray(), ShellFolders()) {
        // Linking Z: to the host root lets drive Z: reach the tools folder, which is why
        // expectedCommand begins with Z:.
        if (driveZ) m.temp.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
        if (cache) Install(m.temp);
    }
    // The window is held by a QPointer, so the delete does nothing if the window has already
    // closed itself. The cookie cleaner is deleted too, so the next test finds no instance left
    // over.
    ~Rig() {
        delete frmCookie::Instance();
        delete window;
    }

    bool load() {
        window = new IECacheList(m.machine.ctx, &owner);
        return window->Form_Load();
    }
    QByteArray index(const QString& dir) const { return m.temp.read(IndexOf(dir)); }
    QString runOnce() {
        RegistryStore& r = m.machine.registry;
        const HKEY key = r.OpenKey(HKEY_LOCAL_MACHINE, QString::fromLatin1(kRunOnce), KEY_READ);
        // "(no key)" tells a missing key apart from a key that exists with no value, which returns
        // an empty string.
        if (!key) return QStringLiteral("(no key)");
        // Only the first value, at index 0, is read.
        const std::optional<RegEnumValue> v = r.EnumValue(key, 0);
        r.CloseKey(key);
        if (!v) return {};
        // The data is cut at its first NUL, which drops the stored terminator, and is returned as
        // "name=data".
        return v->name + QLatin1Char('=') + QString::fromLatin1(v->data).section(QChar(0), 0, 0);
    }
    // For example, an app folder /tmp/a/app gives "Veltrane=Z:\tmp\a\app\erase.exe eraseit".
    QString expectedCommand() const {
        return QStringLiteral("Veltrane=Z:") +
               QString(m.appDir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
               QStringLiteral("\\erase.exe eraseit");
    }
    QStringList list1() const {
        QStringList out;
        for (int i = 0; i < window->List1->count(); ++i) out.append(window->List1->item(i)->text());
        return out;
    }

    AppFixture m;
    QWidget owner;
    QPointer<IECacheList> window;
};

QStringList Urls(const QString& container) {
    QStringList out;
    for (const Listed& e : Entries(container)) out.append(QString::fromLatin1(e.url));
    return out;
}

QStringList CookieTexts() {
    QStringList out;
    const CheckBoxList* list = frmCookie::Instance()->ListView1;
    // CheckBoxList rows are numbered from 1 up to Count().
    for (qint32 i = 1; i <= list->Count(); ++i) out.append(list->Text(i));
    return out;
}

// Files below a folder, relative to it.
QStringList FilesIn(const QString& folder) {
    QStringList out;
    // Paths are listed relative to the folder and sorted, so the result does not depend on the
    // order the directory is walked.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

}  // namespace

class tst_IECacheList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void windowAndControls();
    void yesErasesTheCacheAndOffersTheCookies();
    void noChangesNothingAndShowsNothing();
    void questionsAndTheirDefaultButtons();
    void cookiesInAnyCaseAreHandedOverNotDeleted();
    void failedDeletionIsStillListedAndCounted();
    void historyFolderItemsAreDeleted();
    void emptyCacheStillAsks();
    void noCookieAnswerLeavesTheCleanerHidden();
    void nothingChangesWhileWineRuns();
    void noDriveReachesTheToolsFolder();
    void missingRunOnceKeyIsSkipped();
    void toolsFolderWithABlankIsQuoted();
    void unreadableIndexIsNamed();
    void progressWhileDeleting();
    void render();
};

void tst_IECacheList::windowAndControls() {
    Rig r;
    MessageBoxAnswers answers;
    // With no answers queued, the run still gets as far as a successful load.
    QVERIFY(r.load());
    QCOMPARE(r.window->windowTitle(), QStringLiteral("IE Cache Info"));
    QCOMPARE(r.window->Frame1->title(), QStringLiteral("Cache Files Deleted "));
    QCOMPARE(r.window->Label1->text(), QStringLiteral("Total Files:"));
    QCOMPARE(r.window->Command1->text(), QStringLiteral("Close this Window"));
    QVERIFY(!r.window->isModal());
    QCOMPARE(r.window->parentWidget(), &r.owner);
    r.window->show();
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    // Closing destroys the window, and that turns the QPointer null.
    QTRY_VERIFY(!r.window);  // closed and destroyed
}

void tst_IECacheList::yesErasesTheCacheAndOffersTheCookies() {
    Rig r;
    const QByteArray cookiesBefore = r.index(CookiesDir());
    MessageBoxAnswers answers;
    // The first Yes is for the delete question, the second for the cookie question.
    answers.queue(vbYes);
    answers.queue(vbYes);
    QVERIFY(r.load());
    QCOMPARE(answers.texts(), (QStringList{kDeleteQuestion, kCookieQuestion}));

    // History and content entries listed in the cache's order, and all of them gone.
    QCOMPARE(r.list1(), Urls(QStringLiteral("history")) + Urls(QStringLiteral("content")));
    QCOMPARE(r.window->Label2->text(), QStringLiteral("9"));
    QVERIFY(IndexDat::Parse(r.index(ContentDir()))->Records().isEmpty());
    QVERIFY(IndexDat::Parse(r.index(HistoryDir()))->Records().isEmpty());
    // Every cached file is deleted, and only the content folder's index.dat is left.
    QCOMPARE(FilesIn(r.m.temp.path(ContentDir())), QStringList{QStringLiteral("index.dat")});
    // The cookies are the cookie cleaner's, untouched.
    QCOMPARE(r.index(CookiesDir()), cookiesBefore);
    frmCookie* cookies = frmCookie::Instance();
    QVERIFY(cookies);
    QCOMPARE(CookieTexts(), Urls(QStringLiteral("cookies")));
    // The cleaner lists the cookies with every box left unticked.
    for (qint32 i = 1; i <= cookies->ListView1->Count(); ++i)
        QVERIFY(!cookies->ListView1->Checked(i));
    QCOMPARE(cookies->Label1->text(), QStringLiteral("Total Cookies Found:  3"));
    // Shown on top of the eraser, which owns it.
    QVERIFY(cookies->isVisible());
    QCOMPARE(cookies->parentWidget(), r.window.data());
    QVERIFY(cookies->isWindow());

    QCOMPARE(r.runOnce(), r.expectedCommand());
    QVERIFY(r.m.machine.ctx.RestartPending);
    // After the run, the progress window is gone and the override cursor is cleared.
    QVERIFY(!frmprogress::Instance());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_IECacheList::noChangesNothingAndShowsNothing() {
    Rig r;
    const QByteArray content = r.index(ContentDir());
    const QByteArray history = r.index(HistoryDir());
    MessageBoxAnswers answers;
    answers.queue(vbNo);
    // Answering No makes Form_Load return false, before anything is written or deleted.
    QVERIFY(!r.load());
    QCOMPARE(answers.texts(), QStringList{kDeleteQuestion});
    QCOMPARE(r.index(ContentDir()), content);
    QCOMPARE(r.index(HistoryDir()), history);
    QCOMPARE(FilesIn(r.m.temp.path(ContentDir())).size(), 8);
    // An empty string here means the RunOnce key exists but has no value.
    QCOMPARE(r.runOnce(), QString());
    QVERIFY(!r.m.machine.ctx.RestartPending);
    QVERIFY(!r.window->isVisible());
    // The cookie cleaner stays loaded, hidden, with its list filled.
    QVERIFY(frmCookie::Instance());
    QVERIFY(!frmCookie::Instance()->isVisible());
    QCOMPARE(CookieTexts(), Urls(QStringLiteral("cookies")));
}

void tst_IECacheList::questionsAndTheirDefaultButtons() {
    Rig r;
    QStringList seen;
    // Records each box's text, flags in hex, title and default button, and answers Yes to every
    // one.
    SetResponder([&](QMessageBox& box, const QString& text, int flags, const QString& title) {
        const QPushButton* def = box.defaultButton();
        seen.append(QStringLiteral("%1|%2|%3|%4")
                        .arg(text, QString::number(flags, 16), title,
                             def == box.button(QMessageBox::Yes) ? QStringLiteral("Yes")
                                                                 : QStringLiteral("No")));
        return int(vbYes);
    });
    QVERIFY(r.load());
    // Clears the responder so later boxes are not answered by this lambda, which refers to a local
    // that is about to go away.
    SetResponder({});
    // The two flag values differ only by 0x100, and along with that the default button moves from
    // Yes to No on the delete question.
    QCOMPARE(seen, (QStringList{kDeleteQuestion + QStringLiteral("|124|Veltrane|No"),
                                kCookieQuestion + QStringLiteral("|24|Veltrane|Yes")}));
}

void tst_IECacheList::cookiesInAnyCaseAreHandedOverNotDeleted() {
    Rig r;
    QByteArray content = r.index(ContentDir());
    // The cookie prefix is matched without regard to case. The third URL only contains "cookie"
    // further in and is treated as an ordinary entry.
    AddUrl(content, "COOKIE:root@odd.example/");
    AddUrl(content, "CoOkIe:root@mixed.example/");
    AddUrl(content, "cookies.example/not-a-cookie");
    r.m.temp.write(IndexOf(ContentDir()), content);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    QVERIFY(CookieTexts().contains(QStringLiteral("COOKIE:root@odd.example/")));
    QVERIFY(CookieTexts().contains(QStringLiteral("CoOkIe:root@mixed.example/")));
    // The 3 seeded cookies plus the 2 added ones give 5 in the cleaner's list.
    QCOMPARE(CookieTexts().size(), 5);
    QVERIFY(r.list1().contains(QStringLiteral("cookies.example/not-a-cookie")));
    QList<QByteArray> left;
    for (const UrlCacheRecord& rec : IndexDat::Parse(r.index(ContentDir()))->Records())
        left.append(rec.url);
    // Only the two cookie entries stay in the content index. The other URL was deleted and listed.
    QCOMPARE(left, (QList<QByteArray>{"COOKIE:root@odd.example/", "CoOkIe:root@mixed.example/"}));
    QCOMPARE(frmCookie::Instance()->Label1->text(), QStringLiteral("Total Cookies Found:  5"));
}

void tst_IECacheList::failedDeletionIsStillListedAndCounted() {
    Rig r;
    // An entry another program locked a minute ago cannot be deleted.
    QByteArray content = r.index(ContentDir());
    const quint32 o = 0x5000;  // http://www.example.com/index.html
    const quint32 slot = SlotOf(content, o);
    // Changes the low six bits of the entry's slot to 2 and keeps the higher bits.
    Put32(content, slot, (U32(content, slot) & ~0x3Fu) | 2);
    // Milliseconds since 1970 times 10000, plus this offset, give 100-nanosecond ticks since 1601
    // (the Windows FILETIME scale). Here that is the time one minute ago.
    Put64(content, o + 0x10,
          quint64(QDateTime::currentMSecsSinceEpoch() - 60000) * 10000 + 116444736000000000ull);
    r.m.temp.write(IndexOf(ContentDir()), content);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    // The locked entry still counts toward the 9 and is listed, but its record and its cached file
    // both stay.
    QCOMPARE(r.window->Label2->text(), QStringLiteral("9"));
    QVERIFY(r.list1().contains(QStringLiteral("http://www.example.com/index.html")));
    const QList<UrlCacheRecord> left = IndexDat::Parse(r.index(ContentDir()))->Records();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].url, QByteArray("http://www.example.com/index.html"));
    QVERIFY(
        QFileInfo::exists(r.m.temp.path(ContentDir() + QStringLiteral("/RKX4LJ9P/index[0].html"))));
}

void tst_IECacheList::historyFolderItemsAreDeleted() {
    Rig r;
    // An item of the History folder that the eraser's loop leaves to the cookie cleaner.
    QByteArray history = r.index(HistoryDir());
    // The history entry carries the cookie prefix, so it goes to the cleaner's list, yet the
    // history index still ends up empty.
    AddUrl(history, "Cookie:root@history.example/", 0x200000);
    r.m.temp.write(IndexOf(HistoryDir()), history);
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    answers.queue(vbNo);
    QVERIFY(r.load());
    QVERIFY(CookieTexts().contains(QStringLiteral("Cookie:root@history.example/")));
    QVERIFY(IndexDat::Parse(r.index(HistoryDir()))->Records().isEmpty());
}

void tst_IECacheList::emptyCacheStillAsks() {
    // Built without the cache: both questions are still asked, the counts are zero, and RunOnce is
    // still written.
    Rig r(true, true, false);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    QCOMPARE(answers.texts(), (QStringList{kDeleteQuestion, kCookieQuestion}));
    QCOMPARE(r.window->List1->count(), 0);
    QCOMPARE(r.window->Label2->text(), QStringLiteral("0"));
    QCOMPARE(frmCookie::Instance()->Label1->text(), QStringLiteral("Total Cookies Found:  0"));
    QCOMPARE(r.runOnce(), r.expectedCommand());
    QVERIFY(r.m.machine.ctx.RestartPending);
}

void tst_IECacheList::noCookieAnswerLeavesTheCleanerHidden() {
    Rig r;
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    answers.queue(vbNo);
    QVERIFY(r.load());
    QVERIFY(!frmCookie::Instance()->isVisible());
    QCOMPARE(frmCookie::Instance()->Label1->text(), QStringLiteral("Total Cookies Found:  3"));
    QVERIFY(r.m.machine.ctx.RestartPending);
}

void tst_IECacheList::nothingChangesWhileWineRuns() {
    Rig r;
    FakeWineServer server(r.m.temp.dir());
    QVERIFY(server.start());
    const QByteArray content = r.index(ContentDir());
    MessageBoxAnswers answers;
    QVERIFY(!r.load());
    // The delete question is followed by a warning naming the prefix directory. Load returns false
    // and leaves the files, RunOnce and the restart flag as they were.
    QCOMPARE(answers.texts().size(), 2);
    QCOMPARE(answers.texts()[1],
             QStringLiteral("The Internet Explorer cache was not erased: Wine is running on %1: "
                            "close its programs (or run `wineserver -k`) and try again.")
                 .arg(r.m.temp.dir()));
    QCOMPARE(answers.shown()[1].flags, vbExclamation);
    QCOMPARE(r.index(ContentDir()), content);
    QCOMPARE(FilesIn(r.m.temp.path(ContentDir())).size(), 8);
    QVERIFY(!r.m.machine.ctx.RestartPending);
    QCOMPARE(r.runOnce(), QString());
    QVERIFY(!frmprogress::Instance());
}

void tst_IECacheList::noDriveReachesTheToolsFolder() {
    // Built without the Z: drive, so no drive reaches the tools folder.
    Rig r(true, false);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    // A warning comes between the two questions. RunOnce is left empty, but the index records are
    // still erased and a restart is still marked as pending.
    QCOMPARE(answers.texts().size(), 3);
    QCOMPARE(answers.texts()[1],
             QStringLiteral("The index files cannot be erased at the next start of Windows: no "
                            "drive of this machine reaches %1, the folder of erase.exe. Give the "
                            "machine a drive for it (winecfg) and erase the cache again.")
                 .arg(r.m.appDir.path()));
    QCOMPARE(answers.texts()[2], kCookieQuestion);
    QCOMPARE(r.runOnce(), QString());
    QVERIFY(IndexDat::Parse(r.index(ContentDir()))->Records().isEmpty());
    QVERIFY(r.m.machine.ctx.RestartPending);
}

void tst_IECacheList::missingRunOnceKeyIsSkipped() {
    // Built without the RunOnce key: the key is not created and nothing is written to it.
    Rig r(false);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    QCOMPARE(answers.texts(), (QStringList{kDeleteQuestion, kCookieQuestion}));
    QCOMPARE(r.runOnce(), QStringLiteral("(no key)"));
    QVERIFY(!r.m.systemHive().contains("RunOnce"));
}

void tst_IECacheList::toolsFolderWithABlankIsQuoted() {
    Rig r;
    // A folder under drive_c is reached through C:. Its blank forces quotes around the path of
    // erase.exe.
    r.m.machine.ctx.appFolder = r.m.temp.path(QStringLiteral("drive_c/My Tools"));
    QDir().mkpath(r.m.machine.ctx.appFolder);
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    QCOMPARE(r.runOnce(), QStringLiteral("Veltrane=\"C:\\My Tools\\erase.exe\" eraseit"));
}

void tst_IECacheList::unreadableIndexIsNamed() {
    Rig r;
    QByteArray content = r.index(ContentDir());
    // Overwrites the first 28 bytes, the 27 visible characters plus a terminating NUL, with
    // another header string, so the content index can no longer be read.
    content.replace(0, 28, QByteArray("Client UrlCache MMF Ver 4.7", 28));
    r.m.temp.write(IndexOf(ContentDir()), content);
    MessageBoxAnswers answers;
    // The warning about the unreadable file comes first and is answered OK. The delete question
    // follows and is answered No, and the file is left unchanged.
    answers.queue(vbOK);
    answers.queue(vbNo);
    QVERIFY(!r.load());
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts()[0].startsWith(
                 QStringLiteral("Part of the Internet Explorer cache cannot be erased:\r\n\r\n") +
                 r.m.temp.path(IndexOf(ContentDir())) + QStringLiteral(" was left as it is:")),
             qPrintable(answers.texts()[0]));
    QCOMPARE(answers.shown()[0].flags, vbExclamation);
    QCOMPARE(answers.texts()[1], kDeleteQuestion);
    QCOMPARE(r.index(ContentDir()), content);
}

void tst_IECacheList::progressWhileDeleting() {
    Rig r;
    MessageBoxAnswers answers;
    answers.queue(vbYes);
    answers.queue(vbNo);
    // Runs inside the deletion loop, which lets events through.
    QString caption;
    int maximum = -1;
    bool waiting = false;
    // A zero-delay timer fires only when events are processed. That happens inside the deletion
    // loop, while the progress window exists and the wait cursor is set.
    QTimer::singleShot(0, [&] {
        if (frmprogress* p = frmprogress::Instance()) {
            caption = p->windowTitle();
            maximum = p->ProgressBar1->maximum();
            waiting = QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        }
    });
    QVERIFY(r.load());
    QCOMPARE(caption, QStringLiteral("Erasing IE Cache"));
    QCOMPARE(maximum, 8);
    QVERIFY(waiting);
}

void tst_IECacheList::render() {
    Rig r;
    r.m.machine.ctx.appFolder = buildAppDir();
    MessageBoxAnswers answers;
    QVERIFY(r.load());
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window));
    QTemporaryDir pictures;
    QVERIFY(
        r.window->grab().save(picturePath(pictures.path(), QStringLiteral("ie-cache-info.png"))));
    frmCookie* cookies = frmCookie::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(cookies));
    // Ticks the second row so the saved picture shows a ticked box.
    cookies->ListView1->SetChecked(2, true);
    QVERIFY(
        cookies->grab().save(picturePath(pictures.path(), QStringLiteral("cookie-cleaner.png"))));
    // Every visible control of both windows must be at least its minimum size hint.
    for (QWidget* w : {static_cast<QWidget*>(r.window), static_cast<QWidget*>(cookies)})
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisible()) continue;
            const QSize need = c->minimumSizeHint();
            QVERIFY2(c->width() >= need.width() && c->height() >= need.height(),
                     qPrintable(c->objectName()));
        }
}

QTEST_MAIN(tst_IECacheList)
#include "tst_iecachelist.moc"
