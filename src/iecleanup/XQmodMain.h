#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

class FolderBrowserDialog;
class ShellNamespace;
class XQBrowseFolders;

// The module behind the folder picker: the state its dialog's callback reads, and the callback.
// The state stays set after a dialog closes and is overwritten by the next BrowseFolders.
namespace XQmodMain {

struct SharedState {
    QPointer<XQBrowseFolders> control;  // the picker whose dialog is open
    const ShellNamespace* shell = nullptr;
    bool ShowStatus = false;
    bool EnableOK = true;
    QString StatusText;
    QString InitialDir;  // normalised
    bool DialogOpen = false;
};

SharedState& State();

// The initial folder as the dialog is given it: a trailing "\" dropped from a path of at least
// four characters (a drive root such as C:\ keeps it), then all in upper case.
QString NormaliseInitialDir(const QString& path);

// The dialog's callback. Ready: selects the initial folder, then shows the status text. A new
// selection: raises the picker's SelectionChanged with the folder's path (empty for a folder
// without one), then applies the status text and the OK state as they are after the event.
// Always answers 0.
int BrowseCallbackProc(FolderBrowserDialog& dialog, int uMsg, const QByteArray& lParam);

}  // namespace XQmodMain
