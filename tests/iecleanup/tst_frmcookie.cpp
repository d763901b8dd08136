/*
 * Qt Test cases for the cookie cleaner window. Each case builds a Rig, which installs a fixture
 * cache on a temporary machine, opens the single frmCookie window and loads the cache's cookie
 * entries into its list. The cases then click the buttons and check captions, layout, ticks, the
 * message and progress window shown, and what is left in the cookie index and cookie folder on
 * disk. A removal ends with the window closing and deleting itself, so results are awaited with
 * QTRY_VERIFY on a QPointer. A running Wine blocks removal, and the count label follows the
 * machine's thousands separator.
 */
#include "iecleanup/IECacheList.h"
#include "iecleanup/frmCookie.h"
#include "platform/urlcache/IndexDat.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWineServer.h"
#include "support/core/UrlCacheFixture.h"
#include "ui/CheckBoxList.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

using namespace UrlCacheFixture;
using namespace modDialogs;

namespace {

// The single message shown after a removal, even when nothing was ticked or the list was empty.
const QString kRemoved =
    QStringLiteral("The selected cookies have been removed from your computer.");

// The cookie cleaner of a machine holding Wine's cache, filled as the eraser fills it.
struct Rig {
    // The cache is installed before the window loads, and the list is then cleared and refilled
    // from the fixture's cookie entries, so every case starts with the same three rows, numbered
    // from 1.
    Rig() : m({}, ShellFolders()) {
        Install(m.temp);
        window = frmCookie::Load(m.machine.ctx);
        window->ListView1->Clear();
        for (const Listed& e : Entries(QStringLiteral("cookies")))
            window->ListView1->Add(QString::fromLatin1(e.url));
        window->show();
    }
    // Deleting through the QPointer does nothing when the window has already destroyed itself
    // after a removal or a close.
    ~Rig() { delete window; }

    // Parses the cookie index straight from disk and returns each record's URL in stored order, so
    // removals are checked against the file and not against the window.
    QList<QByteArray> cookiesLeft() const {
        QList<QByteArray> out;
        for (const UrlCacheRecord& r :
             IndexDat::Parse(m.temp.read(IndexOf(CookiesDir())))->Records())
            out.append(r.url);
        return out;
    }
    // Tells whether a named cookie file still exists in the machine's cookie folder.
    bool cookieFile(const char* name) const {
        return QFileInfo::exists(
            m.temp.path(CookiesDir() + QLatin1Char('/') + QLatin1String(name)));
    }

    AppFixture m;
    // Held as a QPointer so that tests can see when the window has deleted itself.
    QPointer<frmCookie> window;
};

// Records the caption and maximum of every progress window shown.
class ProgressWatch : public QObject {
public:
    // Filters events for the whole application, so a progress window is caught when it is shown
    // without having to be known in advance.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    // Appends the title and maximum, such as Removing Cookies/3, and returns false so the Show
    // event still reaches the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* p = qobject_cast<frmprogress*>(watched))
                shown.append(p->windowTitle() + QLatin1Char('/') +
                             QString::number(p->ProgressBar1->maximum()));
        return false;
    }
};

}  // namespace

class tst_frmCookie : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application running when the cleaner window closes after a removal.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void windowAndControls();
    void layoutAndTabOrder();
    void buttonsShowTheirWholeCaptions();
    void removeWithNothingTicked();
    void selectAllThenRemoveDeletesEveryCookie();
    void removeOnlyTheTicked();
    void unselectAllClearsTheTicks();
    void emptyList();
    void nothingIsRemovedWhileWineRuns();
    void countIsGroupedAsTheMachineSays_data();
    void countIsGroupedAsTheMachineSays();
    void closeDeletesNothing();
};

