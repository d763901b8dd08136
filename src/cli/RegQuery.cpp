/*
 * Formats registry queries the way Windows' reg tool does, writing to the shared text stream with
 * columns indented by four spaces. printKey prints one key's values and the full names of its
 * direct subkeys, or, with recurse, hands off to printTree, which prints a block for every key in
 * the tree. printValue looks up one value, or, with recurse, walks the tree through printMatches.
 * printMatches counts the hits and uses m_matches so that only the first match in the life of a
 * RegQuery object is preceded by a blank line.
 */
#include "cli/RegQuery.h"

#include "cli/RegValueText.h"
#include "platform/registry/RegData.h"
#include "platform/registry/WineHive.h"

namespace {

const QString kIndent = QStringLiteral("    ");

QString valueLine(const HiveValue& value) {
    // Example: a REG_SZ value "Path" holding C:\x becomes "    Path    REG_SZ    C:\x" followed by
    // a newline.
    return kIndent + RegValueText::name(value) + kIndent + RegValueText::typeName(value.type) +
           kIndent + RegValueText::data(value) + QLatin1Char('\n');
}

}  // namespace

void RegQuery::printKey(const RegKeyPath& key, bool recurse) {
    m_out << '\n';
    if (recurse) {
        printTree(key);
        return;
    }
    m_out << key.text() << '\n';
    for (const HiveValue& value : m_hive.values(key.path)) m_out << valueLine(value);
    m_out << '\n';
    const QStringList subkeys = m_hive.subkeys(key.path);
    for (const QString& sub : subkeys) m_out << key.child(sub).text() << '\n';
    // The blank line after the subkey list is written only when there are subkeys, so a key
    // without subkeys ends with the single blank line after its values.
    if (!subkeys.isEmpty()) m_out << '\n';
}

void RegQuery::printTree(const RegKeyPath& key) {
    m_out << key.text() << '\n';
    for (const HiveValue& value : m_hive.values(key.path)) m_out << valueLine(value);
    m_out << '\n';
    // The walk is depth-first: each subkey's whole subtree is printed before its next sibling.
    for (const QString& sub : m_hive.subkeys(key.path)) printTree(key.child(sub));
}

bool RegQuery::printValue(const RegKeyPath& key, const QString& name, bool recurse) {
    // Only the count matters here: zero means nothing was printed, and the caller reports that as
    // not found.
    if (recurse) return printMatches(key, name) > 0;
    std::optional<HiveValue> value = m_hive.value(key.path, name);
    if (!value) {
        // As reg shows a key's unset default value.
        if (!name.isEmpty()) return false;
        // When the empty name has no stored value, a "(value not set)" block is still printed, so
        // /ve on an existing key always succeeds.
        m_out << '\n'
              << key.text() << '\n'
              << kIndent << RegValueText::name({}) << kIndent << RegValueText::typeName(RegType::Sz)
              << kIndent << "(value not set)\n\n";
        return true;
    }
    m_out << '\n' << key.text() << '\n' << valueLine(*value) << '\n';
    return true;
}

int RegQuery::printMatches(const RegKeyPath& key, const QString& name) {
    int found = 0;
    if (std::optional<HiveValue> value = m_hive.value(key.path, name)) {
        // m_matches is never reset, so a later printValue call on the same object adds no leading
        // blank line.
        if (m_matches++ == 0) m_out << '\n';
        m_out << key.text() << '\n' << valueLine(*value) << '\n';
        ++found;
    }
    for (const QString& sub : m_hive.subkeys(key.path)) found += printMatches(key.child(sub), name);
    return found;
}
