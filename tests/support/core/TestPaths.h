#pragma once

#include <QString>

// Where tests find committed fixtures, the built data files and the two binaries.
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
inline QString veltraneBinary() {
    return QStringLiteral(VELTRANE_BINARY);
}