void tst_frmCookie::windowAndControls() {
    Rig r;
    QCOMPARE(r.window->windowTitle(), QStringLiteral("Cookie Cleaner"));
    QCOMPARE(r.window->Frame1->title(), QStringLiteral("Cookie Cleaner"));
    QCOMPARE(r.window->Command1->text(), QStringLiteral("Remove Selected Cookies"));
    QCOMPARE(r.window->Command2->text(), QStringLiteral("Select All"));
    QCOMPARE(r.window->Command3->text(), QStringLiteral("Unselect All"));
    QCOMPARE(r.window->Command4->text(), QStringLiteral("Close This Window"));
    QCOMPARE(r.window->ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(r.window->ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!r.window->isModal());
    // Loading again returns the window that is already open, not a second one.
    QCOMPARE(frmCookie::Load(r.m.machine.ctx), r.window.data());  // a single instance
}

void tst_frmCookie::layoutAndTabOrder() {
    Rig r;
    QVERIFY(QTest::qWaitForWindowExposed(r.window));
    // Positions are mapped into the window, so buttons inside the frame are compared in one
    // coordinate system.
    const auto at = [&](QWidget* w) { return w->mapTo(r.window, QPoint(0, 0)); };
    // Command2, Command1 and Command3 share one row in that order from left to right, below the
    // list, and Command4 sits under Command2 at the same left edge.
    QCOMPARE(at(r.window->Command2).y(), at(r.window->Command1).y());
    QCOMPARE(at(r.window->Command1).y(), at(r.window->Command3).y());
    QVERIFY(at(r.window->Command2).x() < at(r.window->Command1).x());
    QVERIFY(at(r.window->Command1).x() < at(r.window->Command3).x());
    QCOMPARE(at(r.window->Command4).x(), at(r.window->Command2).x());
    QVERIFY(at(r.window->Command4).y() > at(r.window->Command2).y());
    QVERIFY(at(r.window->Command2).y() > at(r.window->ListView1).y());
    // Tab order runs Command1, Command2, Command3, Command4, which is not the left-to-right order
    // on screen.
    QCOMPARE(r.window->Command1->nextInFocusChain(), r.window->Command2);
    QCOMPARE(r.window->Command2->nextInFocusChain(), r.window->Command3);
    QCOMPARE(r.window->Command3->nextInFocusChain(), r.window->Command4);
}

// Each caption has the style's margin on both sides inside its button, the buttons of the row
// are equally wide, and every button lies inside the frame.
void tst_frmCookie::buttonsShowTheirWholeCaptions() {
    Rig r;
    QVERIFY(QTest::qWaitForWindowExposed(r.window));
    const QStyle* style = r.window->style();
    for (QPushButton* button :
         {r.window->Command1, r.window->Command2, r.window->Command3, r.window->Command4}) {
        // For each side the margin is the button margin plus the frame width, and it is doubled to
        // cover both sides.
        const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                 style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(button->width() >= text + margins, qPrintable(QStringLiteral("%1: %2 < %3 + %4")
                                                                   .arg(button->text())
                                                                   .arg(button->width())
                                                                   .arg(text)
                                                                   .arg(margins)));
        // The button's rectangle in frame coordinates must lie inside the frame's contents
        // rectangle, clear of its border and title.
        const QRect inFrame(button->mapTo(r.window->Frame1, QPoint(0, 0)), button->size());
        QVERIFY2(r.window->Frame1->contentsRect().contains(inFrame), qPrintable(button->text()));
    }
    QCOMPARE(r.window->Command3->width(), r.window->Command1->width());
    QCOMPARE(r.window->Command2->width(), r.window->Command1->width());
}

void tst_frmCookie::removeWithNothingTicked() {
    Rig r;
    const QByteArray before = r.m.temp.read(IndexOf(CookiesDir()));
    MessageBoxAnswers answers;
    ProgressWatch progress;
    // With nothing ticked the removal still runs: the progress window shows with maximum 3, the
    // number of listed rows, the success message appears, the index stays byte for byte the same
    // and the window closes.
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{kRemoved});
    QCOMPARE(answers.shown()[0].flags, vbInformation);
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Veltrane"));
    QCOMPARE(progress.shown, QStringList{QStringLiteral("Removing Cookies/3")});
    // The progress window must already be gone when the click returns.
    QVERIFY(!frmprogress::Instance());
    QCOMPARE(r.m.temp.read(IndexOf(CookiesDir())), before);
    QTRY_VERIFY(!r.window);  // emptied, then closed and destroyed
}

void tst_frmCookie::selectAllThenRemoveDeletesEveryCookie() {
    Rig r;
    MessageBoxAnswers answers;
    QTest::mouseClick(r.window->Command2, Qt::LeftButton);
    // ListView1 rows are numbered from 1.
    for (qint32 i = 1; i <= 3; ++i) QVERIFY(r.window->ListView1->Checked(i));
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{kRemoved});
    QVERIFY(r.cookiesLeft().isEmpty());
    for (const char* file : {"44ZMO24A.txt", "848MO24A.txt", "QQOMO24A.txt"})
        QVERIFY2(!r.cookieFile(file), file);
    QTRY_VERIFY(!r.window);

    // The eraser's next run lists none of them.
    answers.queue(vbNo);
    QWidget owner;
    IECacheList eraser(r.m.machine.ctx, &owner);
    QVERIFY(!eraser.Form_Load());
    QCOMPARE(frmCookie::Instance()->ListView1->Count(), 0);
    // The cookie window is a single instance that outlives the eraser, so it is deleted here to
    // leave none for later cases.
    delete frmCookie::Instance();
}

