/*
 * Tests the folder-picker control XQBrowseFolders against a throwaway machine prefix. It checks
 * the property defaults, saving and loading through PropertyBag, change signals, the fixed size,
 * InitialDir normalisation and the modal FolderBrowserDialog that BrowseFolders opens. Most tests
 * build a Machine and set picker properties. They then register a callback with
 * WhenFolderDialogOpens that drives the dialog while it is open, and call BrowseFolders.
 * Afterwards they check the returned path or the shared XQmodMain::State(), which every picker
 * writes to and which outlives a single picker.
 */
#include "iecleanup/PropertyBag.h"
#include "iecleanup/XQBrowseFolders.h"
#include "iecleanup/XQmodMain.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/shell/ShellNamespace.h"
#include "support/FolderDialogDriver.h"
#include "support/core/TempPrefix.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Builds one key section of hive text: the key path inside brackets with each backslash doubled,
// so "A\B" becomes "[A\\B]", followed by the value lines. Values must already be escaped and must
// end in a newline.
QByteArray key(const QByteArray& path, const QByteArray& values) {
    QByteArray escaped = path;
    escaped.replace("\\", "\\\\");
    return "\n[" + escaped + "] 1797180000\n" + values;
}

// A machine with a few folders and the shell over it.
struct Machine {
    // The hive maps the Fonts shell folder to C:\WINDOWS\FONTS while the folder on disk is created
    // as lower-case windows. Paths resolved from disk therefore come back with the disk's
    // spelling, as pathOfStyle and opensOnTheInitialFolder expect.
    Machine()
        : temp({}, key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       "\"Fonts\"=\"C:\\\\WINDOWS\\\\FONTS\"\n")) {
        for (const char* folder :
             {"windows/FONTS", "windows/Temporary Internet Files", "windows/Favorites", "Data/Old"})
            QDir().mkpath(temp.path(QStringLiteral("drive_c/") + QLatin1String(folder)));
    }
    // Declaration order is construction order: temp must exist before prefix and environment take
    // its directory, and shell takes both of them, so it comes last.
    TempPrefix temp;
    Prefix prefix{temp.dir()};
    MachineEnvironment environment{temp.dir()};
    ShellNamespace shell{prefix, environment};
};

// Turns the dialog's current selection back into a path through the shell; the desktop root gives
// an empty string here.
QString SelectedPath(const Machine& m, const FolderBrowserDialog& dialog) {
    return m.shell.pathFromIdList(dialog.SelectedIdList());
}

}  // namespace

class tst_XQBrowseFolders : public QObject {
    Q_OBJECT

private slots:
    void newInstanceDefaults();
    void propertiesSavedInTheirOrder();
    void missingPropertiesReadAsDefaults();
    void everyChangeMarksTheHost();
    void keepsItsSize();
    // QtTest runs normalisesInitialDir once for each row added here, fetching the columns by name.
    void normalisesInitialDir_data();
    void normalisesInitialDir();
    void opensOnTheInitialFolder_data();
    void opensOnTheInitialFolder();
    void returnsTheChosenFolder();
    void cancelReturnsNothing();
    void virtualFolderReturnsNothing();
    void enableOkFalseDisablesAndEmpties();
    void selectionChangedComesBeforeStatusAndOk();
    void statusLineOnlyWhenAsked();
    void treeIsRootedAtStyle();
    void pathOfStyle();
    void oneDialogAtATime();
};

// ReadProperties uses other defaults for absent properties, as missingPropertiesReadAsDefaults
// shows, so these hold only for a new instance.
void tst_XQBrowseFolders::newInstanceDefaults() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    QCOMPARE(picker.Style(), 0);
    QCOMPARE(picker.Caption(), QStringLiteral("Please select a directory:"));
    QCOMPARE(picker.ShowStatus(), false);
    QCOMPARE(picker.EnableOK(), true);
    QCOMPARE(picker.StatusText(), QString());
    QCOMPARE(picker.InitialDir(), QString());
}

