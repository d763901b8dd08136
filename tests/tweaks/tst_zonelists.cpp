/*
 * Tests importing zone list files, registry files in the application folder, into the current
 * user's hive of a Wine prefix. The shipped lists must hold sorted, unique host names, and each
 * uninstall list the same sites. Adding a list puts its sites under the zone map's Domains key in
 * the Restricted zone, and removing it brings the hive text back apart from change stamps. A
 * missing or malformed list must be named in one critical message box, with the hive left as it
 * was. Each test builds a prefix from UserHive, a Machine over it, and a MessageBoxAnswers that
 * records the boxes shown.
 */
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegData.h"
#include "platform/registry/WineHive.h"
#include "stores/Machine.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "tweaks/SpyPanel.h"
#include "tweaks/ZoneLists.h"
#include "ui/modDialogs.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace modDialogs;

namespace {

// This is the Domains key as HiveFiles looks it up, with single backslashes. In the hive text of
// UserHive the same path has each backslash doubled, as Wine's hive files escape them.
const QString kDomains = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains");

// A user hive with the zone map as Internet Explorer makes it, one site of the user's own in
// the Trusted Sites zone, and a neighbour key after it.
QByteArray UserHive() {
    // The site example.org must survive both adding and removing a list. ProtocolDefaults sits
    // after Domains, so a change spilling past the Domains subtree would show in the comparison.
    return "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\ZoneMap] "
           "1700000000\n\"ProxyBypass\"=dword:00000001\n"
           "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\ZoneMap"
           "\\\\Domains] 1700000000\n"
           "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\ZoneMap"
           "\\\\Domains\\\\example.org] 1700000000\n\"http\"=dword:00000002\n"
           "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\ZoneMap"
           "\\\\ProtocolDefaults] 1700000000\n\"http\"=dword:00000003\n";
}

// The same text without Wine's change stamps, which move whenever a key is written.
QByteArray Unstamped(const QByteArray& hive) {
    QByteArrayList out;
    for (const QByteArray& line : hive.split('\n')) {
        if (line.startsWith("#time=")) continue;
        // The last ']' closes the header, so the stamp after it is cut: "[...ZoneMap] 1700000000"
        // becomes "[...ZoneMap]". Every other line, blank ones included, is kept, so a changed
        // value or a moved key still shows.
        out.append(line.startsWith('[') ? line.left(line.lastIndexOf(']') + 1) : line);
    }
    return out.join('\n');
}

// The sites of a zone list file, from its key lines.
QStringList SitesOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList sites;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("[HKEY_CURRENT_USER\\") && !line.startsWith("[-HKEY_CURRENT_USER\\"))
            continue;
        // trimmed drops a CRLF file's trailing '\r' and chopped(1) drops the ']'. The site is what
        // follows the last backslash, so "[-HKEY_CURRENT_USER\...\Domains\example.org]\r" gives
        // "example.org".
        const QByteArray key = line.trimmed().chopped(1);
        sites.append(QString::fromLatin1(key.mid(key.lastIndexOf('\\') + 1)));
    }
    return sites;
}

// A machine whose application folder is the build tree's, where the lists are made.
struct Rig {
    // temp is declared before machine, so it is built first and temp.dir() is ready for the
    // Machine. user() reads the current text of the prefix's user.reg.
    Rig() : temp({}, UserHive()), machine(temp.dir(), buildAppDir()) {}
    QByteArray user() const { return temp.read(QStringLiteral("user.reg")); }
    TempPrefix temp;
    Machine machine;
};

}  // namespace

class TestZoneLists : public QObject {
    Q_OBJECT

private slots:
    void listsHoldTheirSites();
    void addingThenRemovingLeavesTheHiveAsItWas_data();
    void addingThenRemovingLeavesTheHiveAsItWas();
    void missingListIsNamedAndChangesNothing();
    void damagedListIsNamedAndChangesNothing();
    void buttonsImportTheirLists();
};

