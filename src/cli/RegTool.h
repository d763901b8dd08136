/*
 * Declares RegTool, which runs a single veltrane-reg command and returns one of the three Exit
 * codes. run is its only public entry, and each verb has a private handler that receives the
 * located HiveFiles and the parsed key. The two streams are held as references, so they must
 * outlive the tool.
 */
#pragma once

#include "cli/RegCommand.h"

#include <QTextStream>

class HiveFiles;
struct RegKeyPath;

// Runs one veltrane-reg command on a machine. Exit codes: 0 done, 1 failed, 2 bad syntax.
class RegTool {
public:
    enum Exit { Done = 0, Failed = 1, BadSyntax = 2 };

    RegTool(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}

    int run(const QStringList& arguments);

private:
    int execute(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key);
    int query(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key);
    int add(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key);
    int remove(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key);
    int exportKey(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key);

    int succeeded();
    int failed(const QString& message);
    int badSyntax(const QString& message);

    QTextStream& m_out;
    QTextStream& m_err;
};
