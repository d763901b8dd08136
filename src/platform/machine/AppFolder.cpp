/*
 * Finds the data folder: an environment override first, then share/veltrane above the executable's
 * folder if that exists, otherwise the executable's folder itself.
 */
#include "platform/machine/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without an application object, the executable's folder comes from the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
}

}  // namespace

QString ApplicationFolder() {
    const QString overridden = qEnvironmentVariable("VELTRANE_APP_DIR");
    if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
    const QString exe = executableFolder();
    const QString installed = QDir::cleanPath(exe + QStringLiteral("/../share/veltrane"));
    if (QFileInfo(installed).isDir()) return installed;
    return exe;
}
