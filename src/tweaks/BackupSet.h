#pragma once

#include <QString>
#include <QStringList>

struct AppContext;
class QWidget;

// The machine's settings as they were before the tool first changed anything: velt01.reg to
// velt09.reg, which hold every registry value and key the tool can change, and system.vel, a
// copy of system.ini. They live in the machine's Windows folder, so that each machine keeps its
// own set. "Restore Original Settings" applies them.
namespace BackupSet {

// "velt01.reg" .. "velt09.reg", then "system.vel".
const QStringList& FileNames();
inline const QString SystemIniCopy = QStringLiteral("system.vel");

// Beside the set: the size and SHA-256 of each of its files as they were written, so that a
// restore can tell a file that was cut short or changed since.
inline const QString ManifestName = QStringLiteral("velt.sha256");

// The machine's Windows folder as a DOS path ("windir" of the machine's environment).
QString WindowsFolder(const AppContext& ctx);

// Checks the set's files against its manifest. true when they all match, or when the set has no
// manifest (made before there was one); otherwise false with the DOS path of each file that
// differs (or of the manifest, when it cannot be read) in *damaged.
bool CheckManifest(const AppContext& ctx, QStringList* damaged);

enum class Outcome { Written, AlreadyThere, Failed };

// Writes the whole set with its manifest, unless a file of the set is already there: an existing
// set is never overwritten. Nothing is left of a set that could not be written whole; *error then
// names the file and the cause.
Outcome WriteIfMissing(AppContext& ctx, QString* error);

// Every start: finishes a restore that was cut short (RestoreJournal::Resume); then, at the first
// use of a machine, writes the set before anything is changed, and warns when it cannot, since
// the original settings could then not be restored.
void Install(AppContext& ctx, QWidget* dialogParent);

}  // namespace BackupSet
