/*
 * Exercises the drive usage view: DiskUsage's size text and key parsing, and DriveUsagePanel
 * building a folder tree of a temporary C: drive. Each panel test builds a UsageFixture and clicks
 * cmdProcess, which lists the drive's first level under a root node keyed "main". It then calls
 * trvDriveView_NodeClick to list one more level under a node. The panel's work finishes after
 * those calls return, so every check that reads child nodes calls WaitIdle first. Nodes are found
 * by the key stored under KeyRole: a folder path relative to the drive with backslashes, or a key
 * holding the "|NONE|HERE" marker for a folder without subfolders.
 */
#include "maintenance/DiskUsage.h"
#include "maintenance/DriveUsagePanel.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FileTree.h"
#include "support/core/TestPaths.h"
#include "ui/DriveList.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Item data role under which the panel stores each node's key, read in column 0.
constexpr int KeyRole = Qt::UserRole;

// A machine whose drive C: holds the given tree (and nothing else).
struct UsageFixture {
    // Builds the machine, removes drive_c/windows and recreates drive_c, so the drive holds only
    // what lines describe: "windows/" is a folder, "windows/a.bin 1048576" a file with its size,
    // and "link -> windows" a link. userBody goes to AppFixture's second argument; the tests pass
    // a Control Panel\International key through it to set the decimal separator.
    explicit UsageFixture(const QStringList& lines, const QByteArray& userBody = {})
        : app({}, userBody) {
        QDir(app.temp.path(QStringLiteral("drive_c/windows"))).removeRecursively();
        QDir().mkpath(app.temp.path(QStringLiteral("drive_c")));
        FileTree::Make(app.temp.path(QStringLiteral("drive_c")), lines);
        // Sets the context's appFolder to the build's app directory before any panel is built from
        // this context.
        app.machine.ctx.appFolder = buildAppDir();
    }
    // Absolute path of a file or folder given relative to drive_c; an empty relative gives drive_c
    // itself.
    QString drivePath(const QString& relative) const {
        return app.temp.path(QStringLiteral("drive_c/") + relative);
    }
    AppFixture app;
};

// Returns true at once if the panel is already idle, since a spy made after the idle signal would
// miss it. Otherwise it waits up to 20 seconds for the next idle signal and returns false on
// timeout.
bool WaitIdle(DriveUsagePanel& panel) {
    if (panel.Idle()) return true;
    QSignalSpy idle(&panel, &DriveUsagePanel::idle);
    return idle.wait(20000);
}

// Column-0 texts of a node's children in tree order; a null node gives an empty list, so a failed
// lookup makes the comparison fail instead of crashing.
QStringList ChildTexts(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i) out << node->child(i)->text(0);
    return out;
}

// Keys of a node's children in tree order; a null node gives an empty list.
QStringList ChildKeys(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->data(0, KeyRole).toString();
    return out;
}

// The subfolders of a folder in the order the file system lists them.
QStringList Subfolders(const QString& folder) {
    QStringList out;
    for (const QString& name : FileTree::Entries(folder)) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // Links to folders are left out; processDriveListsTheFirstLevelWithSizes compares the
        // panel's keys with this list, so the panel must skip its "link" entry too.
        if (info.isDir() && !info.isSymLink()) out << name;
    }
    return out;
}

}  // namespace

