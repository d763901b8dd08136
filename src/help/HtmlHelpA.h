#pragma once

#include <QList>
#include <QString>

class HelpViewer;
class QWidget;

// The system's HTML Help function, provided by the tool's own help viewer. file is a help file's
// path, optionally followed by "::/page.htm" and by ">window"; relative paths are taken from the
// current folder. Opening the same file (and window name) again reuses its window.
enum HtmlHelpCommand : unsigned {
    HH_DISPLAY_TOPIC = 0x0000,  // the page after "::", else the file's start page
    HH_DISPLAY_TOC = 0x0001,    // the contents in front, at the start page when newly opened
    HH_CLOSE_ALL = 0x0012,      // closes every help window this process opened
};

// The help window shown, or nullptr (closing, or a file that cannot be opened: the viewer has
// said why in a message box captioned "HTML Help").
QWidget* HtmlHelpA(QWidget* caller, const QString& file, unsigned command, quintptr data);

// The help windows open now, oldest first.
QList<HelpViewer*> HelpWindows();
