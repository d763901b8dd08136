#pragma once

class QWidget;
struct AppContext;

// The two maintenance buttons of the Miscellaneous panel's "Misc Tasks" frame: each runs its
// task and tells the user how it went.
void CleanWindowsTempFolder(AppContext& ctx, QWidget* owner);
void DisableCriticalUpdateNotification(AppContext& ctx, QWidget* owner);
