/*
 * Reads a Wine machine's Windows environment variables and Windows version from its registry hives
 * through HiveFiles. Variables are gathered into an ordered list and searched front to back, so
 * the first name that matches without regard to case wins. The list holds the user Environment
 * key, then the machine Environment key, then values derived from the profile list and SystemRoot.
 * References are expanded recursively under a depth cap, with Windows 98 folders as fallbacks for
 * windir, SystemRoot, TEMP and TMP. The version comes from Wine's own setting first, then the NT
 * version key, then the 95-family key.
 */
#include "platform/machine/MachineEnvironment.h"

#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "platform/text/Cp1252.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace {

const char* const kUserEnvironment = "Environment";
const char* const kMachineEnvironment =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char* const kWineKey = "Software\\Wine";
const char* const kNtVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
const char* const kProfileList = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// The user hive's header names the user whose profile it is.
const QByteArray kUserHeader = ";; All keys relative to REGISTRY\\\\User\\\\";

const QLatin1String kWindowsFolder("C:\\WINDOWS");
const QLatin1String kTempFolder("C:\\WINDOWS\\TEMP");

// Pairs the label Wine stores under Software\Wine with the number (major * 100 + minor) and the
// name reported for it.
struct NamedVersion {
    const char* label;
    int number;
    const char* name;
};

// Wine's names for the Windows versions it can pretend to be.
const NamedVersion kWineVersions[] = {
    {"win95", 400, "Windows 95"},    {"win98", 410, "Windows 98"},   {"winme", 490, "Windows ME"},
    {"nt40", 400, "Windows NT 4.0"}, {"win2k", 500, "Windows 2000"}, {"winxp", 501, "Windows XP"},
    {"vista", 600, "Windows Vista"}, {"win7", 601, "Windows 7"},     {"win8", 602, "Windows 8"},
    {"win81", 603, "Windows 8.1"},   {"win10", 1000, "Windows 10"},
};

// The names of the versions the registry's version keys give as numbers.
const std::pair<int, const char*> kNtNames[] = {
    {351, "Windows NT 3.51"}, {400, "Windows NT 4.0"},      {500, "Windows 2000"},
    {501, "Windows XP"},      {502, "Windows Server 2003"}, {600, "Windows Vista"},
    {601, "Windows 7"},       {602, "Windows 8"},           {603, "Windows 8.1"},
};
// Numbers read from the 95-family VersionNumber value. A number not listed gives an empty name.
const std::pair<int, const char*> kNinetyFiveNames[] = {
    {400, "Windows 95"},
    {410, "Windows 98"},
    {490, "Windows ME"},
};
// Windows 10 and 11 keep "6.3" in CurrentVersion for old programs and give their own number in
// these values; Windows 11 is told apart by its build.
const char* const kMajorNumber = "CurrentMajorVersionNumber";
const char* const kMinorNumber = "CurrentMinorVersionNumber";
constexpr int kFirstWindows11Build = 22000;
// The build of Windows 98 Second Edition.
const QLatin1String kSecondEditionBuild("2222");

// Nested references stop here, so that a variable naming itself cannot loop.
constexpr int kMaxExpansionDepth = 8;

using Variables = QList<std::pair<QString, QString>>;

// Registry value types as HiveValue::type carries them: string, expandable string and 32-bit
// number.
constexpr quint32 kRegSz = 1;
constexpr quint32 kRegExpandSz = 2;
constexpr quint32 kRegDword = 4;

// Only the two string types are kept, and a missing hive or key adds nothing. Values are appended
// in order, so entries read earlier shadow later ones with the same name.
void readVariables(HiveFiles& hives, HiveId id, const char* path, Variables* out) {
    const WineHive* hive = hives.hive(id);
    if (!hive) return;
    for (const HiveValue& value : hive->values(QLatin1String(path)))
        if (value.type == kRegSz || value.type == kRegExpandSz)
            out->append({value.name, Cp1252::fromHiveText(value.data)});
}