void tst_frmCookie::removeOnlyTheTicked() {
    Rig r;
    MessageBoxAnswers answers;
    // Row 3 is the shop cookie; ticking only that row must remove its record and its file and
    // leave the other two records in their order.
    QCOMPARE(r.window->ListView1->Text(3), QStringLiteral("Cookie:root@shop.example.net/cart/"));
    r.window->ListView1->SetChecked(3, true);
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    QCOMPARE(r.cookiesLeft(), (QList<QByteArray>{"Cookie:root@www.example.com/",
                                                 "Cookie:root@tracker.example.net/"}));
    QVERIFY(!r.cookieFile("44ZMO24A.txt"));
    QVERIFY(r.cookieFile("848MO24A.txt"));
    QVERIFY(r.cookieFile("QQOMO24A.txt"));
}

void tst_frmCookie::unselectAllClearsTheTicks() {
    Rig r;
    r.window->ListView1->SetChecked(1, true);
    r.window->ListView1->SetChecked(3, true);
    QTest::mouseClick(r.window->Command3, Qt::LeftButton);
    for (qint32 i = 1; i <= 3; ++i) QVERIFY(!r.window->ListView1->Checked(i));
    // Unselect All also clears ticks that were set by Select All.
    QTest::mouseClick(r.window->Command2, Qt::LeftButton);
    QTest::mouseClick(r.window->Command3, Qt::LeftButton);
    for (qint32 i = 1; i <= 3; ++i) QVERIFY(!r.window->ListView1->Checked(i));
}

void tst_frmCookie::emptyList() {
    Rig r;
    // Clearing the list leaves the cache on disk untouched. Select All and Unselect All must cope
    // with no rows, and Remove still reports success while all three records remain.
    r.window->ListView1->Clear();
    QTest::mouseClick(r.window->Command2, Qt::LeftButton);
    QTest::mouseClick(r.window->Command3, Qt::LeftButton);
    QCOMPARE(r.window->ListView1->Count(), 0);
    MessageBoxAnswers answers;
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{kRemoved});
    QCOMPARE(r.cookiesLeft().size(), 3);
    QTRY_VERIFY(!r.window);
}

void tst_frmCookie::nothingIsRemovedWhileWineRuns() {
    Rig r;
    // A fake Wine server for the machine's folder makes the window see Wine as running.
    FakeWineServer server(r.m.temp.dir());
    QVERIFY(server.start());
    MessageBoxAnswers answers;
    QTest::mouseClick(r.window->Command2, Qt::LeftButton);
    QTest::mouseClick(r.window->Command1, Qt::LeftButton);
    // The warning names the machine folder and is shown as an exclamation box; nothing is deleted,
    // so the user can try again.
    QCOMPARE(
        answers.texts(),
        QStringList{QStringLiteral("The cookies cannot be removed: Wine is running on %1: "
                                   "close its programs (or run `wineserver -k`) and try again.")
                        .arg(r.m.temp.dir())});
    QCOMPARE(answers.shown()[0].flags, vbExclamation);
    // Nothing is lost: the window stays with its list and ticks.
    QVERIFY(r.window);
    QVERIFY(r.window->isVisible());
    QCOMPARE(r.window->ListView1->Count(), 3);
    QVERIFY(r.window->ListView1->Checked(2));
    QCOMPARE(r.cookiesLeft().size(), 3);
    QVERIFY(r.cookieFile("44ZMO24A.txt"));
}

void tst_frmCookie::countIsGroupedAsTheMachineSays_data() {
    QTest::addColumn<QByteArray>("international");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("label");
    // Rows without a key use the default comma grouping; the two spaces after the colon are part
    // of the label.
    QTest::newRow("none") << QByteArray() << qint64(0) << "Total Cookies Found:  0";
    QTest::newRow("default separator")
        << QByteArray() << qint64(1234567) << "Total Cookies Found:  1,234,567";
    QTest::newRow("full stop") << QByteArray("\"sThousand\"=\".\"\n") << qint64(1234)
                               << "Total Cookies Found:  1.234";
    QTest::newRow("below a thousand")
        << QByteArray("\"sThousand\"=\".\"\n") << qint64(999) << "Total Cookies Found:  999";
}

void tst_frmCookie::countIsGroupedAsTheMachineSays() {
    QFETCH(QByteArray, international);
    QFETCH(qint64, count);
    QFETCH(QString, label);
    // The International key is written only when the row gives one, so the default rows run on a
    // machine that has no such key.
    AppFixture m({}, international.isEmpty()
                         ? QByteArray()
                         : AppFixture::Key("Control Panel\\International", international));
    // CountText takes the count directly, so no window is needed.
    QCOMPARE(frmCookie::CountText(m.machine.ctx, count), label);
}

void tst_frmCookie::closeDeletesNothing() {
    Rig r;
    QTest::mouseClick(r.window->Command2, Qt::LeftButton);
    // Closing after Select All removes nothing: all three records are still there once the window
    // is gone.
    QTest::mouseClick(r.window->Command4, Qt::LeftButton);
    QTRY_VERIFY(!r.window);
    QCOMPARE(r.cookiesLeft().size(), 3);
}

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(tst_frmCookie)
#include "tst_frmcookie.moc"
