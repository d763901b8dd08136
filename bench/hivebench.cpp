// Driver for bench/hive.sh: loads and saves a hive file, or writes a large one to load.

#include "platform/WineHive.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

bool readFile(const QString& path, QByteArray* out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *out = f.readAll();
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Parses in and writes it, unchanged, to out: the work of loading and saving a hive.
int loadSave(const QString& in, const QString& out) {
    QByteArray text;
    if (!readFile(in, &text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(in));
        return 1;
    }
    QString error;
    const std::optional<WineHive> hive = WineHive::parse(text, in, &error);
    if (!hive) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray saved = hive->serialize();
    if (saved != text) std::fprintf(stderr, "warning: %s did not round-trip\n", qPrintable(in));
    return writeFile(out, saved) ? 0 : 1;
}

// A hive of about megabytes MB in Wine's format, shaped like a big system.reg: nested keys with
// text, number, expandable, list and long binary values.
int generate(const QString& out, int megabytes) {
    QByteArray text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win32\n";
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    for (int k = 0; text.size() < target; ++k) {
        text += "\n[Software\\\\Vendor" + QByteArray::number(k / 1000) + "\\\\Product" +
                QByteArray::number(k % 1000) + "\\\\Settings] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        text += "@=\"Product " + QByteArray::number(k) + "\"\n";
        text += "\"InstallDir\"=\"C:\\\\Program Files\\\\Vendor\\\\Product" +
                QByteArray::number(k) + "\"\n";
        text += "\"Count\"=dword:" + QByteArray::number(k, 16).rightJustified(8, '0') + "\n";
        text += "\"Path\"=str(2):\"%SystemRoot%\\\\system32;%ProgramFiles%\\\\Vendor\"\n";
        text += "\"Files\"=str(7):\"one.dll\\0two.dll\\0three.dll\\0\"\n";
        QByteArray hex = "\"Blob\"=hex:";
        int column = hex.size();
        for (int b = 0; b < 64; ++b) {
            hex += QByteArray::number((k + b) % 256, 16).rightJustified(2, '0');
            column += 2;
            if (b == 63) break;
            hex += ',';
            if (++column > 76) {
                hex += "\\\n  ";
                column = 2;
            }
        }
        text += hex + "\n";
    }
    return writeFile(out, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("load-save") && argc == 4)
        return loadSave(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (mode == QLatin1String("generate") && argc == 4)
        return generate(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    std::fprintf(stderr,
                 "usage: hivebench load-save IN OUT\n"
                 "       hivebench generate OUT MEGABYTES\n");
    return 2;
}
