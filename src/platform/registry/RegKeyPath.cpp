/*
 * Turns a key name as users write it into a hive and a path below that hive, and back again.
 * parse() splits the text at its first backslash, matches the root against kRoots and puts the
 * alias's base path in front of the rest. It then turns down keys that are too deep or whose names
 * Wine cannot keep. text() and child() build names from a key that is already parsed.
 * HKEY_CLASSES_ROOT keys are stored under HKEY_LOCAL_MACHINE, so text() gives them back in that
 * form.
 */
#include "platform/registry/RegKeyPath.h"

#include "platform/registry/WineHive.h"
#include "platform/text/TextExcerpt.h"

#include <QStringList>

namespace {

// One spelling of a root: the hive it lives in, and the path below that hive's root that it stands
// for.
struct RootAlias {
    const char* name;
    HiveId hive;
    const char* base;
};

// Searched in order, without regard to letter case. HKEY_CLASSES_ROOT and HKCR put
// Software\Classes in front of the rest of the path.
constexpr RootAlias kRoots[] = {
    {"HKEY_LOCAL_MACHINE", HiveId::LocalMachine, ""},
    {"HKLM", HiveId::LocalMachine, ""},
    {"HKEY_CURRENT_USER", HiveId::CurrentUser, ""},
    {"HKCU", HiveId::CurrentUser, ""},
    {"HKEY_CLASSES_ROOT", HiveId::LocalMachine, "Software\\Classes"},
    {"HKCR", HiveId::LocalMachine, "Software\\Classes"},
};

// Why Wine could not keep a key of this path (its names below the root), or an empty string.
QString unkeepableName(QStringView path) {
    if (path.isEmpty()) return {};
    for (const QStringView name : path.tokenize(QLatin1Char('\\'))) {
        if (name.size() > WineHive::kMaxKeyNameLength)
            return QStringLiteral("has a name of %1 characters, longer than the %2 Wine keeps")
                .arg(name.size())
                .arg(WineHive::kMaxKeyNameLength);
        // Windows programs name keys with strings that end at the first NUL: none could reach it.
        if (name.contains(QChar(0))) return QStringLiteral("has a name holding a NUL character");
        // Wine would make a key of that very name, where the file's author meant the key itself
        // or its parent.
        if (name == QLatin1String("..") || name == QLatin1String("."))
            return QStringLiteral("has a part \"%1\", which names no key").arg(name);
    }
    return {};
}

}  // namespace

std::optional<RegKeyPath> RegKeyPath::parse(const QString& text, QString* error) {
    const qsizetype slash = text.indexOf(QLatin1Char('\\'));
    const QStringView root = slash < 0 ? QStringView(text) : QStringView(text).first(slash);
    // rest is everything after the first backslash. Trailing backslashes are dropped, so
    // "HKLM\Software\" names the same key as "HKLM\Software".
    QStringView rest = slash < 0 ? QStringView() : QStringView(text).sliced(slash + 1);
    while (rest.endsWith(QLatin1Char('\\'))) rest.chop(1);
    // Two backslashes in a row would give a name of no characters.
    if (rest.contains(QLatin1String("\\\\"))) {
        if (error)
            *error = QStringLiteral("the key name \"%1\" has an empty part").arg(TextExcerpt(text));
        return std::nullopt;
    }
    for (const RootAlias& alias : kRoots) {
        if (root.compare(QLatin1String(alias.name), Qt::CaseInsensitive) != 0) continue;
        RegKeyPath key;
        key.hive = alias.hive;
        // isRoot follows what was written, not the path: "HKCR" alone is a root, though its path
        // is Software\Classes.
        key.isRoot = rest.isEmpty();
        const QLatin1StringView base(alias.base);
        key.path.reserve(base.size() + 1 + rest.size());
        key.path += base;
        if (!base.isEmpty() && !rest.isEmpty()) key.path += QLatin1Char('\\');
        key.path += rest;
        // n backslashes make n+1 levels, so this fails once the levels pass
        // WineHive::kMaxKeyDepth. The base counts too: for "HKCR\A\B", the path
        // Software\Classes\A\B is 4 levels deep.
        if (!key.path.isEmpty() && key.path.count(QLatin1Char('\\')) >= WineHive::kMaxKeyDepth) {
            if (error)
                *error = QStringLiteral(
                             "the key \"%1\" is more than %2 levels deep, deeper than Windows "
                             "allows")
                             .arg(TextExcerpt(text))
                             .arg(WineHive::kMaxKeyDepth);
            return std::nullopt;
        }
        // Only the names the user wrote are checked; the base comes from kRoots.
        const QString problem = unkeepableName(rest);
        if (!problem.isEmpty()) {
            // NUL characters are shown as \0, so the message stays readable text.
            if (error)
                *error =
                    QStringLiteral("the key \"%1\" %2")
                        .arg(TextExcerpt(QString(text).replace(QChar(0), QLatin1String("\\0"))),
                             problem);
            return std::nullopt;
        }
        return key;
    }
    if (error)
        *error = QStringLiteral(
                     "the root key \"%1\" is not supported (use HKEY_LOCAL_MACHINE, "
                     "HKEY_CURRENT_USER or HKEY_CLASSES_ROOT)")
                     .arg(TextExcerpt(root));
    return std::nullopt;
}

QString RegKeyPath::text() const {
    // An HKCR key comes back as HKEY_LOCAL_MACHINE\Software\Classes\..., not in the form it was
    // parsed from.
    return path.isEmpty() ? RootName(hive) : RootName(hive) + QLatin1Char('\\') + path;
}

RegKeyPath RegKeyPath::child(const QString& name) const {
    RegKeyPath key = *this;
    // The name is appended as given, with none of the checks parse() makes.
    key.path = path.isEmpty() ? name : path + QLatin1Char('\\') + name;
    return key;
}

QString RootName(HiveId hive) {
    // Any hive other than LocalMachine is named HKEY_CURRENT_USER.
    return hive == HiveId::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                        : QStringLiteral("HKEY_CURRENT_USER");
}
