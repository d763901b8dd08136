/*
 * Writes the backup set once per machine. The set is nine .reg files rebuilt from Wine's hive
 * files as they stand, which cover each registry key and value the panels can change, plus a copy
 * of system.ini and a manifest of each file's SHA-256 and size. SetFiles describes each file as a
 * list of covers, and CoverWriter turns every cover into .reg text through RegWriter.
 * WriteIfMissing builds all ten files in memory, writes the manifest first, and removes what it
 * wrote when a later write fails. CheckManifest compares the files on disk with the manifest, and
 * Install runs the write at each start after resuming a cut-short restore.
 */
#include "tweaks/BackupSet.h"

#include "platform/files/AtomicFile.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegWriter.h"
#include "platform/registry/WineHive.h"
#include "stores/AppContext.h"
#include "tweaks/OptimizeConnection.h"
#include "tweaks/RestoreJournal.h"
#include "tweaks/TweakCatalogue.h"
#include "ui/modDialogs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <optional>
#include <vector>

namespace BackupSet {

namespace {

// Keys that the maintenance and Internet Explorer clean-up panels change.
const QString kSharedDlls =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
const QString kAppPaths = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
const QString kUserShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
const QString kShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
const QStringList kIeFolderValues = {QStringLiteral("Cache"), QStringLiteral("Favorites")};
const QString kRunOnce = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
const QString kRunOnceValue = QStringLiteral("Veltrane");
// The per-site zones of Internet Explorer, where the zone lists add their sites.
const QString kZoneMap =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap");
const QString kZoneDomains = kZoneMap + QStringLiteral("\\Domains");

const QString kNotMade = QStringLiteral(
    "The backup of your original settings could not be made.  \"Restore Original Settings\" "
    "will not be able to put them back.");

// What a file of the set keeps of one key.
struct Cover {
    // Only Values and SubkeyValues read names; the other kinds write whatever the hive holds.
    enum Kind {
        Values,        // the named values; one that is missing is written as a deletion
        AllValues,     // every value of the key
        Tree,          // the key with its values and everything below it
        ReplacedTree,  // the same, removed first, so that keys added below it go again
        SubkeyValues,  // the named values of every subkey
    };
    Kind kind = Values;
    HiveId hive = HiveId::LocalMachine;
    // Spelled as the catalogue gives it; CoverWriter looks up the hive's own spelling, ignoring
    // case.
    QString key;
    QStringList names;
    // A key missing now is removed again, from the first missing one of its parents at or below
    // removableFrom (the key itself when empty): the tool creates those with it.
    bool createdByTool = false;
    // Used only when createdByTool is set and the key is missing when the set is written.
    QString removableFrom;
};

Cover Of(Cover::Kind kind, HiveId hive, const QString& key, const QStringList& names = {},
         bool createdByTool = false, const QString& removableFrom = {}) {
    Cover c;
    c.kind = kind;
    c.hive = hive;
    c.key = key;
    c.names = names;
    c.createdByTool = createdByTool;
    c.removableFrom = removableFrom;
    return c;
}

// One .reg file: about goes into its heading, and the covers are written in order.
struct SetFile {
    QString about;
    std::vector<Cover> covers;
};

HiveId HiveOf(RootKey root) {
    return root == HKEY_CURRENT_USER ? HiveId::CurrentUser : HiveId::LocalMachine;
}

// Adds names of one key, merging keys that differ only in letter case.
void AddValues(std::vector<Cover>& covers, HiveId hive, const QString& key,
               const QStringList& names, bool createdByTool = false) {
    // Only a Values cover can take the names, so a Tree cover of the same key stays apart. A later
    // key that differs only in case adds to the first cover, whose spelling is kept.
    auto it = std::find_if(covers.begin(), covers.end(), [&](const Cover& c) {
        return c.kind == Cover::Values && c.hive == hive &&
               c.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (it == covers.end()) {
        covers.push_back(Of(Cover::Values, hive, key));
        it = std::prev(covers.end());
    }
    // Set once: the first tool-created key decides removableFrom, which is its parent. For A\B\C a
    // restore may remove A\B but nothing higher.
    if (createdByTool && !it->createdByTool) {
        // A key the tool creates may bring its parent with it (Wine's machines lack both the
        // file-system key and its CD-ROM key, and every Internet Explorer policy key).
        it->createdByTool = true;
        it->removableFrom = key.section(QLatin1Char('\\'), 0, -2);
    }
    // Duplicates are dropped ignoring case; the first spelling and the order of first appearance
    // stay.
    for (const QString& name : names)
        if (!it->names.contains(name, Qt::CaseInsensitive)) it->names.append(name);
}

// The registry values of one tweak panel, from the catalogue.
std::vector<Cover> PanelValues(catalogue::Panel panel) {
    // Tweaks of other panels and tweaks kept in an ini file are skipped. Each other tweak adds its
    // stored name and every named value its checked and unchecked steps write, so a value that
    // only a step touches is restored too.
    std::vector<Cover> covers;
    for (const catalogue::Tweak& tweak : catalogue::Tweaks()) {
        if (tweak.panel != panel || tweak.store.kind == catalogue::StoreKind::Ini) continue;
        QStringList names = {tweak.store.name};
        for (const auto* steps : {&tweak.writtenChecked, &tweak.writtenUnchecked})
            for (const catalogue::StoreStep& step : *steps)
                if (!step.name.isEmpty()) names.append(step.name);
        // createsKey marks the key as made by the tool, so a restore may remove it and its parent.
        AddValues(covers, HiveOf(tweak.store.hive), tweak.store.key, names, tweak.createsKey);
    }
    return covers;
}

// The nine registry files, in the order of the panels that change their keys.
std::vector<SetFile> SetFiles() {
    using namespace catalogue;
    const HiveId LM = HiveId::LocalMachine;
    const HiveId CU = HiveId::CurrentUser;
    // Nine entries; files[3] and files[7] start empty and are filled by AddValues. The index plus
    // one is the number in each file's heading and pairs the file with velt01..velt09 in
    // FileNames.
    std::vector<SetFile> files(9);

    files[0] = {QStringLiteral("the Performance panel's file-system, memory, CD-ROM and "
                               "time-out settings"),
                PanelValues(Panel::Performance)};

    files[1] = {QStringLiteral("the Miscellaneous panel's settings and the registered owner and "
                               "company"),
                PanelValues(Panel::Miscellaneous)};
    // The owner key is marked as created by the tool, so a missing one is removed on restore; a
    // missing NT key only gets a comment that it did not exist.
    AddValues(files[1].covers, LM, OwnerKey, {OwnerValue, OrganizationValue}, true);
    AddValues(files[1].covers, LM, OwnerKeyNt, {OwnerValue, OrganizationValue});

    files[2] = {QStringLiteral("the Internet Explorer panel's policies"),
                PanelValues(Panel::InternetExplorer)};

    files[3].about = QStringLiteral("the Internet Optimizer's TCP/IP and connection settings");
    AddValues(files[3].covers, LM, OptimizerKeys::Mstcp, OptimizerKeys::MstcpValues);
    AddValues(files[3].covers, LM, OptimizerKeys::MstcpParameters, {OptimizerKeys::MaxDupAcks});
    files[3].covers.push_back(Of(Cover::Tree, LM, OptimizerKeys::RemoteTasks));
    AddValues(files[3].covers, CU, OptimizerKeys::InternetSettings,
              {OptimizerKeys::MaxConnectionsPerServer, OptimizerKeys::MaxConnectionsPer10Server});

    // Covers MaxMTU of each subkey NetTrans has when the set is written. A subkey without the
    // value gets a deletion, and subkeys added later are not covered.
    files[4] = {QStringLiteral("the Internet Optimizer's packet size of every network transport"),
                {Of(Cover::SubkeyValues, LM, OptimizerKeys::NetTrans, {OptimizerKeys::MaxMTU})}};

    files[5] = {QStringLiteral("the shared DLL list, from which invalid entries can be removed"),
                {Of(Cover::AllValues, LM, kSharedDlls)}};

    files[6] = {QStringLiteral("the application paths, of which invalid ones can be removed"),
                {Of(Cover::Tree, LM, kAppPaths)}};

    files[7].about = QStringLiteral(
        "Internet Explorer's cache and favorites folders, and the "
        "cache eraser's entry for the next start of Windows");
    AddValues(files[7].covers, CU, kUserShellFolders, kIeFolderValues);
    AddValues(files[7].covers, CU, kShellFolders, kIeFolderValues);
    AddValues(files[7].covers, LM, kRunOnce, {kRunOnceValue});

    // A restore deletes Domains before importing it again, so sites added since then vanish. If
    // Domains is missing, FirstMissing starts at ZoneMap: the deletion names ZoneMap when it is
    // missing too, and Domains otherwise.
    files[8] = {QStringLiteral("the sites of Internet Explorer's security zones, to which the IE "
                               "Spy Ads and adult site lists add theirs"),
                {Of(Cover::ReplacedTree, CU, kZoneDomains, {}, true, kZoneMap)}};
    return files;
}

// Writes what a cover keeps, as the hives hold it now.
class CoverWriter {
public:
    // Holds references only; both hives and the writer must outlive it.
    CoverWriter(const WineHive& localMachine, const WineHive& currentUser, RegWriter& out)
        : m_lm(localMachine), m_cu(currentUser), m_out(out) {}

    void write(const Cover& cover) {
        const WineHive& hive = cover.hive == HiveId::LocalMachine ? m_lm : m_cu;
        // Looked up ignoring case. A missing key writes either a key deletion, for tool-created
        // keys, or a comment, and it writes no values.
        const std::optional<QString> stored = StoredPath(hive, cover.key);
        const RegKeyPath asGiven{cover.hive, cover.key, false};
        if (!stored) {
            if (cover.createdByTool)
                m_out.deletedKey({cover.hive, FirstMissing(hive, cover), false});
            else
                m_out.comment(asGiven.text() + QStringLiteral(" did not exist."));
            m_out.blankLine();
            return;
        }
        const RegKeyPath key{cover.hive, *stored, false};
        switch (cover.kind) {
            case Cover::Values:
                values(hive, key, cover.names);
                break;
            case Cover::AllValues:
                m_out.key(key);
                // Only the values present now are listed; none is written as a deletion.
                for (const HiveValue& v : hive.values(key.path)) m_out.value(v);
                m_out.blankLine();
                break;
            case Cover::ReplacedTree:
                // The deletion line comes first, so an import removes the whole tree before
                // rebuilding it.
                m_out.deletedKey(key);
                tree(hive, key);
                break;
            case Cover::Tree:
                tree(hive, key);
                break;
            case Cover::SubkeyValues:
                // Each subkey present now gets its own key header, even when none of the names
                // exists there.
                for (const QString& sub : hive.subkeys(key.path))
                    values(hive, key.child(sub), cover.names);
                break;
        }
    }

private:
    // The path with each name spelled as the hive spells it; nullopt when the key is missing.
    static std::optional<QString> StoredPath(const WineHive& hive, const QString& path) {
        QString out;
        // Matches one level at a time, ignoring case, and SkipEmptyParts ignores doubled or edge
        // backslashes. For software\microsoft in a hive holding Software\Microsoft the result is
        // Software\Microsoft; an empty path gives the empty root path.
        for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            const QStringList subkeys = hive.subkeys(out);
            const auto it = std::find_if(subkeys.begin(), subkeys.end(), [&](const QString& s) {
                return s.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (it == subkeys.end()) return std::nullopt;
            out = out.isEmpty() ? *it : out + QLatin1Char('\\') + *it;
        }
        return out;
    }

    // The first key on the way down to the cover's key that is missing, not above removableFrom.
    static QString FirstMissing(const WineHive& hive, const Cover& cover) {
        // from is the depth of removableFrom, or the full depth when removableFrom is empty; in
        // that case the loop is skipped and the key itself is returned.
        const QStringList parts = cover.key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        const qsizetype from =
            cover.removableFrom.isEmpty()
                ? parts.size()
                : cover.removableFrom.split(QLatin1Char('\\'), Qt::SkipEmptyParts).size();
        // For key A\B\C with removableFrom A, depth 1 tests A and depth 2 tests A\B. The first
        // missing one is returned, else A\B\C.
        for (qsizetype depth = from; depth < parts.size(); ++depth) {
            const QString path = parts.mid(0, depth).join(QLatin1Char('\\'));
            if (!hive.hasKey(path)) return path;
        }
        return cover.key;
    }

    // A name missing from the hive is written as a deletion, so a restore removes a value the tool
    // added.
    void values(const WineHive& hive, const RegKeyPath& key, const QStringList& names) {
        m_out.key(key);
        for (const QString& name : names) {
            if (const std::optional<HiveValue> v = hive.value(key.path, name))
                m_out.value(*v);
            else
                m_out.deletedValue(name);
        }
        m_out.blankLine();
    }

    void tree(const WineHive& hive, const RegKeyPath& key) {
        m_out.key(key);
        for (const HiveValue& v : hive.values(key.path)) m_out.value(v);
        m_out.blankLine();
        for (const QString& sub : hive.subkeys(key.path)) tree(hive, key.child(sub));
    }

    const WineHive& m_lm;
    const WineHive& m_cu;
    RegWriter& m_out;
};

QByteArray RegistryFile(int number, const SetFile& file, const WineHive& localMachine,
                        const WineHive& currentUser) {
    RegWriter out;
    out.comment(
        QStringLiteral("Veltrane backup set, file %1 of 9: %2,").arg(number).arg(file.about));
    out.comment(QStringLiteral(
        "as they were before Veltrane first changed anything on this machine.\n"
        "\"Restore Original Settings\" on the Miscellaneous panel imports this file.  A value\n"
        "written as \"name\"=- or a key written as [-key] did not exist then and is removed."));
    out.blankLine();
    CoverWriter writer(localMachine, currentUser, out);
    for (const Cover& cover : file.covers) writer.write(cover);
    return out.bytes();
}

const QByteArray kManifestHeader =
    "# Veltrane backup set: SHA-256 and size in bytes of each file as it was written\n";

// "<SHA-256 in hex> <size> <name>"
QByteArray ManifestLine(const QByteArray& content, const QString& name) {
    // CheckManifest rebuilds this line from the file and compares whole lines, so the hash, size
    // and name must all match.
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(content.size()) + ' ' + name.toUtf8() + '\n';
}

bool Fail(QString* error, const QString& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

const QStringList& FileNames() {
    // Built once on first call: ten names, with the number padded to two digits, so 1 gives
    // velt01.reg; system.vel comes last.
    static const QStringList names = [] {
        QStringList out;
        for (int i = 1; i <= 9; ++i)
            out.append(QStringLiteral("velt%1.reg").arg(i, 2, 10, QLatin1Char('0')));
        out.append(SystemIniCopy);
        return out;
    }();
    return names;
}

QString WindowsFolder(const AppContext& ctx) {
    return ctx.environment.value(QStringLiteral("windir"));
}

Outcome WriteIfMissing(AppContext& ctx, QString* error) {
    const QString windows = WindowsFolder(ctx);
    // What writes of the set and of system.ini killed before their rename left goes at start.
    for (const QString& name : FileNames() + QStringList{QStringLiteral("system.ini")})
        RemoveStaleTemporaries(ctx.prefix.toHost(windows), name);
    QStringList dosPaths;
    QStringList hostPaths;
    // Any file already present, or a symbolic link even with a missing target, stops here with
    // AlreadyThere before the hives are read.
    for (const QString& name : FileNames()) {
        const QString dos = windows + QLatin1Char('\\') + name;
        const QString host = ctx.prefix.toHost(dos);
        if (host.isEmpty()) {
            Fail(
                error,
                QStringLiteral("Cannot write %1: the Windows machine has no such drive.").arg(dos));
            return Outcome::Failed;
        }
        const QFileInfo info(host);
        if (info.exists() || info.isSymLink()) return Outcome::AlreadyThere;
        dosPaths.append(dos);
        hostPaths.append(host);
    }

    HiveFiles hives(ctx.prefix.dir());
    QString why;
    const WineHive* localMachine = hives.hive(HiveId::LocalMachine, &why);
    // The user hive is read only after the machine hive succeeds; why then holds the message of
    // whichever read failed.
    const WineHive* currentUser = localMachine ? hives.hive(HiveId::CurrentUser, &why) : nullptr;
    if (!currentUser) {
        Fail(error, why);
        return Outcome::Failed;
    }
    QList<QByteArray> contents;
    const std::vector<SetFile> files = SetFiles();
    // contents[i] pairs with FileNames()[i]: the nine .reg files come first and the system.ini
    // copy is tenth.
    for (int i = 0; i < int(files.size()); ++i)
        contents.append(RegistryFile(i + 1, files[size_t(i)], *localMachine, *currentUser));

    // A machine without system.ini gets an empty copy: restoring it removes what was added.
    const QString ini = ctx.prefix.toHost(windows + QStringLiteral("\\system.ini"));
    QFile iniFile(ini);
    if (iniFile.exists()) {
        if (!iniFile.open(QIODevice::ReadOnly)) {
            Fail(error, QStringLiteral("Cannot read %1: %2.").arg(ini, iniFile.errorString()));
            return Outcome::Failed;
        }
        contents.append(iniFile.readAll());
    } else {
        contents.append(QByteArray());
    }

    // The manifest goes first: a set cut short while it is written then reads as damaged.
    QByteArray manifest = kManifestHeader;
    for (qsizetype i = 0; i < contents.size(); ++i)
        manifest += ManifestLine(contents[i], FileNames()[i]);
    // Prepending to all three lists keeps their indices aligned, with the manifest at index 0 so
    // that it is written first.
    dosPaths.prepend(windows + QLatin1Char('\\') + ManifestName);
    hostPaths.prepend(ctx.prefix.toHost(dosPaths.front()));
    contents.prepend(manifest);

    for (qsizetype i = 0; i < hostPaths.size(); ++i) {
        if (WriteFileAtomically(hostPaths[i], contents[i], &why)) continue;
        // Half a set would never be completed: what was written goes again.
        for (qsizetype j = 0; j < i; ++j) QFile::remove(hostPaths[j]);
        Fail(error, QStringLiteral("Cannot write %1: %2.").arg(dosPaths[i], why));
        return Outcome::Failed;
    }
    return Outcome::Written;
}

bool CheckManifest(const AppContext& ctx, QStringList* damaged) {
    const QString windows = WindowsFolder(ctx);
    const QString manifestDos = windows + QLatin1Char('\\') + ManifestName;
    QFile manifest(ctx.prefix.toHost(manifestDos));
    // A set without a manifest passes unchecked, whether or not its files exist.
    if (!manifest.exists()) return true;
    QMap<QString, QByteArray> expected;
    // When the manifest cannot be opened, expected stays empty and the size check below reports
    // the manifest.
    if (manifest.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = manifest.readAll().split('\n');
        // Skips the header line. Lines without a second space, such as the empty one after the
        // final newline, are also skipped.
        for (const QByteArray& line : lines.mid(1)) {
            // The name is what follows the second space: in "abc 12 velt01.reg" that space is at
            // index 6, so the name starts at 7. The map keeps the whole line with its newline, as
            // ManifestLine builds it.
            const qsizetype space = line.indexOf(' ', line.indexOf(' ') + 1);
            if (space > 0) expected[QString::fromUtf8(line.mid(space + 1))] = line + '\n';
        }
    }
    // The map must hold as many distinct names as FileNames has; duplicates collapse, and a
    // missing or extra name changes the count.
    if (expected.size() != FileNames().size()) {
        damaged->append(manifestDos);
        return false;
    }
    for (const QString& name : FileNames()) {
        const QString dos = windows + QLatin1Char('\\') + name;
        QFile file(ctx.prefix.toHost(dos));
        // A file that cannot be opened, or whose rebuilt line differs from the manifest's, is
        // reported.
        if (!file.open(QIODevice::ReadOnly) ||
            ManifestLine(file.readAll(), name) != expected.value(name))
            damaged->append(dos);
    }
    // damaged must not be null, and entries already in it make the result false.
    return damaged->isEmpty();
}

void Install(AppContext& ctx, QWidget* dialogParent) {
    // A restore cut short is finished before anything else changes the machine.
    RestoreJournal::Resume(ctx, dialogParent);
    QString error;
    // Written and AlreadyThere return silently; only a failure shows the warning, with its cause
    // after a blank line.
    if (WriteIfMissing(ctx, &error) != Outcome::Failed) return;
    modDialogs::MsgBox(kNotMade + QStringLiteral("\r\n\r\n") + error,
                       modDialogs::vbExclamation | modDialogs::vbOKOnly, modDialogs::AppTitle,
                       dialogParent);
}

}  // namespace BackupSet
