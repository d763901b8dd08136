/*
 * Tests the shell browser panel: a non-editable combo box of special folders, each item carrying a
 * number, a ShellFolderView named ShellBrowser that lists the chosen folder's items, Label20
 * showing the folder's DOS path or a note, and Command33 and Command34 stepping back and forward
 * through visited folders. Each test builds a machine (AppFixture or the DefaultMachine helper
 * below), constructs the panel on the machine's ctx and calls LoadContents. Only then does it pick
 * folders by name through setCurrentIndex, double-click items or press the history buttons, and
 * check the label, the view's visibility and its item names. initTestCase points the data folder
 * at a temporary directory before any test runs, so the Recycle Bin test's trash is one the test
 * controls.
 */
#include "maintenance/ShellBrowserPanel.h"
#include "platform/shell/ShellNamespace.h"
#include "stores/Machine.h"
#include "support/AppFixture.h"
#include "support/TweakFixture.h"
#include "support/core/TestPaths.h"
#include "ui/ShellFolderView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The notes Label20 shows instead of a path. They are compared character for character with the
// panel's text, so these strings must match it exactly.
const QString kNoPath = QStringLiteral("Folder has no path (is a vitual folder).");
const QString kMissing = QStringLiteral("The folder does not exist on this system.");
const QString kLaterShell = QStringLiteral(
    "Is either a vitual folder, or Shell32.dll is < v4.71 and it doesn't know about the CSIDL "
    "value)");

// The Windows 98 SE machine the tool creates on first start.
struct DefaultMachine {
    // Creates the default machine inside the temporary root and builds a Machine on it only when
    // that succeeded. Tests must check created before touching machine, which otherwise stays
    // null.
    DefaultMachine() {
        QString error;
        // The error text is discarded; a failure shows only as created being false.
        created = Prefix::createDefaultMachine(dir(), &error);
        if (created) machine = std::make_unique<Machine>(dir(), buildAppDir());
    }
    // The machine lives in a "machine" subfolder of the temporary root, so the QTemporaryDir
    // removes it with everything else.
    QString dir() const { return root.filePath(QStringLiteral("machine")); }
    // Maps a DOS path to its host file through the prefix and creates it empty. QFile does not
    // create parent folders, so the DOS folder must already exist on the machine. A failed QVERIFY
    // only returns from this helper: the test is marked failed, but the caller carries on.
    void makeFile(const QString& dos) const {
        QFile f(machine->prefix.toHost(dos));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // Members are destroyed in reverse order, so machine goes before root deletes the folder it
    // lives in.
    QTemporaryDir root;
    bool created = false;
    std::unique_ptr<Machine> machine;
};

// Returns -1 when no item matches exactly. setCurrentIndex(-1) then leaves no folder chosen, so a
// misspelt name shows up only in the later checks.
int IndexOf(const QComboBox* combo, const QString& name) {
    return combo->findText(name, Qt::MatchExactly);
}

}  // namespace

class tst_ShellBrowserPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listOfTheSpecialFolders();
    void opensOnTheDesktop();
    void everyFolderOfTheDefaultMachine_data();
    void everyFolderOfTheDefaultMachine();
    void missingFolderHidesTheView();
    void laterShellFolderWithoutPath();
    void recycleBinShowsTheTrash();
    void myComputerShowsTheDrives();
    void backAndForward();
    void doubleClickOpensAndJoinsTheHistory();
    void pathFollowsTheFolderOpened();
    void viewIsReadOnly();
    void hourglassWhileLoading();
    void render_data();
    void render();

private:
    QTemporaryDir m_data;
};

// The environment is set once for the whole run, before any panel exists. m_data lives as long as
// the test object, so the trash folder it holds stays valid for every test.
void tst_ShellBrowserPanel::initTestCase() {
    // The Recycle Bin shows the trash in the user's data folder; GLib reads the variable once.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    // Lets the code under test find the application folder the build made, the same one
    // DefaultMachine passes to Machine.
    qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));
}

