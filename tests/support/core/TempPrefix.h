#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A tiny Windows machine for one test: system.reg and user.reg (with the given body after the
// Wine header), drive_c/windows/system.ini, and dosdevices/c: -> ../drive_c.
class TempPrefix {
public:
    explicit TempPrefix(const QByteArray& systemBody = {}, const QByteArray& userBody = {},
                        const QByteArray& systemIni = {});

    QString dir() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QByteArray read(const QString& relative) const;
    void write(const QString& relative, const QByteArray& content) const;
    // A symbolic link at relative (folders made as needed), e.g. link("dosdevices/z:", "/").
    void link(const QString& relative, const QString& target) const;

    static QByteArray systemHeader();
    static QByteArray userHeader();

private:
    QTemporaryDir m_dir;
};
