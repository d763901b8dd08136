#pragma once

#include <QString>

class RegistryStore;

// The host the optimizer's echo requests go to: REG_SZ "EchoTargetHost" under HKEY_CURRENT_USER
// "Software\Harnbeck Software\Veltrane", DefaultEchoTargetHost when the value is absent or empty.
inline const QString DefaultEchoTargetHost = QStringLiteral("one.one.one.one");

QString EchoTargetHost(RegistryStore& registry);
