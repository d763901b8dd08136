#include "app/CommandLine.h"
#include "app/StartApplication.h"
#include "platform/machine/AppFolder.h"
#include "platform/machine/AppInfo.h"
#include "stores/Machine.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandLine options;
    if (const std::optional<int> status = ParseCommandLine(arguments, &options, out, err))
        return *status;

    // A check shows no window, so it needs no display: it must also run on a server or in a
    // script where none is, whatever platform the environment names.
    if (options.check) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::Title);
    QApplication::setApplicationVersion(AppInfo::Version());

    QString error;
    const QString dir = Prefix::locate(options.prefixDir, &error);
    if (dir.isEmpty()) {
        if (options.check) {
            err << "veltrane: " << error << '\n';
        } else {
            modDialogs::MsgBox(error, modDialogs::vbCritical);
        }
        return 2;
    }
    Machine machine(dir, ApplicationFolder());
    Application tool(machine.ctx);
    if (options.check) return tool.CheckMachine();
    QObject::connect(&tool, &Application::ended, &app, &QCoreApplication::exit);
    const int status = tool.StartApplication();
    return status >= 0 ? status : app.exec();
}