// Checks the combo box's fixed list: names in display order, with the number each item stores as
// its data.
void tst_ShellBrowserPanel::listOfTheSpecialFolders() {
    AppFixture m;
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    const QStringList names{"Desktop",
                            "Internet",
                            "Program Groups",
                            "Printers",
                            "Personal",
                            "Favorites",
                            "Startup Menu",
                            "Recent Documents",
                            "Send To",
                            "Recycle Bin",
                            "Start Menu",
                            "Desktop Directory",
                            "My Computer",
                            "Network Neighborhood",
                            "Network Neighborhood Directory",
                            "Fonts",
                            "Document Templates",
                            "Start Menu (All Users)",
                            "Program Groups (All Users)",
                            "Startup Menu (All Users)",
                            "Desktop Directory (All Users)",
                            "Application Data",
                            "Printer Directory",
                            "Non-Localized Startup Menu",
                            "Non-Localized Startup Menu (All Users)",
                            "Favorites (All Users)",
                            "Internet Cache",
                            "Cookies",
                            "History"};
    // The numbers are not consecutive: 3, 12 to 15 and 28 have no entry. So item 3, "Printers",
    // carries 4, and item 11, "Desktop Directory", carries 16. Adding a folder means updating both
    // lists and the count of 29 below.
    const QList<int> numbers{0,  1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34};
    QCOMPARE(panel.cboShellFolders->count(), 29);
    for (int i = 0; i < 29; ++i) {
        QCOMPARE(panel.cboShellFolders->itemText(i), names.at(i));
        QCOMPARE(panel.cboShellFolders->itemData(i).toInt(), numbers.at(i));
    }
    QVERIFY(!panel.cboShellFolders->isEditable());
    QCOMPARE(panel.Command33->text(), QStringLiteral("<<"));
    QCOMPARE(panel.Command34->text(), QStringLiteral(">>"));
    QCOMPARE(panel.title(), QStringLiteral("Shell Browser"));
}

// Without any selection, LoadContents shows the first entry, the Desktop, and that view is
// visible.
void tst_ShellBrowserPanel::opensOnTheDesktop() {
    DefaultMachine d;
    QVERIFY(d.created);
    d.makeFile(QStringLiteral("C:\\WINDOWS\\Desktop\\Readme.txt"));
    ShellBrowserPanel panel(d.machine->ctx);
    panel.LoadContents();
    QCOMPARE(panel.cboShellFolders->currentIndex(), 0);
    QCOMPARE(panel.cboShellFolders->currentText(), QStringLiteral("Desktop"));
    QVERIFY(!panel.ShellBrowser->isHidden());
    // The Desktop's location id list compares equal to two zero bytes.
    QCOMPARE(panel.ShellBrowser->LocationIdList(), QByteArray(2, '\0'));
    // The Desktop's virtual entries come first, in this order, and the file made on the machine's
    // Desktop folder comes after them.
    QCOMPARE(panel.ShellBrowser->ItemNames(),
             (QStringList{"My Computer", "My Documents", "Internet Explorer",
                          "Network Neighborhood", "Recycle Bin", "Readme.txt"}));
    QCOMPARE(panel.Label20->text(), QStringLiteral("C:\\WINDOWS\\Desktop"));
}

// One row per combo entry. The label column holds either the DOS path the panel must show or one
// of the notes: kNoPath for virtual folders, kMissing for folders the default machine does not
// have.
void tst_ShellBrowserPanel::everyFolderOfTheDefaultMachine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");

    const std::pair<const char*, QString> rows[] = {
        {"Desktop", "C:\\WINDOWS\\Desktop"},
        {"Internet", kNoPath},
        {"Program Groups", "C:\\WINDOWS\\Start Menu\\Programs"},
        {"Printers", kNoPath},
        {"Personal", "C:\\My Documents"},
        {"Favorites", "C:\\WINDOWS\\Favorites"},
        {"Startup Menu", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
        {"Recent Documents", "C:\\WINDOWS\\Recent"},
        {"Send To", "C:\\WINDOWS\\SendTo"},
        {"Recycle Bin", kNoPath},
        {"Start Menu", "C:\\WINDOWS\\Start Menu"},
        {"Desktop Directory", "C:\\WINDOWS\\Desktop"},
        {"My Computer", kNoPath},
        {"Network Neighborhood", kNoPath},
        {"Network Neighborhood Directory", "C:\\WINDOWS\\NetHood"},
        {"Fonts", "C:\\WINDOWS\\FONTS"},
        {"Document Templates", "C:\\WINDOWS\\ShellNew"},
        {"Start Menu (All Users)", kMissing},
        {"Program Groups (All Users)", kMissing},
        {"Startup Menu (All Users)", kMissing},
        {"Desktop Directory (All Users)", kMissing},
        {"Application Data", "C:\\WINDOWS\\Application Data"},
        {"Printer Directory", "C:\\WINDOWS\\PrintHood"},
        {"Non-Localized Startup Menu", kMissing},
        {"Non-Localized Startup Menu (All Users)", kMissing},
        {"Favorites (All Users)", kMissing},
        {"Internet Cache", "C:\\WINDOWS\\Temporary Internet Files"},
        {"Cookies", "C:\\WINDOWS\\Cookies"},
        {"History", "C:\\WINDOWS\\History"},
    };
    // The row tag and the name column are the same text; the name is later looked up with an exact
    // match.
    for (const auto& [name, label] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << label;
}

void tst_ShellBrowserPanel::everyFolderOfTheDefaultMachine() {
    QFETCH(QString, name);
    QFETCH(QString, label);

    // Static, so the default machine is created once, on the first data row, and shared by all 29
    // rows. Rows must not change it, because later rows see what earlier ones left.
    static DefaultMachine d;
    QVERIFY(d.created);
    ShellBrowserPanel panel(d.machine->ctx);
    panel.LoadContents();
    // Choosing the entry after LoadContents is what fills Label20 and the view.
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, name));
    QCOMPARE(panel.Label20->text(), label);
    // The view is hidden exactly when the folder is missing. Virtual folders with kNoPath still
    // show their items.
    QCOMPARE(panel.ShellBrowser->isHidden(), label == kMissing);
}