class tst_DiskUsage : public QObject {
    Q_OBJECT

private slots:
    // SizeText shows bytes as megabytes of 1048576 bytes with two decimals and the given decimal
    // separator.
    void sizeText_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty folder") << quint64(0) << "."
                                      << "0.00";
        // Format rounds a half away from zero: 0.125 MB shows 0.13, not 0.12.
        QTest::newRow("an eighth") << quint64(131072) << "."
                                   << "0.13";
        // 5242880 / 1048576 is exactly 5, so both decimals are zero.
        QTest::newRow("five megabytes") << quint64(5242880) << "."
                                        << "5.00";
        QTest::newRow("decimal comma") << quint64(5242880) << ","
                                       << "5,00";
        // 1294932992 / 1048576 is 1234.944..., shown as 1234.94 with no thousands separator.
        QTest::newRow("no grouping") << quint64(1294932992) << "."
                                     << "1234.94";
    }

    void sizeText() {
        QFETCH(quint64, bytes);
        QFETCH(QString, decimal);
        QFETCH(QString, expected);
        // Only the decimal field is set; the rest of RegionalFormat keeps its defaults.
        RegionalFormat format;
        format.decimal = decimal;
        QCOMPARE(DiskUsage::SizeText(bytes, format), expected);
    }

    void folderOfKey() {
        // An empty key and "main" both stand for the drive's root and give an empty folder. A
        // folder key comes back unchanged. Any key holding "|NONE|HERE", alone or after a path,
        // gives nullopt.
        QCOMPARE(DiskUsage::FolderOfKey(QString()), std::optional<QString>(QString()));
        QCOMPARE(DiskUsage::FolderOfKey(QStringLiteral("main")), std::optional<QString>(QString()));
        QCOMPARE(DiskUsage::FolderOfKey(QStringLiteral("windows\\system")),
                 std::optional<QString>(QStringLiteral("windows\\system")));
        QCOMPARE(DiskUsage::FolderOfKey(QStringLiteral("|NONE|HERE")), std::nullopt);
        QCOMPARE(DiskUsage::FolderOfKey(QStringLiteral("windows\\|NONE|HERE")), std::nullopt);
    }

    void panelFitsItsPlace() {
        UsageFixture machine({"windows/"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        QCOMPARE(panel.title(), QStringLiteral("Drive Usage"));
        QCOMPARE(panel.objectName(), QStringLiteral("Frame20"));
        QCOMPARE(panel.Label->text(),
                 QStringLiteral("Quorlex's Disk Space Usage will help  you determine which "
                                "directories on your hard drive are gobbling up all the space."));
        QCOMPARE(LayoutProblems(panel, QStringLiteral("diskusage")), QStringList());
    }

    void processDriveListsTheFirstLevelWithSizes() {
        // The user hive sets the decimal separator to a comma, so sizes read "1,13" and "5,00".
        UsageFixture machine(
            {"windows/a.bin 1048576", "windows/system/b.bin 131072", "windows/.cache/c.bin 1",
             "My Documents/", "docs/d.bin 5242880", "top.bin 999", "link -> windows"},
            AppFixture::Key("Control Panel\\International", "\"sDecimal\"=\",\"\n"));
        // The label file at the drive's top gives the text in brackets after the drive letter,
        // both in the drive list and in the root's text.
        machine.app.temp.write(QStringLiteral("drive_c/.windows-label"), "WIN98");
        DriveUsagePanel panel(machine.app.machine.ctx);
        QCOMPARE(panel.drvChoose->Drive(), QStringLiteral("c: [WIN98]"));
        panel.cmdProcess->click();
        // The root exists and is expanded as soon as the click returns, before the sizes are done;
        // the children are compared only after WaitIdle.
        QTreeWidgetItem* root = panel.RootNode();
        QVERIFY(root);
        QCOMPARE(root->text(0), QStringLiteral("Contents of drive c: [WIN98]\\"));
        QCOMPARE(root->data(0, KeyRole).toString(), QStringLiteral("main"));
        QVERIFY(root->isExpanded());
        QVERIFY(WaitIdle(panel));

        // Children follow the file system's order and skip the link, so the expected keys come
        // from Subfolders rather than a fixed list.
        const QStringList order = Subfolders(machine.drivePath({}));
        QCOMPARE(ChildKeys(root), order);
        QStringList expected;
        for (const QString& name : order) {
            // windows holds 1048576 + 131072 + 1 = 1179649 bytes, counting its hidden .cache
            // folder: 1.125001 MB, which rounds to 1,13. docs is 5,00, and the empty My Documents
            // is 0,00. top.bin lies in no folder and gets no node.
            const QString size = name == QLatin1String("windows") ? "1,13"
                                 : name == QLatin1String("docs")  ? "5,00"
                                                                  : "0,00";
            expected << name + QStringLiteral(" (") + size + QStringLiteral(" MB)");
        }
        QCOMPARE(ChildTexts(root), expected);
        // Folders show image 1, and image 2 while selected.
        QTreeWidgetItem* windows = panel.Node(QStringLiteral("windows"));
        QVERIFY(windows);
        QVERIFY(!windows->icon(0).isNull());
        // The 16-pixel normal and selected images differ, so the icon holds a separate picture for
        // the selected state.
        QVERIFY(windows->icon(0).pixmap(16, QIcon::Normal).toImage() !=
                windows->icon(0).pixmap(16, QIcon::Selected).toImage());
    }

    void clickingDrillsDownOneLevel() {
        UsageFixture machine({"windows/system/iosubsys/a.bin 2048", "windows/system/b.bin 1024",
                              "windows/fonts/", "windows/temp/x.bin 3"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        QTreeWidgetItem* windows = panel.Node(QStringLiteral("windows"));
        QVERIFY(windows);
        // Processing lists only the first level, so windows has no children until it is clicked.
        QCOMPARE(windows->childCount(), 0);

        // The click lists the folder's subfolders under it, keyed "windows\name", and expands it.
        panel.trvDriveView_NodeClick(windows);
        QVERIFY(WaitIdle(panel));
        QStringList keys;
        for (const QString& name : Subfolders(machine.drivePath(QStringLiteral("windows"))))
            keys << QStringLiteral("windows\\") + name;
        QCOMPARE(ChildKeys(windows), keys);
        QVERIFY(windows->isExpanded());
        QTreeWidgetItem* system = panel.Node(QStringLiteral("windows\\system"));
        // system holds 2048 + 1024 = 3072 bytes, about 0.0029 MB, shown as 0.00 with the default
        // point separator.
        QCOMPARE(system->text(0), QStringLiteral("system (0.00 MB)"));

        // A folder without subfolders gets the marker.
        QTreeWidgetItem* fonts = panel.Node(QStringLiteral("windows\\fonts"));
        panel.trvDriveView_NodeClick(fonts);
        QVERIFY(WaitIdle(panel));
        QCOMPARE(ChildTexts(fonts), QStringList{QStringLiteral("No folders under this path!")});
        // The marker's key is the folder's key plus "\|NONE|HERE", which FolderOfKey maps to
        // nullopt.
        QCOMPARE(ChildKeys(fonts), QStringList{QStringLiteral("windows\\fonts\\|NONE|HERE")});

        // The second level, then a second click, then the marker and the root add nothing.
        panel.trvDriveView_NodeClick(system);
        QVERIFY(WaitIdle(panel));
        QCOMPARE(ChildKeys(system), QStringList{QStringLiteral("windows\\system\\iosubsys")});
        // All three clicks go in before a single WaitIdle. The root click lists the first level
        // again, which here is windows alone, so the root's count stays 1.
        panel.trvDriveView_NodeClick(windows);
        panel.trvDriveView_NodeClick(fonts->child(0));
        panel.trvDriveView_NodeClick(panel.RootNode());
        QVERIFY(WaitIdle(panel));
        QCOMPARE(ChildKeys(windows), keys);
        QCOMPARE(fonts->childCount(), 1);
        QCOMPARE(panel.RootNode()->childCount(), 1);
        QCOMPARE(system->childCount(), 1);
    }

    void driveWithoutFoldersShowsTheMarker() {
        // A drive holding only a file gets a single marker child whose key is the bare marker,
        // with no folder path in front.
        UsageFixture machine({"only.bin 5"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        QTreeWidgetItem* root = panel.RootNode();
        QCOMPARE(ChildTexts(root), QStringList{QStringLiteral("No folders under this path!")});
        QCOMPARE(ChildKeys(root), QStringList{QStringLiteral("|NONE|HERE")});
        const QIcon marker = root->child(0)->icon(0);
        QVERIFY(!marker.isNull());
        // The marker's picture differs from the folder picture the root shows.
        QVERIFY(marker.pixmap(16).toImage() != root->icon(0).pixmap(16).toImage());
    }

    void folderThatCannotBeOpenedGetsNothing() {
        UsageFixture machine({"windows/system/", "old/"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        // The folder is deleted after processing, so the click meets a folder that can no longer
        // be opened; the node then gets no children at all, not even the marker.
        QVERIFY(QDir(machine.drivePath(QStringLiteral("old"))).removeRecursively());
        panel.trvDriveView_NodeClick(panel.Node(QStringLiteral("old")));
        QVERIFY(WaitIdle(panel));
        QCOMPARE(panel.Node(QStringLiteral("old"))->childCount(), 0);

        // A drive without a medium: the root alone.
        machine.app.temp.link(QStringLiteral("dosdevices/a:"),
                              machine.app.temp.path(QStringLiteral("no-floppy")));
        // The link's target is never created, so a: has nothing to read; index 0 of the drive list
        // is a:, as the root's text confirms.
        DriveUsagePanel floppy(machine.app.machine.ctx);
        floppy.drvChoose->setCurrentIndex(0);
        floppy.cmdProcess->click();
        QVERIFY(WaitIdle(floppy));
        // Without a label file the root's text has no bracketed label.
        QCOMPARE(floppy.RootNode()->text(0), QStringLiteral("Contents of drive a:\\"));
        QCOMPARE(floppy.RootNode()->childCount(), 0);
    }

    void folderNamedMainKeepsItsNode() {
        // The folder "main" shares its key with the root, yet clicking it must list main\inner
        // under it and leave the root's two children in place.
        UsageFixture machine({"main/inner/x.bin 10", "other/"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        QCOMPARE(panel.RootNode()->childCount(), 2);
        QTreeWidgetItem* main = nullptr;
        // Child order follows the file system, so the node is found by its text, which starts with
        // "main " before the size.
        for (int i = 0; i < 2; ++i)
            if (panel.RootNode()->child(i)->text(0).startsWith(QLatin1String("main ")))
                main = panel.RootNode()->child(i);
        QVERIFY(main);
        QCOMPARE(main->data(0, KeyRole).toString(), QStringLiteral("main"));
        panel.trvDriveView_NodeClick(main);
        QVERIFY(WaitIdle(panel));
        QCOMPARE(ChildKeys(main), QStringList{QStringLiteral("main\\inner")});
        QCOMPARE(panel.RootNode()->childCount(), 2);
    }

    void clickingTheRootListsTheFirstLevelAgain() {
        UsageFixture machine({"windows/"});
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        // A folder made after processing appears once the root is clicked, so a root click reads
        // the drive again.
        QDir().mkpath(machine.drivePath(QStringLiteral("later")));
        panel.trvDriveView_NodeClick(panel.RootNode());
        QVERIFY(WaitIdle(panel));
        QStringList keys = ChildKeys(panel.RootNode());
        // Sorted because the file system's order is not fixed.
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("later"), QStringLiteral("windows")}));
    }

    void clicksReadTheDriveListWhenTheyHappen() {
        UsageFixture machine({"windows/system/"});
        machine.app.temp.write(QStringLiteral("other/windows/elsewhere/x.bin"), "x");
        machine.app.temp.link(QStringLiteral("dosdevices/d:"),
                              machine.app.temp.path(QStringLiteral("other")));
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        // The drive list switches to d: after c: was processed. Clicking c:'s windows node then
        // lists windows\elsewhere from d:, so a click reads the drive selected at that moment.
        panel.drvChoose->setCurrentIndex(panel.drvChoose->findText(QStringLiteral("d:")));
        panel.trvDriveView_NodeClick(panel.Node(QStringLiteral("windows")));
        QVERIFY(WaitIdle(panel));
        QCOMPARE(ChildKeys(panel.Node(QStringLiteral("windows"))),
                 QStringList{QStringLiteral("windows\\elsewhere")});
    }

    void processDriveDropsWhatWasStillToCome() {
        QStringList lines;
        // 30 top-level folders with 30 subfolders each, every subfolder holding a 1-byte file, so
        // each top folder totals 30 bytes and shows 0.00 MB.
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 30; ++j) lines << QStringLiteral("t%1/s%2/f.bin 1").arg(i).arg(j);
        UsageFixture machine(lines);
        DriveUsagePanel panel(machine.app.machine.ctx);
        panel.cmdProcess->click();
        // A second click while the first run is still working. Afterwards the tree holds one root
        // with 30 children, so nothing left from the first run is added to the new tree.
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        QCOMPARE(panel.RootNode()->childCount(), 30);
        QCOMPARE(panel.trvDriveView->topLevelItemCount(), 1);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(panel.RootNode()->child(i)->text(0).section(QLatin1Char(' '), 1),
                     QStringLiteral("(0.00 MB)"));
    }

    // The picture of the panel (VELTRANE_SCREENSHOT names the file to write).
    void render() {
        QTemporaryDir pictures;
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        // The temporary folder is the fallback target, so a run without the variable still saves
        // and checks the picture, and the file goes away with the folder.
        if (out.isEmpty()) out = pictures.filePath(QStringLiteral("panel.png"));
        UsageFixture machine(
            {"WINDOWS/SYSTEM/IOSUBSYS/hsflop.pdr 14368", "WINDOWS/SYSTEM/VMM32/ios.vxd 52318",
             "WINDOWS/SYSTEM/COLOR/", "WINDOWS/SYSTEM/user.exe 74080",
             "WINDOWS/SYSTEM/kernel32.dll 2110592", "WINDOWS/FONTS/arial.ttf 274296",
             "WINDOWS/HELP/windows.hlp 1542416", "WINDOWS/explorer.exe 204800",
             "WINDOWS/Temporary Internet Files/Content.IE5/index.dat 16809984",
             "Program Files/Internet Explorer/iexplore.exe 93184",
             "Program Files/Accessories/wordpad.exe 204800",
             "My Documents/My Pictures/holiday.bmp 1440054", "My Documents/letter.doc 19456",
             "RECYCLED/", "msdownld.tmp/"});
        machine.app.temp.write(QStringLiteral("drive_c/.windows-label"), "WIN98SE");
        QWidget window;
        window.resize(kPanelWidth, kPanelHeight);
        // The panel fills a window of its own size, and the window must be exposed before grab can
        // paint real pixels.
        DriveUsagePanel panel(machine.app.machine.ctx, &window);
        panel.setGeometry(0, 0, kPanelWidth, kPanelHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        panel.cmdProcess->click();
        QVERIFY(WaitIdle(panel));
        // WINDOWS and then WINDOWS\SYSTEM are opened, each after the earlier work ends, and SYSTEM
        // is then selected so the picture shows a selected node.
        panel.trvDriveView_NodeClick(panel.Node(QStringLiteral("WINDOWS")));
        QVERIFY(WaitIdle(panel));
        QTreeWidgetItem* system = panel.Node(QStringLiteral("WINDOWS\\SYSTEM"));
        panel.trvDriveView_NodeClick(system);
        QVERIFY(WaitIdle(panel));
        panel.trvDriveView->setCurrentItem(system);
        QVERIFY(panel.grab().save(out));
    }
};

QTEST_MAIN(tst_DiskUsage)
#include "tst_diskusage.moc"
