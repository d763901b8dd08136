#include "app/StartApplication.h"
#include "platform/AppFolder.h"
#include "platform/AppInfo.h"
#include "stores/Machine.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::Title);
    QApplication::setApplicationVersion(AppInfo::Version());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tweaks and maintains a Windows 98, 98 SE or ME machine (a Wine prefix).\n\n"
        "The machine is the prefix DIR given with --prefix, else the one named by WINEPREFIX,\n"
        "else the tool's own Windows 98 SE machine in ~/.local/share/veltrane/machine\n"
        "(under $XDG_DATA_HOME when set), made on first start. A Wine prefix such as\n"
        "~/.wine is used only when named."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption prefixOption(
        QStringLiteral("prefix"),
        QStringLiteral("The Wine prefix of the machine; it wins over WINEPREFIX."),
        QStringLiteral("DIR"));
    parser.addOption(prefixOption);
    parser.process(app);

    QString error;
    const QString dir = Prefix::locate(parser.value(prefixOption), &error);
    if (dir.isEmpty()) {
        modDialogs::MsgBox(error, modDialogs::vbCritical);
        return 2;
    }
    Machine machine(dir, ApplicationFolder());
    Application tool(machine.ctx);
    QObject::connect(&tool, &Application::ended, &app, &QCoreApplication::exit);
    const int status = tool.StartApplication();
    return status >= 0 ? status : app.exec();
}
