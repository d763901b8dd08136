/*
 * Tests SharedDllFinder and SharedDllPanel against a machine whose SharedDlls key names eight
 * files, four present in some form and four absent. DllMachine writes the hive and the matching
 * files under drive_c, and Names reads the value names back from the hive on disk. Search returns
 * the missing names and the count searched, and it can report each entry to a callback; Remove
 * deletes the given values. The panel's Command11 searches into List1 and the count labels, and
 * Command31 removes the found entries. Outcomes are reported in message boxes that
 * MessageBoxAnswers catches.
 */
#include "maintenance/SharedDllFinder.h"
#include "maintenance/SharedDllPanel.h"
#include "stores/RegistryStore.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FakeWineServer.h"
#include "ui/KeepPainting.h"
#include "ui/modDialogs.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace modDialogs;

namespace {

const QByteArray kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";

// One shared-DLL count in the hive's text.
QByteArray Dll(const QByteArray& path) {
    QByteArray escaped = path;
    // Each backslash is doubled, as the hive text escapes it inside quoted names; "C:\X" becomes a
    // line naming "C:\\X" with a DWORD count of 1.
    escaped.replace("\\", "\\\\");
    return "\"" + escaped + "\"=dword:00000001\n";
}

// A machine whose shared-DLL list names files that are there in every way a file can be there,
// and files that are not.
QByteArray MixedList() {
    // Registry names are upper case while the files are written in lower case, so MFC42.DLL
    // counting as present shows the lookup ignores case.
    return AppFixture::Key(kKey, Dll("C:\\WINDOWS\\SYSTEM\\MFC42.DLL") +            // there
                                     Dll("C:\\WINDOWS\\SYSTEM\\VB40032.DLL") +      // gone
                                     Dll("c:\\windows\\system\\.HIDDEN.DLL") +      // hidden
                                     Dll("C:\\WINDOWS\\SYSTEM\\LOCKED.OCX") +       // read-only
                                     Dll("C:\\Program Files\\Hover!\\HOVER.DLL") +  // gone
                                     Dll("C:\\WINDOWS\\SYSTEM\\FOLDER.DLL") +       // a folder
                                     Dll("C:\\WINDOWS\\SYSTEM\\DANGLING.DLL") +     // dead link
                                     Dll("C:\\WINDOWS\\SYSTEM\\LINKED.DLL"));       // link
}

// The four entries with no usable file, in registry order: two with no file at all, a folder where
// the file should be, and a link whose target is gone.
const QStringList kMissing = {
    "C:\\WINDOWS\\SYSTEM\\VB40032.DLL", "C:\\Program Files\\Hover!\\HOVER.DLL",
    "C:\\WINDOWS\\SYSTEM\\FOLDER.DLL", "C:\\WINDOWS\\SYSTEM\\DANGLING.DLL"};

struct DllMachine : AppFixture {
    explicit DllMachine(const QByteArray& system = MixedList()) : AppFixture(system) {
        temp.write(QStringLiteral("drive_c/windows/system/mfc42.dll"), "MZ");
        temp.write(QStringLiteral("drive_c/windows/system/.hidden.dll"), "MZ");
        temp.write(QStringLiteral("drive_c/windows/system/locked.ocx"), "MZ");
        // locked.ocx can be read only by its owner; it must still count as present.
        QFile::setPermissions(temp.path(QStringLiteral("drive_c/windows/system/locked.ocx")),
                              QFile::ReadOwner);
        QDir().mkpath(temp.path(QStringLiteral("drive_c/windows/system/folder.dll")));
        // The link points at "gone", which is never created, so dangling.dll is a dead link.
        temp.link(QStringLiteral("drive_c/windows/system/dangling.dll"), QStringLiteral("gone"));
        temp.link(QStringLiteral("drive_c/windows/system/linked.dll"), QStringLiteral("mfc42.dll"));
    }
    AppContext& ctx() { return machine.ctx; }

