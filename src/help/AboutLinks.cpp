/*
 * Builds the four About-box addresses. Defaults gives manual pages, and Read opens the tool's
 * HKEY_CURRENT_USER key and replaces each default with the stored text.
 */
#include "help/AboutLinks.h"

#include "stores/RegistryStore.h"
#include "stores/ToolKeys.h"

AboutLinks AboutLinks::Defaults() {
    return {QStringLiteral("ms-its:veltrane.chm::/troubleshooting.htm"),
            QStringLiteral("ms-its:veltrane.chm::/index.htm"),
            QStringLiteral("ms-its:veltrane.chm::/zone-lists.htm"),
            QStringLiteral("ms-its:veltrane.chm::/about-box.htm")};
}

AboutLinks AboutLinks::Read(RegistryStore& registry) {
    AboutLinks links = Defaults();
    const HKEY key =
        registry.OpenKey(HKEY_CURRENT_USER, QLatin1String(kToolKeyPath), KEY_QUERY_VALUE);
    auto read = [&registry, key](const char* name, QString& address) {
        // A failed read gives zero characters, which no address holds: the default stays.
        const QString value = registry.ReadText(key, QLatin1String(name));
        // The text is trimmed after the check, so a value of only spaces becomes empty text and
        // hides its link, just as an empty value does.
        if (!value.contains(QChar(u'\0'))) address = value.trimmed();
    };
    read("SupportURL", links.support);
    read("WebSiteURL", links.webSite);
    read("IESpyAdSiteURL", links.spyAdSite);
    read("ControlsURL", links.controlsMaker);
    registry.CloseKey(key);
    return links;
}
