/*
 * Runs one parsed command against the hive files of a located prefix and turns each outcome into
 * an exit code. run parses the arguments and answers help and version without touching any
 * machine. For every verb except import it also checks the key path, then locates the prefix and
 * passes a HiveFiles to execute, which dispatches by verb. Each verb handler loads the hive it
 * needs and checks existence and the /f or /y switches before changing anything; only then does it
 * save that hive. Every message goes through succeeded, failed or badSyntax, which write to out or
 * err and return Done, Failed or BadSyntax.
 */
#include "cli/RegTool.h"

#include "cli/RegQuery.h"
#include "cli/RegValueText.h"
#include "platform/machine/AppInfo.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegImport.h"
#include "platform/registry/RegKeyPath.h"
#include "platform/registry/WineHive.h"

#include <QFileInfo>

namespace {

const QString kSuccess = QStringLiteral("The operation completed successfully.");
const QString kNotFound =
    QStringLiteral("The system was unable to find the specified registry key or value.");

// The system's own text, then what was looked for: in a script's log the text alone does not
// say which of its commands failed.
QString notFound(const QString& what) {
    return kNotFound + QStringLiteral(" Not found: ") + what;
}

QString keyNotFound(const RegKeyPath& key) {
    return notFound(key.text());
}

QString valueNotFound(const RegKeyPath& key, const QString& name, bool recurse) {
    const QString where =
        recurse ? QStringLiteral("%1 or its subkeys").arg(key.text()) : key.text();
    // An empty name means the default value. Example: name "Foo", key K, not recursive gives "...
    // Not found: the value "Foo" of K"; an empty name with recurse gives "the default value of K
    // or its subkeys".
    return notFound(name.isEmpty() ? QStringLiteral("the default value of %1").arg(where)
                                   : QStringLiteral("the value \"%1\" of %2").arg(name, where));
}

}  // namespace

int RegTool::run(const QStringList& arguments) {
    QString error;
    const std::optional<RegCommand> cmd = RegCommand::parse(arguments, &error);
    // A syntax error returns 2 before any prefix is located or any hive is read.
    if (!cmd) return badSyntax(error);
    if (cmd->verb == RegCommand::Help) {
        m_out << RegUsage();
        return Done;
    }
    if (cmd->verb == RegCommand::Version) {
        m_out << QStringLiteral("veltrane-reg ") << AppInfo::Version() << '\n';
        return Done;
    }
    RegKeyPath key;
    // Import takes its keys from the .reg file, so no key argument is parsed and key stays
    // default-constructed.
    if (cmd->verb != RegCommand::Import) {
        const std::optional<RegKeyPath> parsed = RegKeyPath::parse(cmd->key, &error);
        if (!parsed) return badSyntax(error);
        key = *parsed;
        // Add, and Delete without /v, /ve or /va, change the key itself; /ve leaves valueName set
        // to empty text, so deleting a root key's values is still allowed.
        const bool changesKey =
            cmd->verb == RegCommand::Add ||
            (cmd->verb == RegCommand::Delete && !cmd->valueName && !cmd->allValues);
        if (key.isRoot && changesKey)
            return badSyntax(
                QStringLiteral("%1 is a root key: it cannot be added, deleted or given values")
                    .arg(cmd->key));
    }
    // The result is empty text when no prefix is found, and error then holds the message that gets
    // reported.
    const QString prefixDir = Prefix::locate(cmd->prefixDir, &error);
    if (prefixDir.isEmpty()) return failed(error);
    HiveFiles hives(prefixDir);
    return execute(*cmd, hives, key);
}

int RegTool::execute(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key) {
    switch (cmd.verb) {
        case RegCommand::Query:
            return query(cmd, hives, key);
        case RegCommand::Add:
            return add(cmd, hives, key);
        case RegCommand::Delete:
            return remove(cmd, hives, key);
        case RegCommand::Export:
            return exportKey(cmd, hives, key);
        // ImportRegFile does its own loading and saving through hives; here only its error or the
        // success line is printed.
        case RegCommand::Import: {
            QString error;
            if (!ImportRegFile(hives, cmd.file, &error)) return failed(error);
            return succeeded();
        }
        // Help and Version are answered in run and never reach this switch; these cases keep it
        // exhaustive.
        case RegCommand::Help:
        case RegCommand::Version:
            break;
    }
    return Done;
}

