/*
 * Turns the results of one veltrane-clean command into output: with text, each machine is printed
 * as soon as add receives it, and with --json nothing appears until finish writes one indented
 * document. add keeps every run in both modes, so finish can total the going items and bytes
 * across all machines. finish must therefore come after the last add, and it alone writes the
 * closing total line or the document. Plural, Counted and Status give the wording both forms
 * share, and list leaves item detail out of both.
 */
#include "clean/CleanReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The singular word is used only for exactly 1, so a count of 0 reads "0 files"; Plural(2, "byte",
// "bytes") gives "2 bytes".
QString Plural(qint64 count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// What the cleaner's items are called: the junk search finds files, the rest entries.
QString Counted(Cleaner cleaner, qint64 count) {
    return cleaner == Cleaner::Junk ? Plural(count, "file", "files")
                                    : Plural(count, "entry", "entries");
}

// The verb sets the tense. Clean says what happened ("removed" or "stayed"); preview says what
// would happen ("goes" or "stays").
QString Status(const CleanCommand& cmd, const CleanItem& item) {
    if (cmd.verb == CleanCommand::Clean)
        return item.goes ? QStringLiteral("removed") : QStringLiteral("stayed");
    return item.goes ? QStringLiteral("goes") : QStringLiteral("stays");
}

// A reason is written only for an item that stays, so a reader finds one exactly where status is
// "stays" or "stayed".
QJsonObject ItemJson(const CleanCommand& cmd, const CleanItem& item) {
    QJsonObject o{{"path", item.text}, {"size", item.size}, {"status", Status(cmd, item)}};
    if (!item.goes) o.insert(QStringLiteral("reason"), item.reason);
    return o;
}

// count and bytes cover only the going items. refused and notes appear only when non-empty, and
// items are left out for list, which reports totals alone.
QJsonObject CleanerJson(const CleanCommand& cmd, const CleanerRun& run) {
    QJsonObject o{{"cleaner", CleanerName(run.cleaner)},
                  {"count", run.going()},
                  {"bytes", run.bytes()},
                  {"stays", run.staying()}};
    if (!run.refused.isEmpty()) o.insert(QStringLiteral("refused"), run.refused);
    if (!run.notes.isEmpty())
        o.insert(QStringLiteral("notes"), QJsonArray::fromStringList(run.notes));
    if (cmd.verb != CleanCommand::List) {
        QJsonArray items;
        for (const CleanItem& item : run.items) items.append(ItemJson(cmd, item));
        o.insert(QStringLiteral("items"), items);
    }
    return o;
}

QJsonObject MachineJson(const CleanCommand& cmd, const MachineRun& run) {
    QJsonObject o{{"prefix", run.place.dir}, {"origin", run.place.origin}};
    if (!run.windows.isEmpty()) o.insert(QStringLiteral("windows"), run.windows);
    if (!run.skipped.isEmpty()) o.insert(QStringLiteral("skipped"), run.skipped);
    QJsonArray cleaners;
    for (const CleanerRun& cleaner : run.cleaners) cleaners.append(CleanerJson(cmd, cleaner));
    o.insert(QStringLiteral("cleaners"), cleaners);
    return o;
}

}  // namespace

// A skipped machine counts as complete only when --all-machines found it (named false), so a
// skipped folder the user named makes the exit status 1. Otherwise every cleaner must be complete;
// a machine with no cleaners passes, since all_of over an empty range is true.
bool MachineRun::complete() const {
    if (!skipped.isEmpty()) return !place.named;
    return std::all_of(cleaners.begin(), cleaners.end(),
                       [](const CleanerRun& run) { return run.complete(); });
}

// The run is kept even in text mode, because finish needs every machine for its totals.
void CleanReport::add(const MachineRun& run) {
    m_runs.append(run);
    if (!m_cmd.json) printText(run);
}

// A skipped machine adds nothing to the totals. For example, machines with 3 and 2 going items in
// a preview end with "Total to remove: 5 items, ...". status appears only in the JSON document.
void CleanReport::finish(int status) {
    qint64 count = 0;
    qint64 bytes = 0;
    for (const MachineRun& run : m_runs)
        for (const CleanerRun& cleaner : run.cleaners) {
            count += cleaner.going();
            bytes += cleaner.bytes();
        }
    if (!m_cmd.json) {
        const char* done = m_cmd.verb == CleanCommand::Clean ? "removed" : "to remove";
        m_out << QStringLiteral("Total %1: %2, %3\n")
                     .arg(QLatin1String(done), Plural(count, "item", "items"),
                          Plural(bytes, "byte", "bytes"));
        m_out.flush();
        return;
    }
    QJsonArray machines;
    for (const MachineRun& run : m_runs) machines.append(MachineJson(m_cmd, run));
    const QJsonObject document{{"command", VerbName(m_cmd.verb)},
                               {"machines", machines},
                               {"count", count},
                               {"bytes", bytes},
                               {"status", status}};
    m_out << QJsonDocument(document).toJson(QJsonDocument::Indented);
    m_out.flush();
}

// For each cleaner, its item lines come first, then its summary line or its refusal, then one line
// per note, each led by the cleaner's name.
void CleanReport::printText(const MachineRun& run) {
    m_out << QStringLiteral("Machine %1").arg(run.place.dir);
    if (!run.windows.isEmpty()) m_out << QStringLiteral(" (%1)").arg(run.windows);
    m_out << '\n';
    if (!run.skipped.isEmpty()) m_out << QStringLiteral("  skipped: %1\n").arg(run.skipped);
    for (const CleanerRun& cleaner : run.cleaners) {
        if (m_cmd.verb != CleanCommand::List) printItems(cleaner);
        const QString name = CleanerName(cleaner.cleaner);
        if (!cleaner.refused.isEmpty())
            m_out << QStringLiteral("  %1: refused: %2\n").arg(name, cleaner.refused);
        else
            m_out << QStringLiteral("  %1: %2\n").arg(name, totals(cleaner));
        for (const QString& note : cleaner.notes)
            m_out << QStringLiteral("  %1: %2\n").arg(name, note);
    }
    m_out.flush();
}

// One line an item: the cleaner, what becomes of it, its size, its path or URL, and why it
// stays; columns a script can cut.
void CleanReport::printItems(const CleanerRun& run) {
    const QString name = CleanerName(run.cleaner);
    for (const CleanItem& item : run.items) {
        // Negative widths pad on the right, giving a left-aligned 8-wide name and 7-wide status;
        // the size is right-aligned in 12 characters.
        m_out << QStringLiteral("  %1 %2 %3  %4")
                     .arg(name, -8)
                     .arg(Status(m_cmd, item), -7)
                     .arg(item.size, 12)
                     .arg(item.text);
        if (!item.goes) m_out << QStringLiteral("  (%1)").arg(item.reason);
        m_out << '\n';
    }
}

// A preview with 3 junk files going, 4096 bytes in all, and 1 staying reads "3 files to remove,
// 4096 bytes; 1 would stay". The staying part is added only when something stays.
QString CleanReport::totals(const CleanerRun& run) const {
    const bool clean = m_cmd.verb == CleanCommand::Clean;
    QString text = QStringLiteral("%1 %2, %3")
                       .arg(Counted(run.cleaner, run.going()),
                            clean ? QStringLiteral("removed") : QStringLiteral("to remove"),
                            Plural(run.bytes(), "byte", "bytes"));
    if (run.staying() > 0)
        text += QStringLiteral("; %1 %2").arg(
            QString::number(run.staying()),
            clean ? QStringLiteral("stayed") : QStringLiteral("would stay"));
    return text;
}
