/*
 * Creates the tool's own key in each of the two hives where opening it for reading fails, and
 * closes every handle it opens or creates.
 */
#include "stores/ToolKeys.h"

#include "stores/RegistryStore.h"

void EnsureToolKeys(RegistryStore& registry) {
    const QString path = QLatin1String(kToolKeyPath);
    for (const RootKey hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (const HKEY existing = registry.OpenKey(hive, path, KEY_QUERY_VALUE)) {
            registry.CloseKey(existing);
            continue;
        }
        registry.CloseKey(registry.CreateKey(hive, path));
    }
}
