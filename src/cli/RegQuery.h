#pragma once

#include "platform/registry/RegKeyPath.h"

#include <QString>
#include <QTextStream>

#include <optional>

class WineHive;

// Prints keys and values as Windows' reg tool does: a blank line, the key, its values indented
// ("    NAME    TYPE    DATA"), a blank line.
class RegQuery {
public:
    RegQuery(const WineHive& hive, QTextStream& out) : m_hive(hive), m_out(out) {}

    // The key's values, then its subkeys as full key names; with recurse, a block per key of
    // the whole tree instead.
    void printKey(const RegKeyPath& key, bool recurse);
    // One value (empty name: the default value); with recurse, each key of the tree that holds
    // it. false when no key has it (nothing printed).
    bool printValue(const RegKeyPath& key, const QString& name, bool recurse);

private:
    void printTree(const RegKeyPath& key);
    int printMatches(const RegKeyPath& key, const QString& name);

    const WineHive& m_hive;
    QTextStream& m_out;
    int m_matches = 0;
};
