#include "help/HtmlHelpA.h"

#include "help/HelpViewer.h"
#include "ui/modDialogs.h"

#include <QFileInfo>
#include <QPointer>

using namespace modDialogs;

namespace {

struct OpenWindow {
    QString file;  // canonical path
    QString name;  // window type, lower case
    QPointer<HelpViewer> viewer;
};

QList<OpenWindow>& Windows() {
    static QList<OpenWindow> windows;
    windows.removeIf([](const OpenWindow& w) { return w.viewer.isNull(); });
    return windows;
}

struct FileSpec {
    QString path;
    QString page;
    QString window;
};

// "path[::/page][>window]"
FileSpec Split(const QString& file) {
    FileSpec spec;
    QString rest = file;
    const qsizetype sep = rest.indexOf(QLatin1String("::"));
    if (sep >= 0) {
        spec.path = rest.left(sep);
        rest = rest.mid(sep + 2);
        const qsizetype gt = rest.lastIndexOf(QLatin1Char('>'));
        if (gt >= 0) {
            spec.window = rest.mid(gt + 1);
            rest.truncate(gt);
        }
        spec.page = rest;
    } else {
        const qsizetype gt = rest.lastIndexOf(QLatin1Char('>'));
        if (gt >= 0 && rest.indexOf(QLatin1Char('/'), gt) < 0) {
            spec.window = rest.mid(gt + 1);
            rest.truncate(gt);
        }
        spec.path = rest;
    }
    spec.path = spec.path.trimmed();
    spec.window = spec.window.trimmed().toLower();
    return spec;
}

}  // namespace

QWidget* HtmlHelpA(QWidget* caller, const QString& file, unsigned command, quintptr /*data*/) {
    if (command == HH_CLOSE_ALL) {
        for (const OpenWindow& w : Windows())
            if (w.viewer) w.viewer->close();
        return nullptr;
    }
    if (command != HH_DISPLAY_TOPIC && command != HH_DISPLAY_TOC) return nullptr;

    const FileSpec spec = Split(file);
    const QFileInfo info(spec.path);
    const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    HelpViewer* viewer = nullptr;
    for (const OpenWindow& w : Windows()) {
        if (w.file == canonical && w.name == spec.window) viewer = w.viewer;
    }
    const bool opened = !viewer;
    if (!viewer) {
        QString error;
        std::optional<HelpBook> book = HelpBook::Open(spec.path, &error);
        if (!book) {
            MsgBox(error, vbExclamation | vbOKOnly, QStringLiteral("HTML Help"), caller);
            return nullptr;
        }
        viewer = new HelpViewer(std::move(*book), caller ? caller->window() : nullptr);
        Windows().append({canonical, spec.window, viewer});
    }
    if (command == HH_DISPLAY_TOC) {
        if (opened || !spec.page.isEmpty()) viewer->ShowPage(spec.page);
        viewer->ShowContents();
    } else {
        viewer->ShowPage(spec.page);
        if (viewer->isMinimized())
            viewer->showNormal();
        else
            viewer->show();
        viewer->raise();
        viewer->activateWindow();
    }
    return viewer;
}

QList<HelpViewer*> HelpWindows() {
    QList<HelpViewer*> out;
    for (const OpenWindow& w : Windows())
        if (w.viewer) out.append(w.viewer);
    return out;
}