// Returns the first match, comparing names without regard to case, or nullptr when there is none.
const QString* find(const Variables& variables, const QString& name) {
    for (const auto& [n, v] : variables)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

QString expand(const Variables& variables, const QString& text, int depth);

bool named(const QString& name, const char* wanted) {
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

std::optional<QString> lookup(const Variables& variables, const QString& name, int depth) {
    // depth + 1 goes to the value's own expansion, so a chain of references keeps raising the
    // depth until expand stops it.
    if (const QString* raw = find(variables, name)) return expand(variables, *raw, depth + 1);
    // Windows 98 knows only windir; NT-style values name the same folder SystemRoot.
    if (named(name, "windir") || named(name, "SystemRoot")) {
        // Example: windir is asked for and missing, and SystemRoot holds "C:\WINDOWS", so that
        // value is expanded and returned. If SystemRoot is missing too, the result is C:\WINDOWS.
        const QString other = QLatin1String(named(name, "windir") ? "SystemRoot" : "windir");
        const QString* raw = find(variables, other);
        // "windir"="%SystemRoot%" with no SystemRoot of its own refers back to itself.
        if (raw && !raw->contains(QLatin1Char('%') + name + QLatin1Char('%'), Qt::CaseInsensitive))
            return expand(variables, *raw, depth + 1);
        return QString(kWindowsFolder);
    }
    // TEMP and TMP get this default only when nothing earlier defines them. Each falls back on its
    // own and never on the other.
    if (named(name, "TEMP") || named(name, "TMP")) return QString(kTempFolder);
    return std::nullopt;
}

// %NAME% references are replaced by the variable's value; a reference to a variable that does
// not exist stays as written, as Windows leaves it.
QString expand(const Variables& variables, const QString& text, int depth) {
    // Example: A = "%A%" recurses until depth 9, where the text comes back unexpanded, so A's
    // value is the literal "%A%".
    if (depth > kMaxExpansionDepth) return text;
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        // '%' signs are paired in order of appearance. A '%' with no partner is copied as it is,
        // so "100%" stays "100%".
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += text.mid(pos);
            break;
        }
        out += text.mid(pos, open - pos);
        const QString name = text.mid(open + 1, close - open - 1);
        // "%%" has an empty name, so it is not looked up and stays "%%".
        const std::optional<QString> value =
            name.isEmpty() ? std::nullopt : lookup(variables, name, depth);
        // Example: with no variables, "%windir%\SYSTEM" becomes "C:\WINDOWS\SYSTEM" and "%FOO%"
        // stays "%FOO%".
        out += value ? *value : text.mid(open, close - open + 1);
        pos = close + 1;
    }
    return out;
}

// "4.10.2222" or "5.1" -> major * 100 + minor; 0 when the text holds no such number.
int parseVersion(const QString& text) {
    // "6.3" gives 603, and parts past the second are ignored. "10" has only one part and gives 0.
    // A minor above 99 also gives 0, so two versions cannot share a number.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2) return 0;
    bool okMajor = false, okMinor = false;
    const int major = parts.at(0).toInt(&okMajor);
    const int minor = parts.at(1).toInt(&okMinor);
    if (!okMajor || !okMinor || major <= 0 || minor < 0 || minor > 99) return 0;
    return major * 100 + minor;
}

QString readText(HiveFiles& hives, HiveId id, const char* path, const char* name) {
    const WineHive* hive = hives.hive(id);
    if (!hive) return {};
    const std::optional<HiveValue> value = hive->value(QLatin1String(path), QLatin1String(name));
    // A DWORD or binary value reads as empty, the same as a missing one.
    if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return {};
    return Cp1252::fromHiveText(value->data);
}

// The user's security identifier, from the user hive's header; else the one user profile of the
// machine.
QString userSid(HiveFiles& hives) {
    QFile file(hives.path(HiveId::CurrentUser));
    if (file.open(QIODevice::ReadOnly)) {
        // Only the first 4096 bytes are searched. The identifier runs from the end of the header
        // text to the line break and is trimmed.
        const QByteArray head = file.read(4096);
        const qsizetype at = head.indexOf(kUserHeader);
        if (at >= 0) {
            const qsizetype start = at + kUserHeader.size();
            const qsizetype end = head.indexOf('\n', start);
            const QString sid = QString::fromLatin1(head.mid(start, end - start)).trimmed();
            if (!sid.isEmpty()) return sid;
        }
    }
    const WineHive* machine = hives.hive(HiveId::LocalMachine);
    if (!machine) return {};
    QStringList users;
    // Only keys starting with S-1-5-21- are counted. With none, or more than one, the user is
    // unknown and an empty string is returned.
    for (const QString& key : machine->subkeys(QLatin1String(kProfileList)))
        if (key.startsWith(QLatin1String("S-1-5-21-"))) users.append(key);
    return users.size() == 1 ? users.first() : QString();
}

// The variables Wine sets for every process from the machine's profile list and its Windows
// folder; the environment keys come first and win.
void readProfileVariables(HiveFiles& hives, Variables* out) {
    // One ProgramData value feeds two variables: ALLUSERSPROFILE and ProgramData.
    const QString data = readText(hives, HiveId::LocalMachine, kProfileList, "ProgramData");
    if (!data.isEmpty()) {
        out->append({QStringLiteral("ALLUSERSPROFILE"), data});
        out->append({QStringLiteral("ProgramData"), data});
    }
    const QString shared = readText(hives, HiveId::LocalMachine, kProfileList, "Public");
    if (!shared.isEmpty()) out->append({QStringLiteral("PUBLIC"), shared});
    // Without a known user, USERPROFILE is not set.
    const QString sid = userSid(hives);
    if (!sid.isEmpty()) {
        const QByteArray key = QByteArray(kProfileList) + "\\" + sid.toLatin1();
        const QString image =
            readText(hives, HiveId::LocalMachine, key.constData(), "ProfileImagePath");
        if (!image.isEmpty()) out->append({QStringLiteral("USERPROFILE"), image});
    }
    // This SystemRoot comes after both Environment keys, so a SystemRoot set in either of them
    // takes precedence. The windir fallback in lookup reaches whichever one is found first.
    const QString root = readText(hives, HiveId::LocalMachine, kNtVersionKey, "SystemRoot");
    if (!root.isEmpty()) out->append({QStringLiteral("SystemRoot"), root});
}

