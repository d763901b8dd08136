/*
 * Searches and prunes the SharedDlls key of HKEY_LOCAL_MACHINE through the context's
 * RegistryStore. Search opens the key read-only, walks its values by index and checks each value
 * name as a DOS file path through DosFileLookup on the context's prefix. Remove opens the key for
 * writing and deletes the given names. Remove clears ctx.failures first, so whatever is in it
 * afterwards comes from this deletion alone.
 */
#include "maintenance/SharedDllFinder.h"

#include "platform/machine/DosFileLookup.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"

const QString SharedDllFinder::KeyPath =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
const QString SharedDllFinder::CannotOpen = QStringLiteral("Cannot open key");
const QString SharedDllFinder::NothingToRemove =
    QStringLiteral("There isn't any invalid DLL's to remove");
const QString SharedDllFinder::Removed =
    QStringLiteral("Invalid Shared DLL Registry Entries have been removed.");
const QString SharedDllFinder::RemoveFailed =
    QStringLiteral("The invalid Shared DLL Registry Entries could not be removed:");

SharedDllFinder::SharedDllFinder(AppContext& ctx) : m_ctx(ctx) {}

SharedDllFinder::Result SharedDllFinder::Search(const Progress& progress) {
    Result result;
    RegistryStore& registry = m_ctx.registry;
    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_READ);
    // The result keeps opened false and searched 0, which the panel reports as CannotOpen.
    if (!key) return result;
    result.opened = true;
    DosFileLookup files(m_ctx.prefix);
    // Indices count up from 0, and the walk ends at the first index that yields no value.
    for (quint32 index = 0;; ++index) {
        const std::optional<RegEnumValue> value = registry.EnumValue(key, index);
        if (!value) break;
        ++result.searched;
        // Any regular file counts, hidden and system ones included: the count of a DLL that is
        // there must never be removed.
        const bool missing = !files.IsFile(value->name);
        // Missing names keep the enumeration order, which is the order the panel lists them in.
        if (missing) result.missing.append(value->name);
        if (progress) progress(value->name, missing);
    }
    registry.CloseKey(key);
    return result;
}

bool SharedDllFinder::Remove(const QStringList& names) {
    RegistryStore& registry = m_ctx.registry;
    // Cleared before writing, so the emptiness test at the end judges only these deletions.
    m_ctx.failures.clear();
    const HKEY key = registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_SET_VALUE);
    registry.DeleteValues(key, names);
    registry.CloseKey(key);
    return m_ctx.failures.isEmpty();
}
