#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A help project made by a test: its files are written into a folder of their own and compiled
// with chmcmd into a .chm there.
class ChmProject {
public:
    // The smallest project the tests need: two pages, a picture, a contents file with the second
    // page nested under the first, and an index with one keyword for each page.
    static QMap<QString, QByteArray> TwoPages();

    // Writes files (names relative to the project folder) and compiles "project.hhp", which must
    // be among them, into "<Compiled file>". An empty result means chmcmd failed; *log has its
    // output.
    QString Build(const QMap<QString, QByteArray>& files, QString* log = nullptr);

    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
