#pragma once

#include <QString>

// Where tests find committed fixtures and the built data files.
inline QString testDataDir() { return QStringLiteral(VELTRANE_TEST_DATA_DIR); }
inline QString sourceDir() { return QStringLiteral(VELTRANE_SOURCE_DIR); }
inline QString buildAppDir() { return QStringLiteral(VELTRANE_BUILD_APP_DIR); }
