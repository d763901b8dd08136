#pragma once

#include <QString>

// The folder of the tool's data files (iespy.txt, .reg files, help, the clip, the default
// machine template): beside the binary in the build tree, share/veltrane once installed.
// VELTRANE_APP_DIR overrides it (tests use this).
QString ApplicationFolder();
