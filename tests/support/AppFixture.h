#pragma once

#include "stores/Machine.h"
#include "support/core/TempPrefix.h"

#include <QByteArray>
#include <QTemporaryDir>

// A small machine for the application frame's tests, with an empty application folder of its
// own (tests put iespy.txt there when they need it).
class AppFixture {
public:
    explicit AppFixture(const QByteArray& systemBody = {}, const QByteArray& userBody = {})
        : temp(systemBody, userBody), machine(temp.dir(), appDir.path()) {}

    // A key line in Wine's hive format followed by its value lines.
    static QByteArray Key(const QByteArray& path, const QByteArray& values = {}) {
        QByteArray escaped = path;
        escaped.replace("\\", "\\\\");
        return "\n[" + escaped + "] 1700000000\n" + values;
    }
    static QByteArray ToolKey(const QByteArray& values = {}) {
        return Key("Software\\Harnbeck Software\\Veltrane", values);
    }
    // The user hive's Windows version as Wine keeps it ("win98", "winme", "winxp", ...).
    static QByteArray WineVersion(const QByteArray& version) {
        return Key("Software\\Wine", "\"Version\"=\"" + version + "\"\n");
    }
    static QByteArray PasswordFlag() { return ToolKey("\"Password Set\"=dword:00000001\n"); }

    QByteArray systemHive() const { return temp.read(QStringLiteral("system.reg")); }
    QByteArray userHive() const { return temp.read(QStringLiteral("user.reg")); }

    TempPrefix temp;
    QTemporaryDir appDir;
    Machine machine;
};
