#include "tweaks/SettingsRestore.h"

#include "platform/files/AtomicFile.h"
#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegImport.h"
#include "stores/AppContext.h"
#include "tweaks/BackupSet.h"
#include "ui/modDialogs.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

using namespace modDialogs;

namespace {

const QString kParagraph = QStringLiteral("\r\n\r\n");
const QString kLine = QStringLiteral("\r\n");

// The hourglass while the restore works; the normal pointer again before any message.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release() {
        if (!m_shown) return;
        m_shown = false;
        QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_shown = true;
};

struct SetFile {
    QString dos;   // as the messages name it
    QString host;  // empty when its drive is unknown
};

}  // namespace

SettingsRestore::SettingsRestore(AppContext& ctx, QWidget* dialogParent)
    : m_ctx(ctx), m_dialogParent(dialogParent) {}

int SettingsRestore::Show(const QString& text, int flags) {
    return MsgBox(text, flags, AppTitle, m_dialogParent);
}

void SettingsRestore::RestoreOriginalSettings() {
    if (Show(Question, vbQuestion | vbYesNo) != vbYes) return;
    Restore();
}

void SettingsRestore::Restore() {
    WaitCursor wait;
    const QString windows = BackupSet::WindowsFolder(m_ctx);

    // Every file of the set first: a missing one leaves everything as it is.
    QList<SetFile> files;
    QStringList missing;
    for (const QString& name : BackupSet::FileNames()) {
        SetFile file{windows + QLatin1Char('\\') + name, {}};
        file.host = m_ctx.prefix.toHost(file.dos);
        if (file.host.isEmpty() || !QFileInfo(file.host).isFile()) missing.append(file.dos);
        files.append(file);
    }
    if (!missing.isEmpty()) {
        wait.release();
        Show(Missing + kParagraph + missing.join(kLine), vbCritical | vbOKOnly);
        return;
    }
    const SetFile systemIniCopy = files.takeLast();

    // Then every registry file must read and parse: a damaged one leaves everything as it is.
    QStringList unreadable;
    for (const SetFile& file : files) {
        QFile reg(file.host);
        QString why;
        if (!reg.open(QIODevice::ReadOnly))
            unreadable.append(
                QStringLiteral("Cannot read %1: %2.").arg(file.dos, reg.errorString()));
        else if (!RegFile::parse(reg.readAll(), file.dos, &why))
            unreadable.append(why);
    }
    QByteArray iniCopy;
    QFile vel(systemIniCopy.host);
    if (!vel.open(QIODevice::ReadOnly))
        unreadable.append(
            QStringLiteral("Cannot read %1: %2.").arg(systemIniCopy.dos, vel.errorString()));
    else
        iniCopy = vel.readAll();
    if (!unreadable.isEmpty()) {
        wait.release();
        Show(Unreadable + kParagraph + unreadable.join(kLine), vbCritical | vbOKOnly);
        return;
    }

    QString failure;
    bool changed = false;
    HiveFiles hives(m_ctx.prefix.dir());
    for (const SetFile& file : files) {
        if (!ImportRegFile(hives, file.host, &failure)) break;
        changed = true;
    }
    if (failure.isEmpty()) {
        // What renaming system.ini, copying system.vel over it and deleting the renamed file
        // would leave, without a moment when the machine has no system.ini.
        const QString iniDos = windows + QStringLiteral("\\system.ini");
        const QString ini = m_ctx.prefix.toHost(iniDos);
        QString why;
        if (WriteFileAtomically(ini, iniCopy, m_ctx.prefix.dir(), &why)) {
            changed = true;
            QFile::remove(m_ctx.prefix.toHost(windows + QStringLiteral("\\system.004")));
        } else {
            failure = QStringLiteral("Cannot replace %1: %2.").arg(iniDos, why);
        }
    }
    wait.release();
    // What was put back takes effect at the next start of Windows, whole or not.
    if (changed) m_ctx.RestartPending = true;
    if (!failure.isEmpty()) {
        Show((changed ? Incomplete : NotRestored) + kParagraph + failure, vbCritical | vbOKOnly);
        return;
    }
    Show(Restored, vbInformation | vbOKOnly);
}