    // The value names of the shared-DLL list as the hive on disk holds them now.
    QStringList Names() const {
        FailureLog failures;
        RegistryStore registry(temp.dir(), failures);
        // A separate RegistryStore reads the hive from disk, so the names reflect what was
        // written, apart from the finder's own store.
        const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, QLatin1String(kKey), KEY_READ);
        QStringList out;
        // Values are enumerated by index until EnumValue gives nothing; the next index is the
        // count read so far.
        while (const auto value = registry.EnumValue(key, quint32(out.size())))
            out.append(value->name);
        registry.CloseKey(key);
        return out;
    }
};

QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

// Records the texts a label painted.
class PaintLog : public QObject {
public:
    // The event filter is installed at construction, so paints are logged from then on.
    explicit PaintLog(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Records the text at each paint and returns false so the label still paints.
        if (watched == m_label && event->type() == QEvent::Paint) texts.append(m_label->text());
        return false;
    }

private:
    QLabel* m_label;
};

}  // namespace

class tst_SharedDllFinder : public QObject {
    Q_OBJECT

private slots:
    // panelShowsEveryEntryAsItSearches sets the interval to 0, so each test ends by restoring 40.
    void cleanup() { KeepPainting::SetDefaultInterval(40); }

    void listsEntriesWhoseFileIsGone();
    void missingKeyIsNotSearched();
    void removesExactlyTheListedValues();
    void removalThatCannotBeWrittenSaysSo();

    void panelStartsWithCaptions();
    void panelSearchFillsListAndCounts();
    void panelSearchTwiceListsTheSameAgain();
    void panelShowsEveryEntryAsItSearches();
    void panelEmptyKey();
    void panelCannotOpenKeyKeepsCounts();
    void panelRemoveWithNothingFound();
    void panelRemoveAfterSearch();
    void panelRemoveFailureKeepsTheList();
    void panelRetryAfterFailureReportsOnlyItsOwnResult();
    void panelFits();
};

void tst_SharedDllFinder::listsEntriesWhoseFileIsGone() {
    DllMachine m;
    QStringList seen;
    int missingSeen = 0;
    // The callback runs once per entry with whether its file is missing: 8 calls, 4 of them
    // missing, the first for the first value in the key.
    const SharedDllFinder::Result r =
        SharedDllFinder(m.ctx()).Search([&](const QString& name, bool missing) {
            seen.append(name);
            missingSeen += missing;
        });
    QVERIFY(r.opened);
    QCOMPARE(r.missing, kMissing);
    QCOMPARE(r.searched, 8);
    QCOMPARE(seen.size(), 8);
    QCOMPARE(missingSeen, 4);
    QCOMPARE(seen.first(), QStringLiteral("C:\\WINDOWS\\SYSTEM\\MFC42.DLL"));
}

void tst_SharedDllFinder::missingKeyIsNotSearched() {
    // The hive holds only the parent key, so SharedDlls cannot be opened and no entry is searched.
    DllMachine m(AppFixture::Key("Software\\Microsoft\\Windows\\CurrentVersion"));
    const SharedDllFinder::Result r = SharedDllFinder(m.ctx()).Search();
    QVERIFY(!r.opened);
    QCOMPARE(r.searched, 0);
}

void tst_SharedDllFinder::removesExactlyTheListedValues() {
    DllMachine m;
    SharedDllFinder finder(m.ctx());
    // Removing what a search found leaves the four present entries in their original order, and a
    // second search finds nothing.
    QVERIFY(finder.Remove(finder.Search().missing));
    QCOMPARE(m.Names(),
             (QStringList{"C:\\WINDOWS\\SYSTEM\\MFC42.DLL", "c:\\windows\\system\\.HIDDEN.DLL",
                          "C:\\WINDOWS\\SYSTEM\\LOCKED.OCX", "C:\\WINDOWS\\SYSTEM\\LINKED.DLL"}));
    QCOMPARE(finder.Search().missing, QStringList());
}

