#include "help/HtmlHelpA.h"

#include "help/HelpViewer.h"
#include "ui/modDialogs.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

#include <memory>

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

// HH_CLOSE_ALL calls so far: a file still opening when they close every window is not shown.
int g_closings = 0;

// The files being opened now; a second request for one of them is left to the first.
QStringList& Opening() {
    static QStringList opening;
    return opening;
}

// Opens the help file on a thread of its own while this thread goes on handling events, so that
// the windows keep painting and answering however long the file takes; the hourglass shows
// meanwhile.
std::optional<HelpBook> OpenAside(const QString& path, QString* error) {
    std::optional<HelpBook> book;
    QString problem;
    QEventLoop wait;
    std::unique_ptr<QThread> worker(
        QThread::create([&book, &problem, &path] { book = HelpBook::Open(path, &problem); }));
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    wait.exec();
    // The loop also ends when the application quits; the reading is bounded and is let finish.
    worker->wait();
    QGuiApplication::restoreOverrideCursor();
    *error = problem;
    return book;
}

}  // namespace

QWidget* HtmlHelpA(QWidget* caller, const QString& file, unsigned command, quintptr /*data*/) {
    if (command == HH_CLOSE_ALL) {
        ++g_closings;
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
        if (Opening().contains(canonical)) return nullptr;
        const QPointer<QWidget> owner = caller;
        const int closings = g_closings;
        Opening().append(canonical);
        QString error;
        std::optional<HelpBook> book = OpenAside(spec.path, &error);
        Opening().removeOne(canonical);
        // The caller may have gone while the file opened.
        if (g_closings != closings || (caller && !owner)) return nullptr;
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