// The registry names Temporary Internet Files and FONTS, but only FONTS is created below. The same
// panel therefore shows both outcomes in turn.
void tst_ShellBrowserPanel::missingFolderHidesTheView() {
    // The registry names a cache folder that is not on the drive.
    AppFixture m(
        {}, AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            "\"Cache\"=\"C:\\\\WINDOWS\\\\Temporary Internet Files\"\n"
                            "\"Fonts\"=\"C:\\\\WINDOWS\\\\FONTS\"\n"));
    QVERIFY(QDir().mkpath(m.machine.prefix.toHost(QStringLiteral("C:\\WINDOWS\\FONTS"))));
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Internet Cache"));
    QCOMPARE(panel.Label20->text(), kMissing);
    QVERIFY(panel.ShellBrowser->isHidden());
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Fonts"));
    QCOMPARE(panel.Label20->text(), QStringLiteral("C:\\WINDOWS\\FONTS"));
    QVERIFY(!panel.ShellBrowser->isHidden());
}

// The path is "C:\" plus 120 c's, a backslash and 140 c's: 3 + 120 + 1 + 140 = 264 characters.
// Backslashes are doubled in the registry text. Document Templates (number 21) gets kNoPath, while
// Start Menu (All Users) (24) and Internet Cache (32), both above 21, get kLaterShell.
void tst_ShellBrowserPanel::laterShellFolderWithoutPath() {
    // Folders whose path does not fit the shell's buffer exist but have no path; the note
    // depends on whether older shells knew the number (up to 21).
    const QByteArray deep = "C:\\\\" + QByteArray(120, 'c') + "\\\\" + QByteArray(140, 'c');
    const QByteArray folders =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    AppFixture m(
        AppFixture::Key(folders, "\"Common Start Menu\"=\"" + deep + "\"\n"),
        AppFixture::Key(folders, "\"Cache\"=\"" + deep + "\"\n\"Templates\"=\"" + deep + "\"\n"));
    // The deep folder is created on the drive, so all three entries exist. The view stays visible
    // even though no path can be shown.
    QVERIFY(QDir().mkpath(m.machine.prefix.toHost(QStringLiteral("C:\\") + QString(120, u'c') +
                                                  u'\\' + QString(140, u'c'))));
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    const std::pair<const char*, QString> rows[] = {{"Document Templates", kNoPath},
                                                    {"Start Menu (All Users)", kLaterShell},
                                                    {"Internet Cache", kLaterShell}};
    for (const auto& [name, note] : rows) {
        panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, name));
        QCOMPARE(panel.Label20->text(), note);
        QVERIFY(!panel.ShellBrowser->isHidden());
    }
}

