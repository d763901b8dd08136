/*
 * Creates the five maintenance panels with the same context and parent.
 */
#include "maintenance/MaintenancePanels.h"

#include "maintenance/AppPathsPanel.h"
#include "maintenance/DiskCleanerPanel.h"
#include "maintenance/DriveUsagePanel.h"
#include "maintenance/SharedDllPanel.h"
#include "maintenance/ShellBrowserPanel.h"

MaintenancePanels CreateMaintenancePanels(AppContext& ctx, QWidget* parent) {
    // The braces fill MaintenancePanels by position, so this order must follow the struct's field
    // order.
    return {new DriveUsagePanel(ctx, parent), new DiskCleanerPanel(ctx, parent),
            new ShellBrowserPanel(ctx, parent), new SharedDllPanel(ctx, parent),
            new AppPathsPanel(ctx, parent)};
}