// Besides the count and two known entries, the list must be sorted, and the set built from it must
// be as large as the list, so no site appears twice.
void TestZoneLists::listsHoldTheirSites() {
    const QStringList ads = SitesOf(buildAppDir() + QStringLiteral("/ie-ads.reg"));
    QVERIFY2(ads.size() > 10000, qPrintable(QString::number(ads.size())));
    QVERIFY(ads.contains(QStringLiteral("ad.doubleclick.net")));
    QVERIFY(ads.contains(QStringLiteral("adnxs.com")));
    QVERIFY(std::is_sorted(ads.begin(), ads.end()));
    QCOMPARE(QSet<QString>(ads.begin(), ads.end()).size(), ads.size());
    // Host names only: no rule syntax, no IP address.
    const QRegularExpression host(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"));
    const QRegularExpression ip(QStringLiteral("^[0-9.]+$"));
    for (const QString& site : ads) {
        QVERIFY2(host.match(site).hasMatch(), qPrintable(site));
        QVERIFY2(!ip.match(site).hasMatch(), qPrintable(site));
    }
    QCOMPARE(SitesOf(buildAppDir() + QStringLiteral("/ie-ads-uninst.reg")), ads);

    const QStringList adult = SitesOf(buildAppDir() + QStringLiteral("/adult.reg"));
    QVERIFY(adult.size() >= 20 && adult.size() < 1000);
    QVERIFY(adult.contains(QStringLiteral("pornhub.com")));
    QCOMPARE(SitesOf(buildAppDir() + QStringLiteral("/adult-uninst.reg")), adult);
}

void TestZoneLists::addingThenRemovingLeavesTheHiveAsItWas_data() {
    QTest::addColumn<int>("add");
    QTest::addColumn<int>("remove");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("removed");
    QTest::newRow("IE Spy Ads")
        << int(ZoneList::AddIeSpyAds) << int(ZoneList::RemoveIeSpyAds)
        << QStringLiteral("adnxs.com")
        << QStringLiteral("IE Spy Ads has been added to the Restricted Zone")
        << QStringLiteral("IE Spy Ads has been removed from the Restricted Zone");
    QTest::newRow("adult sites")
        << int(ZoneList::AddAdultSites) << int(ZoneList::RemoveAdultSites)
        << QStringLiteral("xvideos.com")
        << QStringLiteral("Adult Sites have been added to the Restricted Zone")
        << QStringLiteral("Adult Sites have been removed from the Restricted Zone");
}

void TestZoneLists::addingThenRemovingLeavesTheHiveAsItWas() {
    QFETCH(int, add);
    QFETCH(int, remove);
    QFETCH(QString, site);
    QFETCH(QString, added);
    QFETCH(QString, removed);
    Rig rig;
    const QByteArray before = rig.user();
    MessageBoxAnswers answers;

    // The window's thread handles its events while the list goes in, before the result shows.
    bool handledDuringImport = false;
    // The timer fires only when events are processed. If ImportZoneList processes them while it
    // works, the lambda runs before any box is shown and sees none. If events were handled only
    // inside the message box, a box would already be recorded and the flag would stay false.
    QTimer::singleShot(0, [&] { handledDuringImport = answers.shown().isEmpty(); });
    ImportZoneList(rig.machine.ctx, ZoneList(add));
    QVERIFY(handledDuringImport);
    QCOMPARE(answers.texts(), QStringList{added});
    HiveFiles hives(rig.temp.dir());
    const WineHive* hive = hives.hive(HiveId::CurrentUser);
    QVERIFY(hive);
    // The site's key must hold a "*" value of type 4, REG_DWORD, whose data 4 is the Restricted
    // Sites zone number.
    const std::optional<HiveValue> zone = hive->value(kDomains + u'\\' + site, QStringLiteral("*"));
    QVERIFY(zone);
    QCOMPARE(zone->type, 4u);
    QCOMPARE(RegData::toDword(zone->data), 4u);
    QVERIFY(hive->hasKey(kDomains + QStringLiteral("\\example.org")));
    // Adding twice imports twice and says so twice.
    ImportZoneList(rig.machine.ctx, ZoneList(add));

    // A single removal follows two adds, so the second add must leave nothing the first did not,
    // or the final comparison fails.
    ImportZoneList(rig.machine.ctx, ZoneList(remove));
    QCOMPARE(answers.texts(), (QStringList{added, added, removed}));
    for (const auto& shown : answers.shown()) {
        QCOMPARE(shown.flags, int(vbInformation | vbOKOnly));
        QCOMPARE(shown.title, QStringLiteral("Veltrane"));
    }
    // Apart from stamps the hive text is back to where it started, neighbouring keys and
    // example.org included, and no restart is asked for.
    QCOMPARE(Unstamped(rig.user()), Unstamped(before));
    QVERIFY(!rig.machine.ctx.RestartPending);
}

void TestZoneLists::missingListIsNamedAndChangesNothing() {
    TempPrefix temp({}, UserHive());
    // With an empty application folder adult.reg is absent. The one box must start with the
    // failure sentence and a blank line, give the full missing path and use the critical icon, and
    // user.reg must stay unchanged byte for byte.
    QTemporaryDir emptyAppFolder;
    Machine machine(temp.dir(), emptyAppFolder.path());
    const QByteArray before = temp.read(QStringLiteral("user.reg"));
    MessageBoxAnswers answers;
    ImportZoneList(machine.ctx, ZoneList::AddAdultSites);
    QCOMPARE(answers.shown().size(), 1);
    const QString text = answers.shown()[0].text;
    QVERIFY2(text.startsWith(
                 QStringLiteral("Adult Sites could not be added to the Restricted Zone.\r\n\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(emptyAppFolder.path() + QStringLiteral("/adult.reg")), qPrintable(text));
    QCOMPARE(answers.shown()[0].flags, int(vbCritical | vbOKOnly));
    QCOMPARE(temp.read(QStringLiteral("user.reg")), before);
}

void TestZoneLists::damagedListIsNamedAndChangesNothing() {
    TempPrefix temp({}, UserHive());
    QTemporaryDir appFolder;
    QFile list(appFolder.filePath(QStringLiteral("ie-ads-uninst.reg")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(
        "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
        "\\Internet Settings\\ZoneMap\\Domains\\example.org]\r\n\r\n[HKEY_NOWHERE\\X]\r\n");
    list.close();
    Machine machine(temp.dir(), appFolder.path());
    const QByteArray before = temp.read(QStringLiteral("user.reg"));
    MessageBoxAnswers answers;
    ImportZoneList(machine.ctx, ZoneList::RemoveIeSpyAds);
    QCOMPARE(answers.shown().size(), 1);
    const QString text = answers.shown()[0].text;
    QVERIFY2(text.startsWith(QStringLiteral(
                 "IE Spy Ads could not be removed from the Restricted Zone.\r\n\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ie-ads-uninst.reg, line 5")), qPrintable(text));
    QCOMPARE(temp.read(QStringLiteral("user.reg")), before);
}

void TestZoneLists::buttonsImportTheirLists() {
    Rig rig;
    SpyPanel panel(rig.machine.ctx);
    panel.LoadContents();
    QVERIFY(panel.Text7->toPlainText().startsWith(QStringLiteral("IE Spy Ads")));
    QCOMPARE(panel.Command26->text(), QStringLiteral("Add IE Spy Ads to Restricted Zone"));
    QCOMPARE(panel.Command27->text(), QStringLiteral("Remove IE Spy Ads from Restricted Zone"));
    QCOMPARE(panel.Command28->text(), QStringLiteral("Add Adult Sites to Restricted Zone"));
    QCOMPARE(panel.Command29->text(), QStringLiteral("Remove Adult Sites from Restricted Zone"));
    MessageBoxAnswers answers;
    // Command28 imports the adult list, so the hive text holds a site's key with its backslashes
    // doubled as Wine writes them. Command29 removes the list, after which the site's name appears
    // nowhere in user.reg.
    panel.Command28->click();
    QVERIFY(
        rig.user().contains("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet "
                            "Settings\\\\ZoneMap\\\\Domains\\\\pornhub.com]"));
    panel.Command29->click();
    QVERIFY(!rig.user().contains("pornhub.com"));
    QCOMPARE(
        answers.texts(),
        (QStringList{QStringLiteral("Adult Sites have been added to the Restricted Zone"),
                     QStringLiteral("Adult Sites have been removed from the Restricted Zone")}));
    panel.resize(kPanelWidth, kPanelHeight);
    // At the panel's standard size LayoutProblems must find nothing. Its findings are joined one
    // per line into the failure message.
    const QStringList problems = LayoutProblems(panel, QStringLiteral("spy"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestZoneLists)
#include "tst_zonelists.moc"
