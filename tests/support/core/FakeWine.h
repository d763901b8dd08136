#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for wine on PATH that writes WINEPREFIX, its working folder and its arguments,
// one a line, to "ran" beside itself.
class FakeWine {
public:
    explicit FakeWine(const QByteArray& interpreter = "/bin/sh") : m_oldPath(qgetenv("PATH")) {
        QFile script(m_bin.filePath(QStringLiteral("wine")));
        if (script.open(QIODevice::WriteOnly))
            script.write("#!" + interpreter +
                         "\nout=\"$(dirname \"$0\")/ran\"\n"
                         "{ printf '%s\\n' \"$WINEPREFIX\" \"$PWD\"; for a in \"$@\"; do "
                         "printf '%s\\n' \"$a\"; done; } > \"$out.tmp\" && mv \"$out.tmp\" "
                         "\"$out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_oldPath);
    }
    ~FakeWine() { qputenv("PATH", m_oldPath); }

    // The lines the stand-in wrote, once it has run.
    QStringList Ran() const {
        QFile file(m_bin.filePath(QStringLiteral("ran")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    bool HasRun() const { return QFile::exists(m_bin.filePath(QStringLiteral("ran"))); }

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

// PATH without any wine for as long as it lives.
class NoWine {
public:
    NoWine() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(m_empty.path())); }
    ~NoWine() { qputenv("PATH", m_oldPath); }

private:
    QTemporaryDir m_empty;
    QByteArray m_oldPath;
};
