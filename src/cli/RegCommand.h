#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One command line of veltrane-reg, in the forms of Windows' reg tool. Switches take '/' or '-'
// and any letter case.
struct RegCommand {
    enum Verb { Help, Version, Query, Add, Delete, Import, Export };
    Verb verb = Help;
    QString prefixDir;  // --prefix; empty: find the machine as the GUI does
    QString key;
    QString file;
    std::optional<QString> valueName;  // /v NAME, or empty for /ve
    bool allValues = false;            // /va
    bool recurse = false;              // /s
    QString type;                      // /t, upper case; empty: REG_SZ
    std::optional<QString> data;       // /d
    bool force = false;                // /f
    bool overwrite = false;            // /y
    bool regedit4 = false;             // /a: export as REGEDIT4, as regedit's /a does

    // nullopt with *error describing the mistake.
    static std::optional<RegCommand> parse(const QStringList& arguments, QString* error);
};

// The usage text shown for --help.
QString RegUsage();