void tst_XQBrowseFolders::propertiesSavedInTheirOrder() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    // Setters are called in a scrambled order to show that WriteProperties writes names in its own
    // fixed order regardless.
    picker.setInitialDir(QStringLiteral("C:\\Data"));
    picker.setEnableOK(false);
    picker.setStyle(17);
    picker.setStatusText(QStringLiteral("Pick one"));
    picker.setShowStatus(true);
    picker.setCaption(QStringLiteral("Where?"));
    PropertyBag bag;
    picker.WriteProperties(bag);
    QCOMPARE(bag.Names(), (QStringList{"Style", "Caption", "StatusText", "InitialDir", "ShowStatus",
                                       "EnableOK"}));

    // A second picker read from the same bag gets every value back, including the non-default
    // false and the style number.
    XQBrowseFolders copy(m.shell);
    copy.ReadProperties(bag);
    QCOMPARE(copy.Style(), 17);
    QCOMPARE(copy.Caption(), QStringLiteral("Where?"));
    QCOMPARE(copy.StatusText(), QStringLiteral("Pick one"));
    QCOMPARE(copy.InitialDir(), QStringLiteral("C:\\Data"));
    QCOMPARE(copy.ShowStatus(), true);
    QCOMPARE(copy.EnableOK(), false);
}

void tst_XQBrowseFolders::missingPropertiesReadAsDefaults() {
    Machine m;
    // Every property is first set away from its default so that ReadProperties visibly resets each
    // one the bag lacks; the bag holds only StatusText.
    XQBrowseFolders picker(m.shell);
    picker.setStyle(5);
    picker.setShowStatus(true);
    picker.setEnableOK(false);
    picker.setStatusText(QStringLiteral("x"));
    picker.setInitialDir(QStringLiteral("y"));
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("StatusText"), QStringLiteral("kept"));
    picker.ReadProperties(bag);
    QCOMPARE(picker.Style(), 0);
    // A missing caption is empty, unlike a new instance's.
    QCOMPARE(picker.Caption(), QString());
    QCOMPARE(picker.StatusText(), QStringLiteral("kept"));
    QCOMPARE(picker.InitialDir(), QString());
    QCOMPARE(picker.ShowStatus(), false);
    QCOMPARE(picker.EnableOK(), true);
}

void tst_XQBrowseFolders::everyChangeMarksTheHost() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    // The spy records one argument list per emission; each setter is expected to emit once with
    // the property's name first.
    QSignalSpy changed(&picker, &XQBrowseFolders::PropertyChanged);
    picker.setStyle(1);
    picker.setCaption(QStringLiteral("a"));
    picker.setShowStatus(true);
    picker.setEnableOK(false);
    picker.setStatusText(QStringLiteral("b"));
    picker.setInitialDir(QStringLiteral("c"));
    QStringList names;
    // call.at(0) is the first signal argument, the property name.
    for (const QList<QVariant>& call : changed) names << call.at(0).toString();
    QCOMPARE(names, (QStringList{"Style", "Caption", "ShowStatus", "EnableOK", "StatusText",
                                 "InitialDir"}));
    // StatusText and EnableOK reach the dialog's shared state at once.
    QCOMPARE(XQmodMain::State().StatusText, QStringLiteral("b"));
    QCOMPARE(XQmodMain::State().EnableOK, false);
    // Setting it back checks that the shared state follows every change, not just the first.
    picker.setEnableOK(true);
    QCOMPARE(XQmodMain::State().EnableOK, true);
}

void tst_XQBrowseFolders::keepsItsSize() {
    Machine m;
    // The picker sits in a layout inside a 400 by 300 host, which would normally stretch it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* picker = new XQBrowseFolders(m.shell, &host);
    layout->addWidget(picker);
    host.resize(400, 300);
    host.show();
    // Waiting until the window is exposed lets the layout run before the size is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // 705 x 465 twips.
    QCOMPARE(picker->size(), QSize(47, 31));
    // A direct resize is also undone.
    picker->resize(200, 120);
    QCOMPARE(picker->size(), QSize(47, 31));
}

