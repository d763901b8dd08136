#pragma once

#include <QString>

class RegistryStore;

// The addresses behind the About box's four links: REG_SZ values under HKEY_CURRENT_USER
// "Software\Harnbeck Software\Veltrane". A missing value takes its default, a page of the
// manual, which works without a network; a value set to empty text hides its link. An address
// "ms-its:FILE::/PAGE" opens that page of a help file in the help viewer (FILE relative to the
// application's folder); http, https and mailto addresses open in the desktop's browser or mail
// program.
struct AboutLinks {
    QString support;        // "SupportURL"
    QString webSite;        // "WebSiteURL"
    QString spyAdSite;      // "IESpyAdSiteURL"
    QString controlsMaker;  // "ControlsURL": Qt, whose controls the tool uses

    static AboutLinks Defaults();
    static AboutLinks Read(RegistryStore& registry);
};
