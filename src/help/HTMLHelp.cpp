/*
 * Wraps the HTML Help call in checks. Both display methods first run CheckFile, which rejects a
 * name that does not end in "chm" and then confirms the file exists. Display then builds the
 * target, passes the calling form only when HHShowOnTop is set, and keeps the window that comes
 * back. Problems are shown in an exclamation message box captioned MessageCaption rather than
 * returned to the caller.
 */
#include "help/HTMLHelp.h"

#include "help/HtmlHelpA.h"
#include "ui/modDialogs.h"

#include <QFileInfo>

using namespace modDialogs;

const QString HTMLHelp::MessageCaption = QStringLiteral("HTML Help Class");

namespace {

void ShowMessage(const QString& text) {
    MsgBox(text, vbExclamation | vbOKOnly, HTMLHelp::MessageCaption, nullptr);
}

}  // namespace

bool HTMLHelp::CheckFile() {
    // Only the last three characters are compared, ignoring case, so "x.CHM" passes and so does
    // "xchm", which has no dot.
    if (CHMFile.right(3).compare(QLatin1String("chm"), Qt::CaseInsensitive) != 0) {
        ShowMessage(CHMFile + QStringLiteral(" is not a valid HTML Help file."));
        return false;
    }
    bool exists = false;
    // EnsureFileExists can rewrite CHMFile as an absolute path, and later displays then use that
    // path.
    EnsureFileExists(CHMFile, exists);
    return exists;
}

void HTMLHelp::Display(QWidget* callingForm, const QString& file, unsigned command) {
    if (HHShowOnTop && !callingForm) {
        ShowMessage(
            QStringLiteral("The HHDisplayContents method was called without a form being "
                           "specified, while HHShowOnTop was set to True."));
        return;
    }
    // A window type is appended after '>'; for example, "help.chm>main".
    const QString target = HHWindow.trimmed().isEmpty() ? file : file + QLatin1Char('>') + HHWindow;
    HHWndHandle = HtmlHelpA(HHShowOnTop ? callingForm : nullptr, target, command, 0);
}

void HTMLHelp::HHDisplayContents(QWidget* callingForm) {
    if (!CheckFile()) return;
    Display(callingForm, CHMFile, HH_DISPLAY_TOC);
}

void HTMLHelp::HHDisplayTopicURL(QWidget* callingForm) {
    if (!CheckFile()) return;
    QString topic = HHTopicURL.trimmed();
    // Example: the topic "a.htm#x" becomes "/a.htm#x" and the target "help.chm::/a.htm#x"; an
    // empty topic shows the file itself.
    if (!topic.isEmpty() && !topic.startsWith(QLatin1Char('/'))) topic.prepend(QLatin1Char('/'));
    Display(callingForm, topic.isEmpty() ? CHMFile : CHMFile + QStringLiteral("::") + topic,
            HH_DISPLAY_TOPIC);
}

void HTMLHelp::HHClose() {
    HtmlHelpA(nullptr, QString(), HH_CLOSE_ALL, 0);
}

void HTMLHelp::EnsureFileExists(QString& path, bool& exists) {
    exists = true;
    // Only a path without any forward slash is resolved against the current folder; a path written
    // with backslashes only is treated the same way.
    if (!path.contains(QLatin1Char('/'))) path = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        ShowMessage(QStringLiteral("The file ") + path + QStringLiteral(" does not exist.") +
                    QChar(10) +
                    QStringLiteral("Please make sure the correct path and file name have been "
                                   "specified."));
        exists = false;
    }
}