Variables machineVariables(HiveFiles& hives) {
    Variables variables;
    // The order of these three calls is the order of precedence, since find returns the first
    // match.
    readVariables(hives, HiveId::CurrentUser, kUserEnvironment, &variables);
    readVariables(hives, HiveId::LocalMachine, kMachineEnvironment, &variables);
    readProfileVariables(hives, &variables);
    return variables;
}

std::optional<quint32> readDword(HiveFiles& hives, HiveId id, const char* path, const char* name) {
    const WineHive* hive = hives.hive(id);
    if (!hive) return std::nullopt;
    const std::optional<HiveValue> value = hive->value(QLatin1String(path), QLatin1String(name));
    // A value of another type, or one not exactly four bytes long, counts as absent. The bytes are
    // little-endian: 0A 00 00 00 gives 10.
    if (!value || value->type != kRegDword || value->data.size() != 4) return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(value->data.constData());
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

template <std::size_t N>
QString nameOf(const std::pair<int, const char*> (&names)[N], int number) {
    for (const auto& [n, name] : names)
        if (n == number) return QLatin1String(name);
    return {};
}

}  // namespace

MachineEnvironment::MachineEnvironment(const QString& prefixDir)
    : m_hives(std::make_unique<HiveFiles>(prefixDir)) {}

MachineEnvironment::~MachineEnvironment() = default;

QString MachineEnvironment::value(const QString& name) const {
    // A name with neither a value nor a default gives an empty string, not the reference text.
    return lookup(machineVariables(*m_hives), name, 0).value_or(QString());
}

QString MachineEnvironment::expand(const QString& text) const {
    // Text without '%' is returned unchanged, and no hive is read.
    if (!text.contains(QLatin1Char('%'))) return text;
    return ::expand(machineVariables(*m_hives), text, 0);
}

int MachineEnvironment::windowsVersion() const {
    return windowsVersionFound().number;
}

WindowsVersion MachineEnvironment::windowsVersionFound() const {
    // Wine's label is trimmed and lowercased before matching, so "Win98" matches win98. A label
    // missing from the table falls through to the registry's version keys.
    const QString wine =
        readText(*m_hives, HiveId::CurrentUser, kWineKey, "Version").trimmed().toLower();
    for (const NamedVersion& v : kWineVersions)
        if (wine == QLatin1String(v.label))
            return {v.number, QLatin1String(v.name), QLatin1String(v.label)};

    const QString nt =
        readText(*m_hives, HiveId::LocalMachine, kNtVersionKey, "CurrentVersion").trimmed();
    // parseVersion gives 0 for unreadable text, which moves on to the 95-family key.
    if (const int number = parseVersion(nt)) {
        WindowsVersion version{number, nameOf(kNtNames, number), nt};
        const std::optional<quint32> major =
            readDword(*m_hives, HiveId::LocalMachine, kNtVersionKey, kMajorNumber);
        // Example: CurrentVersion "6.3", major 10, minor 0 and build "22631" give number 603,
        // found "10.0" and the name Windows 11. A build below 22000 gives Windows 10. A major
        // other than 10, or a nonzero minor, leaves the name empty.
        if (major && *major >= 10) {
            // A missing minor counts as 0.
            const quint32 minor =
                readDword(*m_hives, HiveId::LocalMachine, kNtVersionKey, kMinorNumber).value_or(0);
            // An unreadable build reads as 0, and so the version is named Windows 10.
            const int build =
                readText(*m_hives, HiveId::LocalMachine, kNtVersionKey, "CurrentBuildNumber")
                    .trimmed()
                    .toInt();
            version.found = QStringLiteral("%1.%2").arg(*major).arg(minor);
            version.name =
                *major == 10 && minor == 0
                    ? QLatin1String(build >= kFirstWindows11Build ? "Windows 11" : "Windows 10")
                    : QString();
        }
        return version;
    }

    const QString ninetyFive =
        readText(*m_hives, HiveId::LocalMachine, kVersionKey, "VersionNumber").trimmed();
    const int number = parseVersion(ninetyFive);
    // When nothing is readable, number is 0, name is empty, and found keeps whatever text the key
    // held, which may be empty.
    if (!number) return {0, {}, ninetyFive};
    QString name = nameOf(kNinetyFiveNames, number);
    // section(2) is everything after the second dot. So "4.10.2222" is named Windows 98 SE, and
    // "4.10.1998" stays Windows 98.
    if (number == 410 && ninetyFive.section(QLatin1Char('.'), 2) == kSecondEditionBuild)
        name = QStringLiteral("Windows 98 SE");
    return {number, name, ninetyFive};
}