// Builds a trash in the freedesktop layout under XDG_DATA_HOME: the deleted file under files/, and
// a .trashinfo record of the same name under info/.
void tst_ShellBrowserPanel::recycleBinShowsTheTrash() {
    const QString trash = m_data.filePath(QStringLiteral("Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    QFile item(trash + QStringLiteral("/files/budget.xls"));
    QVERIFY(item.open(QIODevice::WriteOnly));
    item.close();
    QFile info(trash + QStringLiteral("/info/budget.xls.trashinfo"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=/home/ann/budget.xls\nDeletionDate=2024-01-02T03:04:05\n");
    info.close();

    AppFixture m;
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Recycle Bin"));
    QCOMPARE(panel.Label20->text(), kNoPath);
    QVERIFY(!panel.ShellBrowser->isHidden());
    // The item is listed by the name it has in files/.
    QVERIFY(panel.ShellBrowser->ItemNames().contains(QStringLiteral("budget.xls")));
    // Showing it touches nothing.
    QVERIFY(QFile::exists(trash + QStringLiteral("/files/budget.xls")));
}

// C: has no label and shows as "(C:)". D: is linked through dosdevices to a folder whose
// .windows-label file gives it the label WIN98SE, so it shows as "WIN98SE (D:)". Printers follows
// the drives.
void tst_ShellBrowserPanel::myComputerShowsTheDrives() {
    AppFixture m;
    QTemporaryDir cd;
    QFile label(cd.filePath(QStringLiteral(".windows-label")));
    QVERIFY(label.open(QIODevice::WriteOnly));
    label.write("WIN98SE\n");
    label.close();
    m.temp.link(QStringLiteral("dosdevices/d:"), cd.path());
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "My Computer"));
    QCOMPARE(panel.ShellBrowser->ItemNames(), (QStringList{"(C:)", "WIN98SE (D:)", "Printers"}));
    QCOMPARE(panel.Label20->text(), kNoPath);
}

// Traces the history. After LoadContents it holds [Desktop]. Choosing Fonts and then My Computer
// makes it [Desktop, Fonts, My Computer]. Going back reaches Fonts and then the Desktop, and a
// further back stays there. Forward returns to Fonts; choosing Recent Documents then replaces My
// Computer, so forward no longer moves.
void tst_ShellBrowserPanel::backAndForward() {
    DefaultMachine d;
    QVERIFY(d.created);
    d.makeFile(QStringLiteral("C:\\WINDOWS\\FONTS\\arial.ttf"));
    ShellBrowserPanel panel(d.machine->ctx);
    panel.LoadContents();
    // The Desktop's id list is kept so that later positions can be compared with it.
    const QByteArray desktop = panel.ShellBrowser->LocationIdList();

    // Nothing before the first folder, nothing after the last.
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), desktop);
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), desktop);

    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Fonts"));
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "My Computer"));
    QCOMPARE(panel.ShellBrowser->ItemNames().first(), QStringLiteral("(C:)"));
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->ItemNames(), QStringList{"arial.ttf"});
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), desktop);
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), desktop);
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->ItemNames(), QStringList{"arial.ttf"});
    // A new folder drops what was ahead.
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Recent Documents"));
    const QByteArray recent = panel.ShellBrowser->LocationIdList();
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), recent);
    // The combo box is not moved by the history.
    QCOMPARE(panel.cboShellFolders->currentText(), QStringLiteral("Recent Documents"));
}

void tst_ShellBrowserPanel::doubleClickOpensAndJoinsTheHistory() {
    DefaultMachine d;
    QVERIFY(d.created);
    ShellBrowserPanel panel(d.machine->ctx);
    panel.resize(545, 428);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.LoadContents();
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "My Computer"));
    const QByteArray computer = panel.ShellBrowser->LocationIdList();

    QListView* list = panel.ShellBrowser->List();
    // Finds the first item whose display text equals name and double-clicks its centre. QVERIFY2
    // inside the lambda only returns from the lambda, so a missing item fails the test without
    // stopping it.
    const auto doubleClick = [list](const QString& name) {
        const QModelIndexList found = list->model()->match(
            list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        // The view lays its items out when the event loop next runs.
        QCoreApplication::processEvents();
        const QPoint at = list->visualRect(found.first()).center();
        // A double click begins with a click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(QStringLiteral("(C:)"));
    QVERIFY(
        panel.ShellBrowser->ItemNames().contains(QStringLiteral("WINDOWS"), Qt::CaseInsensitive));
    doubleClick(QStringLiteral("windows"));
    QVERIFY(panel.ShellBrowser->ItemNames().contains(QStringLiteral("system.ini")));
    const QByteArray windows = panel.ShellBrowser->LocationIdList();
    // A file opens nothing.
    doubleClick(QStringLiteral("system.ini"));
    QCOMPARE(panel.ShellBrowser->LocationIdList(), windows);

    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), computer);
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QCOMPARE(panel.ShellBrowser->LocationIdList(), windows);
}

