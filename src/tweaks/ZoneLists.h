#pragma once

#include <QString>

struct AppContext;
class QWidget;

// The two site lists of the IE Spy Ads panel: registry files in the application's folder that
// put their sites into Internet Explorer's Restricted Sites zone, or take them out again.
enum class ZoneList { AddIeSpyAds, RemoveIeSpyAds, AddAdultSites, RemoveAdultSites };

// "ie-ads.reg", "ie-ads-uninst.reg", "adult.reg", "adult-uninst.reg".
QString ZoneListFile(ZoneList list);
// The message that confirms the import.
QString ZoneListDone(ZoneList list);

// Command26..Command29: imports the list's file through the registry importer, whole or not at
// all, and says what became of it; a file that is missing or does not import is named.
void ImportZoneList(AppContext& ctx, ZoneList list, QWidget* dialogParent = nullptr);
