#pragma once

#include <QString>

// The tool's identity: its title and version, written as major, a point and minor.
namespace AppInfo {

inline const QString Title = QStringLiteral("Veltrane");
constexpr int VersionMajor = 1;
constexpr int VersionMinor = 2;

inline QString Version() {
    return QString::number(VersionMajor) + QLatin1Char('.') + QString::number(VersionMinor);
}
// "Veltrane 1.2": the main window's caption and the banner text.
inline QString TitleAndVersion() {
    return Title + QLatin1Char(' ') + Version();
}

}  // namespace AppInfo
