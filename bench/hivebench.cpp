// Driver for bench/hive.sh and bench/crash.sh: loads and saves a hive file, changes one value of
// a machine's hive as the tool does, or writes a large hive to load or a large .reg file to
// import.

#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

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

// A key in the middle of the hive: the middle subkey at each level, down to a key without any.
QString middleKey(const WineHive& hive) {
    QString path;
    for (QStringList children = hive.subkeys(path); !children.isEmpty();
         children = hive.subkeys(path)) {
        const QString& child = children[children.size() / 2];
        path = path.isEmpty() ? child : path + QLatin1Char('\\') + child;
    }
    return path;
}

// Loads the machine's system.reg, changes one value in the middle of it and saves it, as the
// tool saves a change. With expected, the text to be saved is first written there (whole, by a
// rename), so that a run killed at any moment can be judged.
int changeOne(const QString& prefix, const QString& expected) {
    HiveFiles files(prefix);
    QString error;
    WineHive* hive = files.hive(HiveId::LocalMachine, &error);
    if (!hive) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString key = middleKey(*hive);
    const QString name = QStringLiteral("Veltrane Bench");
    const std::optional<HiveValue> old = hive->value(key, name);
    const quint32 count = old && old->data.size() == 4 ? qFromLittleEndian<quint32>(old->data) : 0;
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(count + 1, data.data());
    hive->setValue(key, {name, 4, data});
    if (!expected.isEmpty()) {
        const QString part = expected + QStringLiteral(".part");
        if (!writeFile(part, hive->serialize()) || !QFile::rename(part, expected)) {
            QFile::remove(expected);
            if (!QFile::rename(part, expected)) return 1;
        }
    }
    if (!files.save(HiveId::LocalMachine, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// A hive of about megabytes MB in Wine's format, shaped like a big system.reg: nested keys in
// Wine's order with text, number, expandable, list and long binary values.
int generate(const QString& out, int megabytes) {
    QByteArray text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win32\n";
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    for (int k = 0; text.size() < target; ++k) {
        // Keys in Wine's order: siblings sorted by name.
        text += "\n[Software\\\\Vendor" + QByteArray::number(k / 1000).rightJustified(3, '0') +
                "\\\\Product" + QByteArray::number(k % 1000).rightJustified(3, '0') +
                "\\\\Settings] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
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

// A hive of count keys, each with one value, three levels below a common parent: the shape of
// a machine whose classes or site lists grew very large.
int generateKeys(const QString& out, int count) {
    QByteArray text =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
        "#arch=win32\n";
    text.reserve(qsizetype(count) * 110);
    const auto number = [](int n) { return QByteArray::number(n).rightJustified(3, '0'); };
    for (int k = 0; k < count; ++k) {
        text += "\n[Software\\\\Classes\\\\Group" + number(k / 10000) + "\\\\Item" +
                number(k / 100 % 100) + "\\\\Entry" + number(k % 100) +
                "] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"V\"=dword:" +
                QByteArray::number(k, 16).rightJustified(8, '0') + "\n";
    }
    return writeFile(out, text) ? 0 : 1;
}

// A REGEDIT4 file of about megabytes MB for the current user: keys in groups of a thousand,
// each with a text, a number and a binary value.
int generateReg(const QString& out, int megabytes) {
    QByteArray text = "REGEDIT4\r\n\r\n";
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    text.reserve(target + 4096);
    for (int k = 0; text.size() < target; ++k) {
        const QByteArray group = QByteArray::number(k / 1000).rightJustified(4, '0');
        text += "[HKEY_CURRENT_USER\\Software\\Bench\\Group" + group + "\\Key" +
                QByteArray::number(k).rightJustified(7, '0') + "]\r\n";
        text += "\"Name\"=\"Product " + QByteArray::number(k) + " by Vendor " + group + "\"\r\n";
        text += "\"Count\"=dword:" + QByteArray::number(k, 16).rightJustified(8, '0') + "\r\n";
        text += "\"Data\"=hex:";
        for (int b = 0; b < 24; ++b) {
            if (b) text += ',';
            text += QByteArray::number((k + b) % 256, 16).rightJustified(2, '0');
        }
        text += "\r\n\r\n";
    }
    return writeFile(out, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (mode == QLatin1String("load-save") && argc == 4) return loadSave(arg(2), arg(3));
    if (mode == QLatin1String("change-one") && (argc == 3 || argc == 4))
        return changeOne(arg(2), argc == 4 ? arg(3) : QString());
    if (mode == QLatin1String("generate") && argc == 4)
        return generate(arg(2), QByteArray(argv[3]).toInt());
    if (mode == QLatin1String("generate-keys") && argc == 4)
        return generateKeys(arg(2), QByteArray(argv[3]).toInt());
    if (mode == QLatin1String("generate-reg") && argc == 4)
        return generateReg(arg(2), QByteArray(argv[3]).toInt());
    std::fprintf(stderr,
                 "usage: hivebench load-save IN OUT\n"
                 "       hivebench change-one PREFIX [EXPECTED]\n"
                 "       hivebench generate OUT MEGABYTES\n"
                 "       hivebench generate-keys OUT COUNT\n"
                 "       hivebench generate-reg OUT MEGABYTES\n");
    return 2;
}
