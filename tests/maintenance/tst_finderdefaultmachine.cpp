/*
 * Checks the shared-DLL and App Paths finders against the machine that
 * Prefix::createDefaultMachine writes. initTestCase creates that machine once in a temporary
 * folder. The test searches with both panels and removes what they found. It compares veltrane-reg
 * query output from before and after to prove that only the invalid entries went away, and a final
 * search must find nothing.
 */
#include "maintenance/AppPathsPanel.h"
#include "maintenance/SharedDllPanel.h"
#include "platform/machine/Prefix.h"
#include "stores/Machine.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSharedDlls =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
const QString kAppPaths =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths");

// Invalid DLL entries the default machine is expected to hold, in the order the panel lists them.
const QStringList kInvalidDlls = {
    "C:\\Program Files\\Hover!\\HOVERLIB.DLL", "C:\\WINDOWS\\SYSTEM\\MSCOMCT2.OCX",
    "C:\\WINDOWS\\SYSTEM\\MSCOMCTL.OCX", "C:\\WINDOWS\\SYSTEM\\VB40032.DLL"};
const QStringList kInvalidAppPaths = {
    "C:\\Program Files\\Hover!\\HOVER.EXE", "C:\\Program Files\\QuickTime\\QuickTimePlayer.exe",
    "C:\\Program Files\\Real\\RealPlayer\\realplay.exe", "C:\\PROGRA~1\\WINZIP\\WINZIP32.EXE"};
// App Paths subkey names for the entries in kInvalidAppPaths, in the same order; their case
// follows the key names, not the paths.
const QStringList kInvalidAppKeys = {"HOVER.EXE", "QuickTimePlayer.exe", "REALPLAY.EXE",
                                     "WINZIP32.EXE"};

QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}

// veltrane-reg's answer to a query, one line per value or key.
QStringList Query(const QString& prefix, const QString& key) {
    QProcess process;
    process.start(veltraneRegBinary(),
                  {QStringLiteral("--prefix"), prefix, QStringLiteral("query"), key});
    // A timeout or a nonzero exit gives the single line "failed", so a broken query never equals a
    // real listing. Otherwise the result is each non-blank line of standard output, trimmed.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {"failed"};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    return lines;
}

}  // namespace

// The finders on the machine a new user gets: what they find there, and what removal leaves.
class tst_FinderDefaultMachine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findAndRemoveLeaveEverythingElse();

private:
    QTemporaryDir m_root;
    QString m_dir;
};

void tst_FinderDefaultMachine::initTestCase() {
    // Set before the machine is made, so anything that reads VELTRANE_APP_DIR finds the build's
    // app directory.
    qputenv("VELTRANE_APP_DIR", QFile::encodeName(buildAppDir()));
    m_dir = m_root.filePath(QStringLiteral("machine"));
    QString error;
    // The machine created here is shared by the one test below and must exist before it runs.
    QVERIFY2(Prefix::createDefaultMachine(m_dir, &error), qPrintable(error));
}

void tst_FinderDefaultMachine::findAndRemoveLeaveEverythingElse() {
    Machine machine(m_dir, buildAppDir());
    machine.ctx.sSave = QStringLiteral("C:\\WINDOWS");
    SharedDllPanel dlls(machine.ctx);
    AppPathsPanel apps(machine.ctx);
    dlls.LoadContents();
    apps.LoadContents();
    // Registry listings taken before any removal, to compare with what is left afterwards.
    const QStringList dllsBefore = Query(m_dir, kSharedDlls);
    const QStringList appsBefore = Query(m_dir, kAppPaths);

    // Command11 searches for invalid DLLs and Command32 for invalid app paths. The labels then
    // show 4 invalid of 10 DLL entries and 4 invalid of 9 app entries.
    dlls.Command11_Click();
    apps.Command32_Click();
    QCOMPARE(Items(dlls.List1), kInvalidDlls);
    QCOMPARE(dlls.Label13->text(), QStringLiteral("Total invalid Dll's Found:  4"));
    QCOMPARE(dlls.Label14->text(), QStringLiteral("Total Entries Searched:  10"));
    QCOMPARE(Items(apps.List2), kInvalidAppPaths);
    QCOMPARE(Items(apps.List3), kInvalidAppKeys);
    QCOMPARE(apps.Label15->text(), QStringLiteral("Total invalid App Entries Found:  4"));
    QCOMPARE(apps.Label16->text(), QStringLiteral("Total Entries Searched:  9"));

    const QString shots = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    // Pictures are saved only when VELTRANE_SCREENSHOT_DIR is set; each panel is shown at 545 by
    // 428 and hidden again afterwards.
    if (!shots.isEmpty()) {
        for (auto [panel, name] : {std::pair<QWidget*, const char*>{&dlls, "shared-dlls.png"},
                                   {&apps, "app-paths.png"}}) {
            panel->resize(545, 428);
            panel->show();
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            QVERIFY(panel->grab().save(QDir(shots).filePath(QLatin1String(name))));
            panel->hide();
        }
    }

    // Answers the message boxes the removals show and records their texts.
    MessageBoxAnswers answers;
    dlls.Command31_Click();
    apps.Command30_Click();
    QCOMPARE(answers.texts(),
             (QStringList{"Invalid Shared DLL Registry Entries have been removed.",
                          "Invalid Application Path Registry Entries have been removed."}));

    // Exactly the invalid entries are gone.
    QStringList dllsLeft = dllsBefore;
    for (const QString& gone : kInvalidDlls) {
        // Each invalid DLL must match exactly one value line, which starts with its name followed
        // by a space.
        const qsizetype removed = dllsLeft.removeIf(
            [&](const QString& line) { return line.startsWith(gone + QLatin1Char(' ')); });
        QCOMPARE(removed, qsizetype(1));
    }
    QCOMPARE(Query(m_dir, kSharedDlls), dllsLeft);
    QStringList appsLeft = appsBefore;
    // App Paths entries appear as full subkey paths, so each removed key must occur once in that
    // form.
    for (const QString& gone : kInvalidAppKeys)
        QCOMPARE(appsLeft.removeAll(
                     QStringLiteral(
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
                         "Paths\\") +
                     gone),
                 qsizetype(1));
    QCOMPARE(Query(m_dir, kAppPaths), appsLeft);

    // A new search after removal finds nothing in either list.
    dlls.Command11_Click();
    apps.Command32_Click();
    QCOMPARE(dlls.List1->count(), 0);
    QCOMPARE(apps.List2->count(), 0);
}

QTEST_MAIN(tst_FinderDefaultMachine)
#include "tst_finderdefaultmachine.moc"