int RegTool::query(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key) {
    QString error;
    const WineHive* hive = hives.hive(key.hive, &error);
    if (!hive) return failed(error);
    // An empty path is the hive's root and is not checked; only deeper keys must exist.
    if (!key.path.isEmpty() && !hive->hasKey(key.path)) return failed(keyNotFound(key));
    RegQuery printer(*hive, m_out);
    // With neither /v nor /ve the whole key is printed; otherwise one value is printed, and an
    // empty name means the default value.
    if (!cmd.valueName) {
        printer.printKey(key, cmd.recurse);
        return Done;
    }
    return printer.printValue(key, *cmd.valueName, cmd.recurse)
               ? Done
               : failed(valueNotFound(key, *cmd.valueName, cmd.recurse));
}

int RegTool::add(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key) {
    QString error;
    std::optional<HiveValue> value;
    // The type and data are parsed before any hive is loaded, so bad /t or /d data exits with 2
    // and nothing is read or written. Without /v or /ve only the key is created.
    if (cmd.valueName) {
        value = RegValueText::fromCommandLine(*cmd.valueName, cmd.type, cmd.data, &error);
        if (!value) return badSyntax(error);
    }
    WineHive* hive = hives.hive(key.hive, &error);
    if (!hive) return failed(error);
    // An existing value needs /f to be replaced, because the tool never prompts; a key that
    // already exists is not an error.
    if (value && hive->value(key.path, value->name) && !cmd.force)
        return failed(QStringLiteral("The value \"%1\" already exists in %2; add /f to replace it "
                                     "(veltrane-reg does not prompt).")
                          .arg(RegValueText::name(*value), key.text()));
    // createKey runs first so that a value can be added under a key that did not exist yet.
    hive->createKey(key.path);
    if (value) hive->setValue(key.path, *value);
    // The change is written only by save; if the save fails, the command returns 1.
    if (!hives.save(key.hive, &error)) return failed(error);
    return succeeded();
}

int RegTool::remove(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key) {
    QString error;
    WineHive* hive = hives.hive(key.hive, &error);
    if (!hive) return failed(error);
    if (!key.path.isEmpty() && !hive->hasKey(key.path)) return failed(keyNotFound(key));
    // Existence is checked before /f, so a missing key or value is reported as not found even when
    // /f is absent.
    if (cmd.valueName && !hive->value(key.path, *cmd.valueName))
        return failed(valueNotFound(key, *cmd.valueName, false));
    if (!cmd.force)
        return failed(
            QStringLiteral("Deleting needs a confirmation, and veltrane-reg does not "
                           "prompt; add /f to delete."));
    // A named value (/v or /ve) is deleted first if given; otherwise /va clears every value;
    // otherwise the key itself is deleted.
    if (cmd.valueName) {
        hive->deleteValue(key.path, *cmd.valueName);
    } else if (cmd.allValues) {
        const QList<HiveValue> values = hive->values(key.path);
        // A key with no values succeeds at once, without saving the hive.
        if (values.isEmpty()) return succeeded();
        // The loop walks a copied list, so deleting values from the hive does not disturb it.
        for (const HiveValue& value : values) hive->deleteValue(key.path, value.name);
    } else {
        hive->deleteKey(key.path);
    }
    if (!hives.save(key.hive, &error)) return failed(error);
    return succeeded();
}

int RegTool::exportKey(const RegCommand& cmd, HiveFiles& hives, const RegKeyPath& key) {
    QString error;
    const WineHive* hive = hives.hive(key.hive, &error);
    if (!hive) return failed(error);
    if (!key.path.isEmpty() && !hive->hasKey(key.path)) return failed(keyNotFound(key));
    // Any existing path counts, including a folder; replacing it needs /y.
    if (QFileInfo::exists(cmd.file) && !cmd.overwrite)
        return failed(
            QStringLiteral("The file %1 already exists; add /y to replace it.").arg(cmd.file));
    const RegFile::Format format =
        cmd.regedit4 ? RegFile::Format::Regedit4 : RegFile::Format::Version5;
    if (!ExportRegFile(hives, key, cmd.file, format, &error)) return failed(error);
    return succeeded();
}

int RegTool::succeeded() {
    m_out << kSuccess << '\n';
    return Done;
}

int RegTool::failed(const QString& message) {
    m_err << "ERROR: " << message << '\n';
    return Failed;
}

// One line that names the mistake; the usage is one option away, not repeated after each slip.
int RegTool::badSyntax(const QString& message) {
    m_err << "ERROR: Invalid syntax: " << message << ". Type \"veltrane-reg --help\" for usage.\n";
    return BadSyntax;
}