// Rows pin the rules: upper-case everything, and drop one trailing backslash only when the string
// is longer than three characters. So "c:\" (3) keeps it, "c:\a\" (5) loses it, and "c:\x\\" loses
// only the last.
void tst_XQBrowseFolders::normalisesInitialDir_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("lower case with backslash") << "c:\\windows\\fonts\\"
                                               << "C:\\WINDOWS\\FONTS";
    QTest::newRow("no backslash") << "c:\\Data"
                                  << "C:\\DATA";
    QTest::newRow("drive root keeps its backslash") << "c:\\"
                                                    << "C:\\";
    QTest::newRow("four characters lose it") << "c:\\a\\"
                                             << "C:\\A";
    QTest::newRow("three characters keep it") << "ab\\"
                                              << "AB\\";
    QTest::newRow("only the last backslash") << "c:\\x\\\\"
                                             << "C:\\X\\";
    QTest::newRow("drive without root") << "d:"
                                        << "D:";
    QTest::newRow("empty") << ""
                           << "";
    // Upper-casing covers letters beyond ASCII, so é becomes É.
    QTest::newRow("Windows-1252 letters") << "c:\\caf\u00e9\\"
                                          << "C:\\CAF\u00c9";
}

void tst_XQBrowseFolders::normalisesInitialDir() {
    QFETCH(QString, given);
    QFETCH(QString, normalised);
    QCOMPARE(XQmodMain::NormaliseInitialDir(given), normalised);

    // BrowseFolders hands the dialog the normalised folder and keeps the property as it was.
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setInitialDir(given);
    // Rejecting at once makes BrowseFolders return; State().InitialDir is left holding what the
    // dialog was given.
    WhenFolderDialogOpens([](FolderBrowserDialog& dialog) { dialog.reject(); });
    picker.BrowseFolders(nullptr);
    QCOMPARE(XQmodMain::State().InitialDir, normalised);
    QCOMPARE(picker.InitialDir(), given);
}

// The initial folder is matched without regard to case, and the selection reports the disk's
// spelling. A folder that does not exist leaves the selection on the desktop root, whose path is
// empty.
void tst_XQBrowseFolders::opensOnTheInitialFolder_data() {
    QTest::addColumn<QString>("initialDir");
    QTest::addColumn<QString>("selected");

    QTest::newRow("lower case, trailing backslash") << "c:\\windows\\temporary internet files\\"
                                                    << "C:\\windows\\Temporary Internet Files";
    QTest::newRow("drive root") << "c:\\"
                                << "C:\\";
    QTest::newRow("missing folder leaves the root") << "c:\\no\\such"
                                                    << "";
    QTest::newRow("none") << ""
                          << "";
}

void tst_XQBrowseFolders::opensOnTheInitialFolder() {
    QFETCH(QString, initialDir);
    QFETCH(QString, selected);

    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setInitialDir(initialDir);
    // The sentinel tells a dialog that never opened apart from one whose selection had an empty
    // path.
    QString seen = QStringLiteral("not shown");
    QString root;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        seen = SelectedPath(m, dialog);
        // The text of the first column of the single top-level item names the tree's root.
        root = dialog.FolderTree->topLevelItem(0)->text(0);
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QCOMPARE(root, QStringLiteral("Desktop"));
    // The desktop root of this machine has no path.
    QCOMPARE(seen, selected);
}

// The picker starts on C:\WINDOWS, but the callback moves the selection, so the result is the last
// selected folder, not the initial one.
void tst_XQBrowseFolders::returnsTheChosenFolder() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setInitialDir(QStringLiteral("C:\\WINDOWS"));
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QVERIFY(dialog.SelectIdList(*m.shell.idListFromPath(QStringLiteral("C:\\Data\\Old"))));
        QVERIFY(dialog.OKButton->isEnabled());
        dialog.OKButton->click();
    });
    QCOMPARE(picker.BrowseFolders(nullptr), QStringLiteral("C:\\Data\\Old"));
}

