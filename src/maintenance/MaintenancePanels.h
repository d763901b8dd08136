#pragma once

class AppPathsPanel;
class DiskCleanerPanel;
class DriveUsagePanel;
class QWidget;
class SharedDllPanel;
class ShellBrowserPanel;
struct AppContext;

// The panels of the maintenance tools, as the main window places them.
struct MaintenancePanels {
    DriveUsagePanel* Frame20;
    DiskCleanerPanel* Frame21;
    ShellBrowserPanel* Frame23;
    SharedDllPanel* Frame24;
    AppPathsPanel* Frame25;
};

MaintenancePanels CreateMaintenancePanels(AppContext& ctx, QWidget* parent);
