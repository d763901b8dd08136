#pragma once

#include <QByteArray>
#include <QString>

// What a help file's "/#SYSTEM" file says about it: the names of its contents and index files,
// the page it opens at and its title. Empty where the file does not say.
struct ChmSystem {
    QString contentsFile;
    QString indexFile;
    QString defaultTopic;
    QString title;
};

// Reads "/#SYSTEM": a 32-bit version, then records of a 16-bit code, a 16-bit length and that
// many bytes (codes 0 contents file, 1 index file, 2 default topic, 3 title; text in
// Windows-1252, ended by a zero byte). A record that runs past the end ends the reading.
ChmSystem ParseChmSystem(const QByteArray& data);