// Cancelling returns an empty string and must clear DialogOpen, or a later BrowseFolders could not
// open a dialog.
void tst_XQBrowseFolders::cancelReturnsNothing() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setInitialDir(QStringLiteral("C:\\Data"));
    WhenFolderDialogOpens([](FolderBrowserDialog& dialog) { dialog.CancelButton->click(); });
    QCOMPARE(picker.BrowseFolders(nullptr), QString());
    QVERIFY(!XQmodMain::State().DialogOpen);
}

// My Computer has no file-system path, so accepting it still yields an empty result.
void tst_XQBrowseFolders::virtualFolderReturnsNothing() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QVERIFY(dialog.SelectIdList(*m.shell.specialFolderLocation(CSIDL_DRIVES)));
        // The picker's callback enables OK whatever the folder is.
        QVERIFY(dialog.OKButton->isEnabled());
        dialog.OKButton->click();
    });
    QCOMPARE(picker.BrowseFolders(nullptr), QString());
}

// With EnableOK false, OK is disabled when the dialog opens and after each of three selection
// changes, giving four entries. accept() bypasses the button and still returns nothing.
void tst_XQBrowseFolders::enableOkFalseDisablesAndEmpties() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setEnableOK(false);
    picker.setInitialDir(QStringLiteral("C:\\Data"));
    QList<bool> okStates;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        okStates << dialog.OKButton->isEnabled();
        for (const char* path : {"C:\\WINDOWS", "C:\\Data\\Old", "C:\\"}) {
            QVERIFY(dialog.SelectIdList(*m.shell.idListFromPath(QLatin1String(path))));
            okStates << dialog.OKButton->isEnabled();
        }
        dialog.accept();
    });
    QCOMPARE(picker.BrowseFolders(nullptr), QString());
    QCOMPARE(okStates, (QList<bool>{false, false, false, false}));
}

// SelectionChanged fires before the dialog applies status and OK. The handler's setters write to
// the shared state, which the dialog reads next. Trace: selecting Old shows "first", and the
// handler sets "not that one" and OK off. Selecting Data shows "not that one", and the handler
// sets "fine" and OK on.
void tst_XQBrowseFolders::selectionChangedComesBeforeStatusAndOk() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setShowStatus(true);
    picker.setStatusText(QStringLiteral("first"));
    // The dialog callback sets this before any selection, so the handler can reach the status
    // label.
    FolderBrowserDialog* open = nullptr;
    QStringList events;
    connect(&picker, &XQBrowseFolders::SelectionChanged, this, [&](const QString& path) {
        // The dialog still shows what the previous change left.
        events << path + QLatin1Char('|') + open->StatusLabel->text();
        const bool old = path.endsWith(QLatin1String("Old"));
        picker.setEnableOK(!old);
        picker.setStatusText(old ? QStringLiteral("not that one") : QStringLiteral("fine"));
    });
    QStringList after;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        open = &dialog;
        for (const char* path : {"C:\\Data\\Old", "C:\\Data"}) {
            QVERIFY(dialog.SelectIdList(*m.shell.idListFromPath(QLatin1String(path))));
            after << dialog.StatusLabel->text() + QLatin1Char('|') +
                         (dialog.OKButton->isEnabled() ? "ok" : "no");
        }
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QCOMPARE(events, (QStringList{"C:\\Data\\Old|first", "C:\\Data|not that one"}));
    QCOMPARE(after, (QStringList{"not that one|no", "fine|ok"}));
}

// ShowStatus defaults to false, so the status label stays hidden even with text, and an empty
// caption hides the title label.
void tst_XQBrowseFolders::statusLineOnlyWhenAsked() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setStatusText(QStringLiteral("Status here"));
    picker.setCaption(QString());
    bool visible = true;
    bool titleVisible = true;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        visible = dialog.StatusLabel->isVisible();
        titleVisible = dialog.TitleLabel->isVisible();
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QVERIFY(!visible);
    QVERIFY(!titleVisible);

    // The second run turns both on and checks that the texts reach the labels.
    picker.setShowStatus(true);
    picker.setCaption(QStringLiteral("Select a folder:"));
    QString status;
    QString title;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        visible = dialog.StatusLabel->isVisible();
        status = dialog.StatusLabel->text();
        title = dialog.TitleLabel->text();
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QVERIFY(visible);
    QCOMPARE(status, QStringLiteral("Status here"));
    QCOMPARE(title, QStringLiteral("Select a folder:"));
}

