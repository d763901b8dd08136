/*
 * Runs veltrane-clean on the arguments after the program name and exits with CleanTool's status.
 */
#include "clean/CleanTool.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CleanTool tool(out, err);
    return tool.run(app.arguments().mid(1));
}
