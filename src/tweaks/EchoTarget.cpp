#include "tweaks/EchoTarget.h"

#include "stores/RegistryStore.h"

QString EchoTargetHost(RegistryStore& registry) {
    const HKEY key =
        registry.OpenKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Harnbeck Software\\Veltrane"),
                         KEY_QUERY_VALUE);
    // A failed read gives zero characters, which no host name holds.
    const QString host = registry.ReadText(key, QStringLiteral("EchoTargetHost")).trimmed();
    registry.CloseKey(key);
    if (host.isEmpty() || host.contains(QChar(u'\0'))) return DefaultEchoTargetHost;
    return host;
}