void tst_SharedDllFinder::removalThatCannotBeWrittenSaysSo() {
    DllMachine m;
    SharedDllFinder finder(m.ctx());
    const QStringList missing = finder.Search().missing;
    // While the fake Wine server runs for this prefix, Remove returns false, the failure log names
    // system.reg, and all eight values stay on disk.
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    QVERIFY(!finder.Remove(missing));
    QVERIFY(m.ctx().failures.describe({}).contains(QStringLiteral("system.reg")));
    server.stop();
    QCOMPARE(m.Names().size(), 8);
}

void tst_SharedDllFinder::panelStartsWithCaptions() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.LoadContents();
    QCOMPARE(panel.title(), QStringLiteral("Shared DLL's"));
    QCOMPARE(panel.Command11->text(), QStringLiteral("Find Invalid DLL's"));
    QCOMPARE(panel.Command31->text(), QStringLiteral("Remove Invalid Entries Above"));
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  "));
    QCOMPARE(panel.Label14->text(), QStringLiteral("Total Entries Searched:  "));
    QStringList captions;
    // Labels without an object name are the fixed captions; sorting makes the check ignore
    // findChildren's order.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->objectName().isEmpty()) captions.append(label->text());
    captions.sort();
    QCOMPARE(captions, (QStringList{"Invalid DLL's:", "Searching:"}));
}

void tst_SharedDllFinder::panelSearchFillsListAndCounts() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.LoadContents();
    MessageBoxAnswers answers;
    // A real mouse click on the search button must fill the list and the counts without showing
    // any message box.
    QTest::mouseClick(panel.Command11, Qt::LeftButton);
    QCOMPARE(Items(panel.List1), kMissing);
    QCOMPARE(panel.Label10->text(), QStringLiteral("Finished Searching!"));
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  4"));
    QCOMPARE(panel.Label14->text(), QStringLiteral("Total Entries Searched:  8"));
    QCOMPARE(answers.texts(), QStringList());
}

void tst_SharedDllFinder::panelSearchTwiceListsTheSameAgain() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.Command11_Click();
    // The second search shows the same four entries, not eight, so the list is emptied before each
    // search.
    panel.Command11_Click();
    QCOMPARE(Items(panel.List1), kMissing);
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  4"));
}

void tst_SharedDllFinder::panelShowsEveryEntryAsItSearches() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.resize(545, 428);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // With the default interval at 0 the label is painted for each entry while the search runs.
    KeepPainting::SetDefaultInterval(0);
    PaintLog log(panel.Label10);
    panel.Command11_Click();
    // Every entry was painted while the search ran, in order, then the closing text.
    log.texts.removeDuplicates();
    // A text may be painted more than once, so duplicates are dropped before order and count are
    // checked. The closing text can arrive on a later paint, so QTRY_VERIFY waits for it.
    QCOMPARE(log.texts.mid(0, 2),
             (QStringList{"C:\\WINDOWS\\SYSTEM\\MFC42.DLL", "C:\\WINDOWS\\SYSTEM\\VB40032.DLL"}));
    QCOMPARE(log.texts.size(), 8);
    QTRY_VERIFY(log.texts.contains(QStringLiteral("Finished Searching!")));
}

void tst_SharedDllFinder::panelEmptyKey() {
    // The SharedDlls key exists but holds no values, so nothing is listed and both counts read 0.
    DllMachine m(AppFixture::Key(kKey));
    SharedDllPanel panel(m.ctx());
    panel.LoadContents();
    panel.Command11_Click();
    QCOMPARE(panel.List1->count(), 0);
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  0"));
    QCOMPARE(panel.Label14->text(), QStringLiteral("Total Entries Searched:  0"));
}

void tst_SharedDllFinder::panelCannotOpenKeyKeepsCounts() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.LoadContents();
    panel.Command11_Click();
    // The key goes away before the next search.
    m.temp.write(QStringLiteral("system.reg"), TempPrefix::systemHeader());
    MessageBoxAnswers answers;
    panel.Command11_Click();
    // The failed search shows an OK-only "Cannot open key" box titled Veltrane and empties the
    // list, while the labels keep the earlier 4 and 8.
    QCOMPARE(answers.texts(), QStringList{"Cannot open key"});
    QCOMPARE(answers.shown().first().flags, int(vbOKOnly));
    QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
    QCOMPARE(panel.List1->count(), 0);
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  4"));
    QCOMPARE(panel.Label14->text(), QStringLiteral("Total Entries Searched:  8"));
}

