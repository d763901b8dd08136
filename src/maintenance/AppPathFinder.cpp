/*
 * Search reads ProgramFilesDir from the CurrentVersion key and windir from the machine's
 * environment once. It then walks the App Paths subkeys in index order, expands each one's default
 * value with ProgramPath and tests the result with DosFileLookup. Entries whose file is absent go
 * into Result.missing with their subkey name, and the progress callback sees every subkey. Remove
 * deletes the listed subkeys in one DeleteKeys call and judges success by the failure log, which
 * it clears first.
 */
#include "maintenance/AppPathFinder.h"

#include "platform/machine/DosFileLookup.h"
#include "platform/machine/MachineEnvironment.h"
#include "platform/text/Cp1252.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"

namespace {

const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kProgramFilesDir = QStringLiteral("ProgramFilesDir");
const QLatin1String kProgramFiles("%programfiles%");
const QLatin1String kSystemRoot("%systemroot%");
// Text values are read through a buffer of 255 bytes.
constexpr qsizetype kTextBuffer = 255;

// A text value read whole through the 255-byte buffer, without its terminating zero;
// std::nullopt when it is missing, not text, or too long for the buffer: a path that was not
// read whole must not be taken for the path of a missing file.
std::optional<QString> ReadWholeText(RegistryStore& registry, HKEY key, const QString& name) {
    // Values are enumerated until the first one whose name matches in any letter case. Running out
    // of values means the value is missing.
    for (quint32 index = 0;; ++index) {
        const std::optional<RegEnumValue> value = registry.EnumValue(key, index);
        if (!value) return std::nullopt;
        if (value->name.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (value->kind != REG_SZ && value->kind != REG_EXPAND_SZ) return std::nullopt;
        const QByteArray& data = value->data;
        // A value of 255 bytes, zero included, gives 254 characters; one of 256 bytes gives
        // std::nullopt.
        if (data.size() > kTextBuffer) return std::nullopt;
        // The size returned counts the terminating zero.
        return data.isEmpty() ? QString() : Cp1252::decode(data.left(data.size() - 1));
    }
}

std::optional<QString> ReadWholeText(RegistryStore& registry, const QString& path,
                                     const QString& name) {
    // The key is opened for querying only and is closed whatever the read returned.
    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    std::optional<QString> text = ReadWholeText(registry, key, name);
    registry.CloseKey(key);
    return text;
}

bool StartsWith(const QString& path, QLatin1String variable) {
    // The variables are stored in lower case, so lower-casing the path's head makes the match
    // case-insensitive: %ProgramFiles%\x.exe matches on its first 14 characters.
    return path.left(variable.size()).toLower() == variable;
}

}  // namespace

const QString AppPathFinder::KeyPath =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
const QString AppPathFinder::CannotOpen = QStringLiteral("Cannot open key");
const QString AppPathFinder::NothingToRemove =
    QStringLiteral("There isn't any invalid Application Paths to remove");
const QString AppPathFinder::Removed =
    QStringLiteral("Invalid Application Path Registry Entries have been removed.");
const QString AppPathFinder::RemoveFailed =
    QStringLiteral("The invalid Application Path Registry Entries could not be removed:");

AppPathFinder::AppPathFinder(AppContext& ctx) : m_ctx(ctx) {}

std::optional<QString> AppPathFinder::Expand(const QString& path,
                                             const std::optional<QString>& programFilesDir,
                                             const QString& windowsDir) {
    QString out = path;
    // %ProgramFiles% is replaced first, so a ProgramFilesDir that itself begins with %SystemRoot%
    // is expanded too. For example, %SystemRoot%\notepad.exe with windowsDir C:\WINDOWS gives
    // C:\WINDOWS\notepad.exe.
    if (StartsWith(out, kProgramFiles)) {
        if (!programFilesDir) return std::nullopt;
        out = *programFilesDir + out.mid(kProgramFiles.size());
    }
    if (StartsWith(out, kSystemRoot)) {
        if (windowsDir.isEmpty()) return std::nullopt;
        out = windowsDir + out.mid(kSystemRoot.size());
    }
    return out;
}

std::optional<QString> AppPathFinder::ProgramPath(const QString& value,
                                                  const std::optional<QString>& programFilesDir,
                                                  const QString& windowsDir) {
    std::optional<QString> path = value;
    // A quoted path loses its first and last character and is expanded once more than others.
    if (value.contains(QLatin1Char('"')) && value.size() >= 2)
        path = Expand(value.mid(1, value.size() - 2), programFilesDir, windowsDir);
    if (!path) return std::nullopt;
    return Expand(*path, programFilesDir, windowsDir);
}

AppPathFinder::Result AppPathFinder::Search(const Progress& progress) {
    Result result;
    RegistryStore& registry = m_ctx.registry;
    QString windowsDir = m_ctx.environment.value(QStringLiteral("windir"));
    while (windowsDir.endsWith(QLatin1Char(' '))) windowsDir.chop(1);
    const std::optional<QString> programFilesDir =
        ReadWholeText(registry, kCurrentVersion, kProgramFilesDir);

    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_READ);
    if (!key) return result;
    result.opened = true;
    DosFileLookup files(m_ctx.prefix);
    for (quint32 index = 0;; ++index) {
        const std::optional<QString> name = registry.EnumSubkey(key, index);
        if (!name) break;
        // Every subkey is counted, including those whose path cannot be read.
        ++result.searched;
        const std::optional<QString> value =
            ReadWholeText(registry, KeyPath + QLatin1Char('\\') + *name, QString());
        // An entry whose path cannot be read or expanded is neither listed nor removed.
        const std::optional<QString> path =
            value ? ProgramPath(*value, programFilesDir, windowsDir) : std::nullopt;
        if (!path) {
            if (progress) progress(*name, nullptr);
            continue;
        }
        if (files.IsFile(*path)) {
            if (progress) progress(*path, nullptr);
            continue;
        }
        result.missing.append({*path, *name});
        // The pointer is to the list's last element. Later appends may move it, so a callback must
        // copy what it keeps.
        if (progress) progress(*path, &result.missing.back());
    }
    registry.CloseKey(key);
    return result;
}

bool AppPathFinder::Remove(const QStringList& subkeys) {
    // Failures from earlier operations are cleared, so the result reflects this deletion only.
    m_ctx.failures.clear();
    QStringList paths;
    for (const QString& subkey : subkeys) paths.append(KeyPath + QLatin1Char('\\') + subkey);
    m_ctx.registry.DeleteKeys(HKEY_LOCAL_MACHINE, paths);
    return m_ctx.failures.isEmpty();
}
