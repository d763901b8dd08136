#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// An INI file held line by line, so that saving it gives back every byte that was not changed:
// comments, blank lines, odd lines, the order and each line's own CR LF or LF ending. Section and
// key names match without regard to letter case. Text is Windows-1252.
class IniFile {
public:
    static IniFile parse(const QByteArray& bytes);
    QByteArray serialize() const;

    // The text after the first '=' of the key's first line in the first section of that name,
    // blanks around it removed; std::nullopt when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    // Replaces the key's first line, else adds the key at the end of the section (before its
    // trailing blank lines), else adds the section at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& text);

    // A missing file reads as an empty one; false with *error for any other failure.
    static bool load(const QString& path, IniFile* file, QString* error);
    // Replaces the file in one step (WriteFileAtomically): it keeps its owner and permissions,
    // and a linked file is written where it lives when that is inside the folder `within`.
    bool save(const QString& path, const QString& within, QString* error) const;

private:
    struct Line {
        QByteArray text;  // without its line end
        QByteArray end;   // "\r\n", "\n" or empty for a last line without one
    };

    QByteArray newLineEnd() const;
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString& key) const;

    QList<Line> m_lines;
};