void tst_SharedDllFinder::panelRemoveWithNothingFound() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    // With no search done nothing is listed, so removal shows a critical message and the hive's
    // bytes must stay the same.
    const QByteArray before = m.systemHive();
    MessageBoxAnswers answers;
    panel.Command31_Click();
    QCOMPARE(answers.texts(), QStringList{"There isn't any invalid DLL's to remove"});
    QCOMPARE(answers.shown().first().flags, int(vbCritical));
    QCOMPARE(m.systemHive(), before);
}

void tst_SharedDllFinder::panelRemoveAfterSearch() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.Command11_Click();
    MessageBoxAnswers answers;
    // After removal the list is empty, but both labels keep the search's 4 and 8, and the four
    // missing names are gone from the hive.
    QTest::mouseClick(panel.Command31, Qt::LeftButton);
    QCOMPARE(answers.texts(),
             QStringList{"Invalid Shared DLL Registry Entries have been removed."});
    QCOMPARE(answers.shown().first().flags, int(vbInformation));
    QCOMPARE(panel.List1->count(), 0);
    QCOMPARE(panel.Label13->text(), QStringLiteral("Total invalid Dll's Found:  4"));
    QCOMPARE(panel.Label14->text(), QStringLiteral("Total Entries Searched:  8"));
    QCOMPARE(m.Names().size(), 4);
    for (const QString& gone : kMissing) QVERIFY(!m.Names().contains(gone));
}

void tst_SharedDllFinder::panelRemoveFailureKeepsTheList() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.Command11_Click();
    FakeWineServer server(m.temp.dir());
    // With the fake server running, the removal fails with one critical box. Its text starts with
    // the fixed sentence and two CRLFs and names the system.reg path, and List1 keeps the four
    // entries so the removal can be tried again.
    QVERIFY(server.start());
    MessageBoxAnswers answers;
    panel.Command31_Click();
    QCOMPARE(answers.shown().size(), 1);
    const QString text = answers.texts().first();
    QVERIFY2(text.startsWith(QStringLiteral(
                 "The invalid Shared DLL Registry Entries could not be removed:\r\n\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(m.temp.path(QStringLiteral("system.reg"))), qPrintable(text));
    QCOMPARE(answers.shown().first().flags, int(vbCritical));
    QCOMPARE(Items(panel.List1), kMissing);
}

// The failure of the first attempt is history once Wine has ended: the retry removes the
// entries and says so, without the old failure.
void tst_SharedDllFinder::panelRetryAfterFailureReportsOnlyItsOwnResult() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.Command11_Click();
    MessageBoxAnswers answers;
    {
        // The server ends when this block closes, before the retry.
        FakeWineServer server(m.temp.dir());
        QVERIFY(server.start());
        panel.Command31_Click();
    }
    QCOMPARE(answers.shown().size(), 1);
    QCOMPARE(answers.shown().first().flags, int(vbCritical));
    // Cleared so the retry's single message is checked on its own.
    answers.clear();
    panel.Command31_Click();
    QCOMPARE(answers.texts(),
             QStringList{"Invalid Shared DLL Registry Entries have been removed."});
    QCOMPARE(answers.shown().first().flags, int(vbInformation));
    QCOMPARE(panel.List1->count(), 0);
    QCOMPARE(m.Names().size(), 4);
}

void tst_SharedDllFinder::panelFits() {
    DllMachine m;
    SharedDllPanel panel(m.ctx());
    panel.LoadContents();
    // Checked after a search, so the filled list and count labels are part of the layout.
    panel.Command11_Click();
    QCOMPARE(LayoutProblems(panel, QStringLiteral("shared-dlls")), QStringList());
}

QTEST_MAIN(tst_SharedDllFinder)
#include "tst_shareddllfinder.moc"
