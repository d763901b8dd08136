#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct AppContext;
class QWidget;

// Puts the restored hives and system.ini in place as one step. Each new file is written beside
// the one it replaces first; then a marker in the machine's folder names them all, and only then
// are they renamed into place, one by one. A restore cut short there leaves the marker, and the
// next start finishes it (or reports what it could not finish) before anything else.
namespace RestoreJournal {

// The files a restore may replace, as the marker names them.
inline const QString SystemHive = QStringLiteral("system.reg");
inline const QString UserHive = QStringLiteral("user.reg");
inline const QString SystemIni = QStringLiteral("system.ini");
// In the machine's folder while a restore is being put in place.
inline const QString MarkerName = QStringLiteral("veltrane-restore.pending");

inline const QString Finished = QStringLiteral(
    "Restoring your original settings was interrupted the last time Veltrane ran.  It has now "
    "been completed.");
inline const QString NotFinished = QStringLiteral(
    "Restoring your original settings was interrupted the last time Veltrane ran, and it could "
    "not be completed.");
inline const QString NotYet = QStringLiteral(
    "Restoring your original settings was interrupted the last time Veltrane ran.  It will be "
    "completed at the next start of Veltrane.");

struct File {
    QString name;  // SystemHive, UserHive or SystemIni
    QByteArray bytes;
};

// The host path of a file the marker names; empty when the machine has no such file's place.
QString TargetOf(AppContext& ctx, const QString& name);

// Stands in for a kill in tests: called at each step of Publish (0, 1, ...); true stops
// Publish there, leaving everything as a kill would.
void SetCutHook(std::function<bool(int step)> hook);

enum class Outcome {
    Published,  // every file has its new content
    Unchanged,  // no file was changed; *error says why
    Pending,    // cut short: the marker stays for the next start
};

// Replaces each file's content with its bytes, all of them or none; nothing while a Wine server
// runs on the machine. A file already holding its bytes is left as it is.
Outcome Publish(AppContext& ctx, const QList<File>& files, QString* error);

// At start, before anything else changes the machine: finishes a restore that was cut short, and
// tells the user what became of it.
void Resume(AppContext& ctx, QWidget* dialogParent);

}  // namespace RestoreJournal
