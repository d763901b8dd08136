/*
 * Tests how the erase button on the main window's Internet Explorer panel opens the cache eraser
 * window. The Win98 fixture builds a Windows 98 machine holding the cache Wine wrote and a Z:
 * drive. MessageBoxAnswers supplies queued replies to the prompts each click raises. The tests
 * check three outcomes: Yes shows one non-modal eraser owned by the main window and marks a
 * restart pending; No shows nothing; a click while the window is open or while erasing starts no
 * second run.
 */
#include "app/frmmain.h"

#include "iecleanup/IECacheList.h"
#include "iecleanup/frmCookie.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/UrlCacheFixture.h"
#include "tweaks/IePanel.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace modDialogs;

namespace {

// The first prompt each erase run shows; the tests compare recorded texts against it.
const QString kDeleteQuestion =
    QStringLiteral("Do you wish to delete the Internet Explorer cache?");

// A Windows 98 machine holding the cache Wine wrote, with drive Z: on the host's root.
struct Win98 {
    // The system hive gets only the tool's key. The user hive gets the Windows 98 version, the
    // tool's key and the shell folder values the cache fixture needs.
    Win98()
        : m(AppFixture::ToolKey(), AppFixture::WineVersion("win98") + AppFixture::ToolKey() +
                                       UrlCacheFixture::ShellFolders()),
          main(m.machine.ctx) {
        // The cache files are installed before the main window loads, so Form_Load and the eraser
        // see them.
        UrlCacheFixture::Install(m.temp);
        // The dosdevices link points drive Z: at the host's root, so Windows paths on Z: reach
        // host files.
        m.temp.link(QStringLiteral("dosdevices/z:"), QStringLiteral("/"));
    }
    // Deletes whatever frmCookie::Instance() returns, so no such window carries over from one test
    // to the next.
    ~Win98() { delete frmCookie::Instance(); }
    // The click goes through the real button on Frame18 rather than a direct call, so the signal
    // wiring is what gets tested.
    void click() { QTest::mouseClick(main.Frame18->Command10, Qt::LeftButton); }

    AppFixture m;
    frmmain main;
};

}  // namespace

class tst_CacheEraserWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void eraseButtonOpensTheEraserOnce() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        // Yes answers the delete question and No answers the prompt that follows it; the third
        // test counts the same two prompts.
        answers.queue(vbYes);
        answers.queue(vbNo);
        w.click();
        IECacheList* window = w.main.CacheEraserWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->parentWidget(), &w.main);
        QCOMPARE(window->windowTitle(), QStringLiteral("IE Cache Info"));
        // Answering Yes and erasing marks a restart pending on the shared machine context.
        QVERIFY(w.m.machine.ctx.RestartPending);
        // Open: a click only brings it forward.
        answers.clear();
        // The queue was just cleared, so any prompt from this second click would show up in
        // texts() below.
        w.click();
        QCOMPARE(w.main.CacheEraserWindow(), window);
        QCOMPARE(w.main.findChildren<IECacheList*>().size(), 1);
        QVERIFY(answers.texts().isEmpty());
        // Closed: the next click runs it again.
        window->Command1->click();
        // Command1 closes the eraser. The check polls because the main window lets go of it only
        // once the close has been processed.
        QTRY_VERIFY(!w.main.CacheEraserWindow());
        answers.queue(vbNo);
        w.click();
        // With No, only the delete question appears and no window is made.
        QCOMPARE(answers.texts(), QStringList{kDeleteQuestion});
        QVERIFY(!w.main.CacheEraserWindow());
    }

    void noShowsNoWindow() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        answers.queue(vbNo);
        w.click();
        QVERIFY(!w.main.CacheEraserWindow());
        QVERIFY(w.main.findChildren<IECacheList*>().isEmpty());
        // Declining leaves RestartPending false, unlike the Yes path in the first test.
        QVERIFY(!w.m.machine.ctx.RestartPending);
    }

    void clickWhileErasingStartsNothing() {
        Win98 w;
        QVERIFY(w.main.Form_Load());
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        answers.queue(vbNo);
        // -1 would remain if the timer never fired. The zero-delay timer fires inside the event
        // loop the erasing run spins, so its click lands mid-erase.
        int runs = -1;
        // Inside the deletion loop, which lets clicks through.
        QTimer::singleShot(0, [&] {
            w.click();
            runs = int(w.main.findChildren<IECacheList*>().size());
        });
        // This click blocks until its run finishes, and the nested click happens during it.
        w.click();
        // Exactly one eraser existed when the nested click returned, so that click opened no
        // second one.
        QCOMPARE(runs, 1);
        // Two prompts means only the outer run asked anything; the nested click raised none.
        QCOMPARE(answers.texts().size(), 2);
        QVERIFY(w.main.CacheEraserWindow()->isVisible());
    }
};

QTEST_MAIN(tst_CacheEraserWiring)
#include "tst_cacheeraserwiring.moc"
