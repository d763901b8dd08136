#pragma once

#include <QString>
#include <QtGlobal>

// Where tests find committed fixtures, the built data files and the binaries.
inline QString testDataDir() {
    return QStringLiteral(VELTRANE_TEST_DATA_DIR);
}
inline QString sourceDir() {
    return QStringLiteral(VELTRANE_SOURCE_DIR);
}
inline QString buildAppDir() {
    return QStringLiteral(VELTRANE_BUILD_APP_DIR);
}
inline QString veltraneRegBinary() {
    return QStringLiteral(VELTRANE_REG_BINARY);
}
inline QString veltraneCleanBinary() {
    return QStringLiteral(VELTRANE_CLEAN_BINARY);
}
inline QString veltraneBinary() {
    return QStringLiteral(VELTRANE_BINARY);
}

// Where a test saves a picture it renders: VELTRANE_SCREENSHOT_DIR/<name> when that names a
// folder (for the pictures in docs/), else <name> in the test's own temporary folder, so that
// runs by different users never share a file.
inline QString picturePath(const QString& ownFolder, const QString& name) {
    const QString shots = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    return (shots.isEmpty() ? ownFolder : shots) + QLatin1Char('/') + name;
}
