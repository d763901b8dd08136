/*
 * Tests the HTMLHelp class and the HtmlHelpA entry point against a two-page help file built once
 * in initTestCase, checking the message boxes they raise and the HelpViewer windows they open. A
 * MessageBoxAnswers made inside a test records each box shown while it lives, so tests read back
 * its text, title, flags and background colour. Each test starts with the base colour set to teal
 * and ends by closing every help window and waiting until HelpWindows() is empty, so no window
 * passes from one test to the next. Damaged files are copies of the built file, cut short or with
 * a few bytes changed, written to a temporary folder.
 */
#include "help/HTMLHelp.h"
#include "help/HelpPage.h"
#include "help/HelpViewer.h"
#include "help/HtmlHelpA.h"

#include "support/MessageBoxAnswers.h"
#include "support/core/ChmProject.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace modDialogs;

namespace {

// The base colour each test sets; message boxes are expected to be drawn on it, as the
// missing-file test checks with box.background.
const QColor kTeal(0, 128, 128);

// Asks the API to close every help window, then QTRY_VERIFY keeps handling events until
// HelpWindows() is empty, so a window that is still closing does not carry over into the next
// test.
void CloseAll() {
    HtmlHelpA(nullptr, QString(), HH_CLOSE_ALL, 0);
    QTRY_VERIFY(HelpWindows().isEmpty());
}

}  // namespace

// The help file is built once and shared by every test; the temporary folder holds only what a
// test writes there, so any other name in it is a missing file.
class tst_HTMLHelp : public QObject {
    Q_OBJECT

    ChmProject m_project;
    // Path of the built help file; it is empty if the build failed, and initTestCase then stops
    // the run.
    QString m_chm;
    QTemporaryDir m_temp;

private slots:
    void initTestCase() {
        // Help windows are top-level windows that the tests close often; without this, closing the
        // last one could quit the application and end the run.
        QApplication::setQuitOnLastWindowClosed(false);
        QString log;
        // Build returns the path of the compiled file, or an empty string with the compiler's
        // output in log, which QVERIFY2 then prints.
        m_chm = m_project.Build(ChmProject::TwoPages(), &log);
        QVERIFY2(!m_chm.isEmpty(), qPrintable(log));
    }

    // Runs before each test, so the expected background colour holds whatever an earlier test set.
    void init() { SetBaseColour(kTeal); }
    // Runs after each test, failed ones included, so the next test starts with no help window.
    void cleanup() { CloseAll(); }

    // A name ending in .chm that does not exist gets exactly one exclamation box from the class
    // itself, titled as the class, and opens no window.
    void aMissingFileIsNamedInTheClassMessage() {
        MessageBoxAnswers answers;
        HTMLHelp help;
        const QString missing = m_temp.filePath(QStringLiteral("veltrane.chm"));
        help.CHMFile = missing;
        help.HHDisplayContents();
        QCOMPARE(answers.shown().size(), 1);
        const MessageBoxAnswers::Shown& box = answers.shown().first();
        // The whole text is compared, so the missing path must appear exactly as it was set.
        QCOMPARE(box.text, QStringLiteral("The file ") + missing +
                               QStringLiteral(" does not exist.\nPlease make sure the correct "
                                              "path and file name have been specified."));
        QCOMPARE(box.title, QStringLiteral("HTML Help Class"));
        // Both the icon and the single OK button are fixed by comparing the combined flags.
        QCOMPARE(box.flags, int(vbExclamation | vbOKOnly));
        QCOMPARE(box.background, kTeal);
        QVERIFY(HelpWindows().isEmpty());
        // HHWndHandle stays null when nothing was opened.
        QVERIFY(!help.HHWndHandle);
    }