// Style is used as the special folder at the tree's root: with CSIDL_DRIVES there is one top item,
// My Computer, whose children here are (C:) and Printers.
void tst_XQBrowseFolders::treeIsRootedAtStyle() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setStyle(CSIDL_DRIVES);
    QStringList top;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QCOMPARE(dialog.FolderTree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = dialog.FolderTree->topLevelItem(0);
        top << root->text(0);
        for (int i = 0; i < root->childCount(); ++i) top << root->child(i)->text(0);
        // Outside the root nothing can be selected.
        QVERIFY(!dialog.SelectIdList(*m.shell.specialFolderLocation(CSIDL_BITBUCKET)));
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QCOMPARE(top, (QStringList{"My Computer", "(C:)", "Printers"}));

    // A folder the machine lacks roots the tree at the desktop.
    picker.setStyle(CSIDL_COMMON_STARTMENU);
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        top = QStringList{dialog.FolderTree->topLevelItem(0)->text(0)};
        dialog.reject();
    });
    picker.BrowseFolders(nullptr);
    QCOMPARE(top, QStringList{"Desktop"});
}

// Path() resolves Style to a file-system folder. Fonts comes from the hive value but is spelled as
// on disk.
void tst_XQBrowseFolders::pathOfStyle() {
    Machine m;
    XQBrowseFolders picker(m.shell);
    picker.setStyle(CSIDL_FONTS);
    QCOMPARE(picker.Path(), QStringLiteral("C:\\windows\\FONTS"));
    picker.setStyle(CSIDL_WINDOWS);
    QCOMPARE(picker.Path(), QStringLiteral("C:\\windows"));
    // Neither a virtual folder nor CSIDL_COOKIES, which this machine's hive does not list, yields
    // a path.
    picker.setStyle(CSIDL_DRIVES);
    QCOMPARE(picker.Path(), QString());
    picker.setStyle(CSIDL_COOKIES);
    QCOMPARE(picker.Path(), QString());
}

// While one picker's dialog is open, another picker's BrowseFolders must return an empty string
// without opening a dialog. Once the first closes, the second opens normally.
void tst_XQBrowseFolders::oneDialogAtATime() {
    Machine m;
    XQBrowseFolders first(m.shell);
    XQBrowseFolders second(m.shell);
    QString secondResult = QStringLiteral("not run");
    int dialogs = 0;
    bool secondOpened = false;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        // Counts visible top-level FolderBrowserDialogs at the moment the first one is open; one
        // is expected.
        const QWidgetList windows = QApplication::topLevelWidgets();
        dialogs = int(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<FolderBrowserDialog*>(w) && w->isVisible();
        }));
        // A second dialog, were it to open, is closed so that the test goes on and fails.
        QTimer closer;
        // Polls every 20 ms for a modal widget other than the first dialog. It runs inside any
        // nested event loop a second dialog would start, and rejects that dialog so the call can
        // return.
        connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != &dialog) {
                secondOpened = true;
                static_cast<QDialog*>(modal)->reject();
            }
        });
        closer.start(20);
        // Called from inside the first dialog's callback, so the first dialog is still open.
        secondResult = second.BrowseFolders(nullptr);
        closer.stop();
        dialog.reject();
    });
    first.BrowseFolders(nullptr);
    QVERIFY(!secondOpened);
    QCOMPARE(dialogs, 1);
    QCOMPARE(secondResult, QString());
    // Afterwards the next one opens.
    bool opened = false;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        opened = true;
        dialog.reject();
    });
    second.BrowseFolders(nullptr);
    QVERIFY(opened);
}

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(tst_XQBrowseFolders)
#include "tst_xqbrowsefolders.moc"
