#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// The wrapper the tool opens its help file through (the main window keeps one in hHelp): it
// checks the file before handing it to the HTML Help function and closes the help windows.
class HTMLHelp {
public:
    // The help file to show, set before every display.
    QString CHMFile;
    // A window type defined in the help file; the tool leaves it empty.
    QString HHWindow;
    // Whether the help window is owned by the calling form; the tool leaves it false.
    bool HHShowOnTop = false;
    // The page HHDisplayTopicURL shows ("troubleshooting.htm", "dir/page.htm#anchor").
    QString HHTopicURL;
    // The help window returned by the last display.
    QPointer<QWidget> HHWndHandle;

    // Shows the help file's table of contents.
    void HHDisplayContents(QWidget* callingForm = nullptr);
    // Shows the page HHTopicURL of the help file.
    void HHDisplayTopicURL(QWidget* callingForm = nullptr);
    // Closes every help window of the process; harmless when none is open.
    void HHClose();
    // exists = whether a file or folder is found at path; when not, says so. A bare file name
    // (no folder in it) is first taken from the current folder.
    void EnsureFileExists(QString& path, bool& exists);

    static const QString MessageCaption;

private:
    // The checks every display runs first; false when a message was shown.
    bool CheckFile();
    void Display(QWidget* callingForm, const QString& file, unsigned command);
};