// Label20 names the folder on show: the one opened by a double click, and the ones reached by
// back and forward, not only the one chosen in the list.
void tst_ShellBrowserPanel::pathFollowsTheFolderOpened() {
    // Creates Content.IE5\Q7X2K9LM under the cache folder, so that two double-clicks go two levels
    // deep. The label must track each level through back and forward as well.
    DefaultMachine d;
    QVERIFY(d.created);
    const QString cache = QStringLiteral("C:\\WINDOWS\\Temporary Internet Files");
    QVERIFY(
        QDir().mkpath(d.machine->prefix.toHost(cache + QStringLiteral("\\Content.IE5\\Q7X2K9LM"))));
    ShellBrowserPanel panel(d.machine->ctx);
    panel.resize(545, 428);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.LoadContents();
    QListView* list = panel.ShellBrowser->List();
    const auto doubleClick = [list](const QString& name) {
        const QModelIndexList found = list->model()->match(
            list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        QCoreApplication::processEvents();
        const QPoint at = list->visualRect(found.first()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };

    // Internet Cache is chosen through the combo box first, so the history starts at the cache
    // folder.
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Internet Cache"));
    QCOMPARE(panel.Label20->text(), cache);
    doubleClick(QStringLiteral("Content.IE5"));
    QCOMPARE(panel.Label20->text(), cache + QStringLiteral("\\Content.IE5"));
    doubleClick(QStringLiteral("Q7X2K9LM"));
    QCOMPARE(panel.Label20->text(), cache + QStringLiteral("\\Content.IE5\\Q7X2K9LM"));
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.Label20->text(), cache + QStringLiteral("\\Content.IE5"));
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.Label20->text(), cache);
    QTest::mouseClick(panel.Command34, Qt::LeftButton);
    QCOMPARE(panel.Label20->text(), cache + QStringLiteral("\\Content.IE5"));

    // From a folder without a path into a drive, and back to the note.
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "My Computer"));
    QCOMPARE(panel.Label20->text(), kNoPath);
    doubleClick(QStringLiteral("(C:)"));
    // A drive opened from My Computer shows its root with a trailing backslash.
    QCOMPARE(panel.Label20->text(), QStringLiteral("C:\\"));
    QTest::mouseClick(panel.Command33, Qt::LeftButton);
    QCOMPARE(panel.Label20->text(), kNoPath);
}

// The list must offer no way to change what it shows: no editing, no drag and drop, and no context
// menu.
void tst_ShellBrowserPanel::viewIsReadOnly() {
    AppFixture m;
    ShellBrowserPanel panel(m.machine.ctx);
    panel.LoadContents();
    QListView* list = panel.ShellBrowser->List();
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(list->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(!list->dragEnabled());
    QCOMPARE(list->contextMenuPolicy(), Qt::NoContextMenu);
}

// Records the application's override cursor each time a navigation completes. An empty override
// counts as the arrow.
void tst_ShellBrowserPanel::hourglassWhileLoading() {
    AppFixture m;
    ShellBrowserPanel panel(m.machine.ctx);
    QList<Qt::CursorShape> during;
    connect(panel.ShellBrowser, &ShellFolderView::NavigateComplete, this, [&] {
        during << (QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                  : Qt::ArrowCursor);
    });
    panel.LoadContents();
    // LoadContents must complete exactly one navigation, and the wait cursor must be set while it
    // completes.
    QCOMPARE(during, QList<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!QApplication::overrideCursor());
    // A folder that does not exist restores the pointer too.
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, "Cookies"));
    QVERIFY(!QApplication::overrideCursor());
}

// Each row names a folder to show and the reference name passed to LayoutProblems.
void tst_ShellBrowserPanel::render_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("Fonts") << "Fonts"
                           << "shell-browser-fonts";
    QTest::newRow("My Computer") << "My Computer"
                                 << "shell-browser-my-computer";
}

void tst_ShellBrowserPanel::render() {
    QFETCH(QString, folder);
    QFETCH(QString, file);

    DefaultMachine d;
    QVERIFY(d.created);
    // A few fonts, as a real machine's font folder holds them.
    const QDir fonts(QStringLiteral("/usr/share/fonts/truetype/dejavu"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}))
        QFile::copy(fonts.filePath(name),
                    d.machine->prefix.toHost(QStringLiteral("C:\\WINDOWS\\FONTS\\") + name));
    QVERIFY(QDir().mkpath(d.machine->prefix.toHost(QStringLiteral("C:\\WINDOWS\\FONTS"))));
    ShellBrowserPanel panel(d.machine->ctx);
    panel.LoadContents();
    panel.cboShellFolders->setCurrentIndex(IndexOf(panel.cboShellFolders, folder));
    // LayoutProblems returns the layout problems it finds for the panel under that name, as text.
    // An empty list passes, and any problems are printed joined by newlines.
    const QStringList problems = LayoutProblems(panel, file);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_ShellBrowserPanel)
#include "tst_shellbrowserpanel.moc"
