/*
 * Builds a throwaway Wine-style machine inside a QTemporaryDir that disappears with the object.
 * The constructor lays down both hives, system.ini and the C: drive link through the same helpers
 * tests use later, and every path resolves against that one folder. Failures stay silent: read
 * gives an empty array, and write leaves the file unwritten.
 */
#include "support/core/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempPrefix::TempPrefix(const QByteArray& systemBody, const QByteArray& userBody,
                       const QByteArray& systemIni) {
    write(QStringLiteral("system.reg"), systemHeader() + systemBody);
    write(QStringLiteral("user.reg"), userHeader() + userBody);
    write(QStringLiteral("drive_c/windows/system.ini"), systemIni);
    QDir(m_dir.path()).mkpath(QStringLiteral("dosdevices"));
    // The target is relative, so the link resolves inside this folder wherever the temporary
    // folder lies.
    QFile::link(QStringLiteral("../drive_c"), path(QStringLiteral("dosdevices/c:")));
}

QByteArray TempPrefix::systemHeader() {
    // Each "\\\\" in the literal lands in the file as two backslashes.
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";
}

QByteArray TempPrefix::userHeader() {
    return "WINE REGISTRY Version 2\n;; All keys relative to "
           "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n";
}

QByteArray TempPrefix::read(const QString& relative) const {
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void TempPrefix::write(const QString& relative, const QByteArray& content) const {
    const QString p = path(relative);
    // Parent folders are made first, so a test can write a deep path such as the one under drive_c
    // in one call.
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

void TempPrefix::link(const QString& relative, const QString& target) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).path());
    // QFile::link does not replace an existing entry, so whatever sits at the path is removed
    // first.
    QFile::remove(p);
    QFile::link(target, p);
}
