/*
 * Runs the jobs of the two Misc Tasks buttons and reports each outcome in a message box titled
 * AppTitle, with the icon the job chooses.
 */
#include "maintenance/MiscTasks.h"

#include "maintenance/TempFolderCleaner.h"
#include "maintenance/UpdateNotifierRemoval.h"
#include "ui/KeepPainting.h"
#include "ui/modDialogs.h"

#include <QApplication>

using namespace modDialogs;

void CleanWindowsTempFolder(AppContext& ctx, QWidget* owner) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KeepPainting painting;
    const TempFolderCleaner::Result result =
        TempFolderCleaner(ctx, [&painting] { painting.Tick(); }).Clean();
    // The wait cursor is restored before the message box is shown.
    QApplication::restoreOverrideCursor();
    MsgBox(TempFolderCleaner::Message(result), TempFolderCleaner::Icon(result), AppTitle, owner);
}

void DisableCriticalUpdateNotification(AppContext& ctx, QWidget* owner) {
    const UpdateNotifierRemoval::Result result = UpdateNotifierRemoval(ctx).Run();
    MsgBox(UpdateNotifierRemoval::Message(result), UpdateNotifierRemoval::Icon(result), AppTitle,
           owner);
}
