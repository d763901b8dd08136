// The disk cleaner's window against its engine alone, on a machine whose drive C: is TREE: each
// run times the engine (search and files taken as DOS paths) and then the panel, from the click
// on "Begin Search" to the final counters, in this process on the offscreen platform. Prints
// the mean of each and their ratio.
//
//   guisearchbench TREE [RUNS]
#include "maintenance/DiskCleaner.h"
#include "maintenance/DiskCleanerPanel.h"
#include "stores/Machine.h"
#include "ui/CheckBoxList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// Milliseconds of one search by the engine alone, and the number of files it found.
double EngineRun(const Prefix& prefix, qint64* found) {
    DiskCleaner cleaner(prefix);
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    cleaner.BeginSearch(QStringLiteral("c:\\"), true, [&] {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    *found = cleaner.TakeFound().size();
    return clock.nsecsElapsed() / 1e6;
}

double PanelRun(DiskCleanerPanel& panel, qint64* found) {
    QEventLoop loop;
    QObject::connect(&panel, &DiskCleanerPanel::searchFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    panel.Command22->click();
    loop.exec();
    *found = panel.ListView2->Count();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: guisearchbench TREE [RUNS]\n");
        return 2;
    }
    const QString tree = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir machineDir;
    Write(machineDir.filePath(QStringLiteral("system.reg")),
          "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n");
    Write(machineDir.filePath(QStringLiteral("user.reg")),
          "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
          "\n\n#arch=win32\n");
    QDir(machineDir.path()).mkpath(QStringLiteral("dosdevices"));
    QFile::link(tree, machineDir.filePath(QStringLiteral("dosdevices/c:")));
    Machine machine(machineDir.path(), QCoreApplication::applicationDirPath());

    DiskCleanerPanel panel(machine.ctx);
    panel.LoadContents();
    panel.resize(545, 428);
    panel.show();

    qint64 engineFound = 0;
    qint64 panelFound = 0;
    EngineRun(machine.prefix, &engineFound);  // warm-up of both
    PanelRun(panel, &panelFound);
    double engine = 0;
    double window = 0;
    for (int i = 0; i < runs; ++i) {
        engine += EngineRun(machine.prefix, &engineFound);
        window += PanelRun(panel, &panelFound);
    }
    engine /= runs;
    window /= runs;
    if (engineFound != panelFound) {
        std::fprintf(stderr, "guisearchbench: the engine found %lld files, the panel %lld\n",
                     static_cast<long long>(engineFound), static_cast<long long>(panelFound));
        return 1;
    }
    std::printf("%.1f %.1f %.2f %lld %s\n", engine, window, window / engine,
                static_cast<long long>(panelFound), qPrintable(panel.Text4->text()));
    return 0;
}
