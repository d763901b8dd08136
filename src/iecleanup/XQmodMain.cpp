/*
 * Holds the one state record shared by the folder picker and the dialog callback, and answers the
 * dialog's ready and selection-change messages from it.
 */
#include "iecleanup/XQmodMain.h"

#include "iecleanup/XQBrowseFolders.h"
#include "platform/shell/ShellNamespace.h"
#include "ui/FolderBrowserDialog.h"

namespace XQmodMain {

SharedState& State() {
    static SharedState state;
    return state;
}

QString NormaliseInitialDir(const QString& path) {
    QString out = path;
    if (out.size() >= 4 && out.endsWith(QLatin1Char('\\'))) out.chop(1);
    return out.toUpper();
}

int BrowseCallbackProc(FolderBrowserDialog& dialog, int uMsg, const QByteArray& lParam) {
    SharedState& state = State();
    switch (uMsg) {
        case FolderBrowserDialog::BFFM_INITIALIZED:
            if (!state.InitialDir.isEmpty()) dialog.SetSelection(state.InitialDir);
            if (state.ShowStatus) dialog.SetStatusText(state.StatusText);
            break;
        case FolderBrowserDialog::BFFM_SELCHANGED: {
            const QString path = state.shell ? state.shell->pathFromIdList(lParam) : QString();
            // The QPointer is null once the picker is destroyed, and then no event is raised.
            if (state.control) state.control->RaiseSelectionChanged(path);
            if (state.ShowStatus) dialog.SetStatusText(state.StatusText);
            dialog.EnableOK(state.EnableOK);
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace XQmodMain