    // Each row says whether the name passes the extension check, which looks only at how the name
    // ends and ignores case: "mychm" passes although it has no dot, while "help.chm.txt" fails
    // although it contains ".chm".
    void aNameNotEndingInChmIsRefusedFirst_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("chm") << "help.chm" << true;
        QTest::newRow("upper case") << "HELP.CHM" << true;
        QTest::newRow("mixed case") << "help.cHm" << true;
        QTest::newRow("hlp") << "help.hlp" << false;
        QTest::newRow("chm inside") << "help.chm.txt" << false;
        QTest::newRow("no extension, ends in chm") << "mychm" << true;
        QTest::newRow("empty") << "" << false;
    }

    // A name that passes then fails only because no such file is in the temporary folder, so its
    // one box is the missing-file message; a name that fails gets the extension message instead,
    // which shows the extension check comes first.
    void aNameNotEndingInChmIsRefusedFirst() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        MessageBoxAnswers answers;
        HTMLHelp help;
        // The empty name is kept empty, so the check sees no name at all and not a folder path.
        help.CHMFile = name.isEmpty() ? name : m_temp.filePath(name);
        help.HHDisplayContents();
        QCOMPARE(answers.shown().size(), 1);
        if (valid) {
            QVERIFY2(answers.shown().first().text.startsWith(QStringLiteral("The file ")),
                     qPrintable(answers.shown().first().text));
        } else {
            QCOMPARE(answers.shown().first().text,
                     help.CHMFile + QStringLiteral(" is not a valid HTML Help file."));
            QCOMPARE(answers.shown().first().title, QStringLiteral("HTML Help Class"));
        }
    }

    // EnsureFileExists turns a bare name into a path under the current folder even when no file is
    // there, and reports whether the file exists through its second argument.
    void aBareFileNameIsTakenFromTheCurrentFolder() {
        const QString saved = QDir::currentPath();
        // The current folder is changed only for this call and is restored before the resulting
        // path is compared.
        QVERIFY(QDir::setCurrent(m_temp.path()));
        bool exists = true;
        QString path = QStringLiteral("nowhere.chm");
        {
            MessageBoxAnswers answers;
            HTMLHelp().EnsureFileExists(path, exists);
            QCOMPARE(answers.shown().size(), 1);
        }
        QVERIFY(QDir::setCurrent(saved));
        // For example, with the temporary folder /tmp/x, "nowhere.chm" becomes /tmp/x/nowhere.chm.
        QCOMPARE(path, QDir(m_temp.path()).filePath(QStringLiteral("nowhere.chm")));
        QVERIFY(!exists);

        MessageBoxAnswers answers;
        // An existing absolute path is left as it is and raises no box.
        QString found = m_chm;
        HTMLHelp().EnsureFileExists(found, exists);
        QVERIFY(exists);
        QCOMPARE(found, m_chm);
        QVERIFY(answers.shown().isEmpty());
    }

    // Contents open a single parentless top-level viewer on the first tab at the book's default
    // page, titled with the book title, and the class's handle points at it.
    void contentsOpenOurViewerAtTheStartPage() {
        MessageBoxAnswers answers;
        HTMLHelp help;
        help.CHMFile = m_chm;
        help.HHDisplayContents();
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(HelpWindows().size(), 1);
        HelpViewer* viewer = HelpWindows().first();
        QCOMPARE(help.HHWndHandle.data(), viewer);
        QVERIFY(viewer->isVisible());
        QVERIFY(viewer->isWindow());
        QCOMPARE(viewer->parentWidget(), nullptr);
        QCOMPARE(viewer->tabs->currentIndex(), 0);
        QCOMPARE(viewer->CurrentPage(), QStringLiteral("/first.htm"));
        QVERIFY(viewer->windowTitle().startsWith(QStringLiteral("Two Pages")));

        // A second Help command shows the same window's contents again.
        viewer->ShowPage(QStringLiteral("/pages/second.htm"));
        // Another page and tab 2 are chosen first, so the second call can be seen to go back to
        // tab 0 while the page shown stays as it was.
        viewer->tabs->setCurrentIndex(2);
        help.HHDisplayContents();
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(help.HHWndHandle.data(), viewer);
        QCOMPARE(viewer->tabs->currentIndex(), 0);
        QCOMPARE(viewer->CurrentPage(), QStringLiteral("/pages/second.htm"));
    }

    // A topic URL relative to the book is shown as a rooted page name with its anchor kept, and a
    // second topic reuses the same window.
    void aTopicOpensAtItsPage() {
        HTMLHelp help;
        help.CHMFile = m_chm;
        help.HHTopicURL = QStringLiteral("pages/second.htm#more");
        help.HHDisplayTopicURL();
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(HelpWindows().first()->CurrentPage(), QStringLiteral("/pages/second.htm#more"));
        help.HHTopicURL = QStringLiteral("/first.htm");
        help.HHDisplayTopicURL();
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(HelpWindows().first()->CurrentPage(), QStringLiteral("/first.htm"));
    }

    void closeShutsEveryHelpWindow() {
        HTMLHelp first;
        first.CHMFile = m_chm;
        first.HHDisplayContents();
        // Another window of the same file under another window name, opened elsewhere.
        HTMLHelp second;
        second.CHMFile = m_chm;
        // A different window name gives a second window for the same file, so there are two to
        // close.
        second.HHWindow = QStringLiteral("other");
        second.HHDisplayContents();
        QCOMPARE(HelpWindows().size(), 2);
        // QPointer watches each window so its deletion can be seen: HHClose hides the windows at
        // once, and QTRY_VERIFY waits until they are deleted.
        QPointer<QWidget> a = first.HHWndHandle;
        QPointer<QWidget> b = second.HHWndHandle;
        HTMLHelp closer;
        // An HTMLHelp that opened nothing still closes windows opened by other objects under other
        // names.
        closer.HHClose();
        QVERIFY(!a->isVisible());
        QVERIFY(!b->isVisible());
        QTRY_VERIFY(a.isNull() && b.isNull());
        QVERIFY(HelpWindows().isEmpty());
    }

    // Closing with no window open, twice in a row, shows no box and opens nothing.
    void closeWithoutWindowsIsHarmless() {
        MessageBoxAnswers answers;
        QVERIFY(HelpWindows().isEmpty());
        HTMLHelp().HHClose();
        HTMLHelp().HHClose();
        QVERIFY(HelpWindows().isEmpty());
        QVERIFY(answers.shown().isEmpty());
    }

    void aDamagedFileIsRefusedByTheViewer() {
        QFile chm(m_chm);
        QVERIFY(chm.open(QIODevice::ReadOnly));
        const QString damaged = m_temp.filePath(QStringLiteral("damaged.chm"));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Only the first 100 bytes are copied, giving a file that exists and ends in .chm but
        // cannot be read as compiled help.
        out.write(chm.read(100));
        out.close();

        MessageBoxAnswers answers;
        HTMLHelp help;
        help.CHMFile = damaged;
        help.HHDisplayContents();
        QCOMPARE(answers.shown().size(), 1);
        // This refusal comes from the viewer side, with a title different from the class's own
        // messages.
        QCOMPARE(answers.shown().first().title, QStringLiteral("HTML Help"));
        QCOMPARE(answers.shown().first().text,
                 QStringLiteral("The file %1 is not a compiled HTML Help file.").arg(damaged));
        QVERIFY(HelpWindows().isEmpty());
        QVERIFY(!help.HHWndHandle);
    }

    // The file: made by chmcmd, its one directory chunk naming itself as the next. It
    // is refused with a message at once, not read until the time limit.
    void aChunkLoopIsRefusedWithAMessage() {
        QFile chm(m_chm);
        QVERIFY(chm.open(QIODevice::ReadOnly));
        QByteArray bytes = chm.readAll();
        // The first PMGL signature in the file is taken; list > 0 confirms that one was found past
        // the file's start.
        const qsizetype list = bytes.indexOf("PMGL");
        QVERIFY(list > 0);
        // Four bytes at 0x10 past the signature are overwritten with a little-endian zero, and
        // nothing else in the file changes.
        qToLittleEndian<qint32>(0, bytes.data() + list + 0x10);
        const QString looped = m_temp.filePath(QStringLiteral("looped.chm"));
        QFile out(looped);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        MessageBoxAnswers answers;
        HTMLHelp help;
        help.CHMFile = looped;
        help.HHDisplayContents();
        // texts() is compared as a whole list, so exactly one box with exactly this text is
        // allowed.
        QCOMPARE(answers.texts(),
                 QStringList({QStringLiteral("The help file %1 is damaged: its directory chunks "
                                             "form a loop at chunk 0.")
                                  .arg(looped)}));
        QVERIFY(HelpWindows().isEmpty());
    }

    // The file is opened aside: the window's thread keeps handling events meanwhile, with the
    // hourglass showing, and the viewer comes up once the file is read.
    void eventsAreHandledWhileTheFileOpens() {
        bool ran = false;
        bool duringOpen = false;
        bool hourglass = false;
        // A single-shot timer fires only while an event loop runs, so ran being true after
        // HtmlHelpA returns shows the call handled events while opening the file.
        QTimer::singleShot(0, [&] {
            ran = true;
            // When the timer fires, no window exists yet and the wait cursor is set, so it ran
            // during the open and not afterwards.
            duringOpen = HelpWindows().isEmpty();
            hourglass = QGuiApplication::overrideCursor() &&
                        QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
        QVERIFY(HtmlHelpA(nullptr, m_chm, HH_DISPLAY_TOC, 0));
        QVERIFY(ran);
        QVERIFY(duringOpen);
        QVERIFY(hourglass);
        // The override cursor is gone once the open has finished.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(HelpWindows().size(), 1);
    }

    // Closing every help window while a file opens leaves that file unshown; a second request
    // for a file that is opening adds no window.
    void requestsWhileAFileOpens() {
        // A non-null marker, so that comparing with nullptr afterwards shows the nested call
        // really ran and returned null; it is never used as a widget.
        QWidget* second = reinterpret_cast<QWidget*>(1);
        // This nested request arrives while the outer call is still opening the same file; it
        // returns null and adds no window.
        QTimer::singleShot(0, [&] { second = HtmlHelpA(nullptr, m_chm, HH_DISPLAY_TOC, 0); });
        QVERIFY(HtmlHelpA(nullptr, m_chm, HH_DISPLAY_TOC, 0));
        QCOMPARE(second, nullptr);
        QCOMPARE(HelpWindows().size(), 1);
        CloseAll();

        // Here the nested event is close-all, sent while the file opens; the outer call then
        // returns null and shows nothing.
        QTimer::singleShot(0, [] { HtmlHelpA(nullptr, QString(), HH_CLOSE_ALL, 0); });
        QCOMPARE(HtmlHelpA(nullptr, m_chm, HH_DISPLAY_TOC, 0), nullptr);
        QVERIFY(HelpWindows().isEmpty());
    }

    // With HHShowOnTop set, a call without a form is refused with a message and opens nothing;
    // given a form, the viewer has that form as its parent yet is still a separate window.
    void showOnTopNeedsACallingForm() {
        MessageBoxAnswers answers;
        HTMLHelp help;
        help.CHMFile = m_chm;
        help.HHShowOnTop = true;
        help.HHDisplayContents();
        QCOMPARE(answers.texts(),
                 QStringList({"The HHDisplayContents method was called without a form being "
                              "specified, while HHShowOnTop was set to True."}));
        QVERIFY(HelpWindows().isEmpty());

        QWidget form;
        help.HHDisplayContents(&form);
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(HelpWindows().first()->parentWidget(), &form);
        QVERIFY(HelpWindows().first()->isWindow());
    }
};

// QTEST_MAIN creates the QApplication that widgets and message boxes need.
QTEST_MAIN(tst_HTMLHelp)
#include "tst_HTMLHelp.moc"
