/*
 * Reads the machine's Windows environment variables and Windows version straight from its hive
 * files. value() gathers the text values of HKCU Environment and then HKLM Session Manager
 * Environment into one ordered list, so a user variable hides a machine variable of the same name.
 * It then expands %NAME% references recursively, with Windows 98 defaults for windir, SystemRoot,
 * TEMP and TMP. windowsVersion() tries Wine's configured version label first, then the NT
 * CurrentVersion, then the 9x VersionNumber. Each call builds its list afresh from hive(), which
 * reloads a file that changed.
 */
#include "platform/MachineEnvironment.h"

#include "platform/Cp1252.h"
#include "platform/HiveFiles.h"
#include "platform/WineHive.h"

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

const QLatin1String kWindowsFolder("C:\\WINDOWS");
const QLatin1String kTempFolder("C:\\WINDOWS\\TEMP");

// Wine's names for the Windows versions it can pretend to be.
const std::pair<const char*, int> kWineVersions[] = {
    {"win95", 400}, {"win98", 410}, {"winme", 490}, {"nt40", 400},  {"win2k", 500},  {"winxp", 501},
    {"vista", 600}, {"win7", 601},  {"win8", 602},  {"win81", 603}, {"win10", 1000},
};

// Nested references stop here, so that a variable naming itself cannot loop.
constexpr int kMaxExpansionDepth = 8;

using Variables = QList<std::pair<QString, QString>>;

// The registry type codes of REG_SZ and REG_EXPAND_SZ; values of any other type are never read as
// text.
constexpr quint32 kRegSz = 1;
constexpr quint32 kRegExpandSz = 2;

// Text as the single-byte functions hand it over: Windows-1252, up to the first zero.
QString textOf(const QByteArray& utf16) {
    QString text;
    text.reserve(utf16.size() / 2);
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2) {
        // The stored data is UTF-16 little-endian, so the low byte comes first. An odd trailing
        // byte is dropped by the i + 1 bound.
        const char16_t c = char16_t(uchar(utf16[i]) | (uchar(utf16[i + 1]) << 8));
        if (c == 0) break;
        text.append(QChar(c));
    }
    // Passes the text through Cp1252 encode and decode, so the result matches the single-byte view
    // described above.
    return Cp1252::decode(Cp1252::encode(text));
}

void readVariables(HiveFiles& hives, HiveId id, const char* path, Variables* out) {
    const WineHive* hive = hives.hive(id);
    // A hive that fails to load adds no variables, and lookup then falls back to its defaults.
    if (!hive) return;
    for (const HiveValue& value : hive->values(QLatin1String(path)))
        if (value.type == kRegSz || value.type == kRegExpandSz)
            out->append({value.name, textOf(value.data)});
}

const QString* find(const Variables& variables, const QString& name) {
    // The first match wins and case is ignored, so HKCU's entry, read first, hides HKLM's.
    for (const auto& [n, v] : variables)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

QString expand(const Variables& variables, const QString& text, int depth);

bool named(const QString& name, const char* wanted) {
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

std::optional<QString> lookup(const Variables& variables, const QString& name, int depth) {
    // The value found is itself expanded one level deeper. For example, TEMP = "%windir%\TEMP"
    // with no windir gives "C:\WINDOWS\TEMP".
    if (const QString* raw = find(variables, name)) return expand(variables, *raw, depth + 1);
    // Windows 98 knows only windir; NT-style values name the same folder SystemRoot.
    if (named(name, "windir") || named(name, "SystemRoot")) {
        // Asking for windir when only SystemRoot = "C:\WINNT" exists gives "C:\WINNT", and the
        // other way round.
        const QString other = QLatin1String(named(name, "windir") ? "SystemRoot" : "windir");
        if (const QString* raw = find(variables, other)) return expand(variables, *raw, depth + 1);
        return QString(kWindowsFolder);
    }
    if (named(name, "TEMP") || named(name, "TMP")) return QString(kTempFolder);
    // nullopt makes expand keep the reference as written and makes value() return an empty string.
    return std::nullopt;
}

// %NAME% references are replaced by the variable's value; a reference to a variable that does
// not exist stays as written, as Windows leaves it.
QString expand(const Variables& variables, const QString& text, int depth) {
    // Past the depth limit the text comes back unexpanded. For example, A = "%A%" yields the
    // literal "%A%" once depth 9 is reached.
    if (depth > kMaxExpansionDepth) return text;
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        // An unpaired % and everything after it are copied unchanged.
        if (close < 0) {
            out += text.mid(pos);
            break;
        }
        out += text.mid(pos, open - pos);
        const QString name = text.mid(open + 1, close - open - 1);
        const std::optional<QString> value =
            name.isEmpty() ? std::nullopt : lookup(variables, name, depth);
        out += value ? *value : text.mid(open, close - open + 1);
        // Scanning resumes after the closing %, so that % never opens the next reference.
        pos = close + 1;
    }
    return out;
}

// "4.10.2222" or "5.1" -> major * 100 + minor; 0 when the text holds no such number.
int parseVersion(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // Text without a dot, such as "4" or an empty string, gives 0.
    if (parts.size() < 2) return 0;
    bool okMajor = false, okMinor = false;
    const int major = parts.at(0).toInt(&okMajor);
    const int minor = parts.at(1).toInt(&okMinor);
    // A minor above 99 would spill into the hundreds, for example 5.100 reading as 600, so it is
    // refused.
    if (!okMajor || !okMinor || major <= 0 || minor < 0 || minor > 99) return 0;
    return major * 100 + minor;
}

QString readText(HiveFiles& hives, HiveId id, const char* path, const char* name) {
    const WineHive* hive = hives.hive(id);
    if (!hive) return {};
    const std::optional<HiveValue> value = hive->value(QLatin1String(path), QLatin1String(name));
    // A missing value or a non-text type gives an empty string, which parseVersion turns into 0.
    if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return {};
    return textOf(value->data);
}

}  // namespace

MachineEnvironment::MachineEnvironment(const QString& prefixDir)
    : m_hives(std::make_unique<HiveFiles>(prefixDir)) {}

MachineEnvironment::~MachineEnvironment() = default;

QString MachineEnvironment::value(const QString& name) const {
    Variables variables;
    readVariables(*m_hives, HiveId::CurrentUser, kUserEnvironment, &variables);
    readVariables(*m_hives, HiveId::LocalMachine, kMachineEnvironment, &variables);
    return lookup(variables, name, 0).value_or(QString());
}

int MachineEnvironment::windowsVersion() const {
    const QString wine =
        readText(*m_hives, HiveId::CurrentUser, kWineKey, "Version").trimmed().toLower();
    for (const auto& [label, number] : kWineVersions)
        if (wine == QLatin1String(label)) return number;
    // A zero result falls through to the next source; an NT CurrentVersion of "4.0" gives 400.
    if (const int nt =
            parseVersion(readText(*m_hives, HiveId::LocalMachine, kNtVersionKey, "CurrentVersion")))
        return nt;
    // Windows 9x keeps a VersionNumber such as "4.10.2222", which gives 410. When all three
    // sources fail, the result is 0.
    return parseVersion(readText(*m_hives, HiveId::LocalMachine, kVersionKey, "VersionNumber"));
}
