#include "tweaks/SettingsRestore.h"

#include "platform/machine/Prefix.h"
#include "platform/registry/HiveFiles.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/WineHive.h"
#include "stores/AppContext.h"
#include "tweaks/BackupSet.h"
#include "tweaks/RestoreJournal.h"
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

bool SettingsRestore::RestoreOriginalSettings() {
    if (Show(Question, vbQuestion | vbYesNo) != vbYes) return false;
    return Restore();
}

bool SettingsRestore::Restore() {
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
        return false;
    }
    const SetFile systemIniCopy = files.takeLast();

    // The set must be as it was made: a file cut short or changed since would put back only
    // part of the settings.
    QStringList damaged;
    if (!BackupSet::CheckManifest(m_ctx, &damaged)) {
        wait.release();
        Show(Damaged + kParagraph + damaged.join(kLine), vbCritical | vbOKOnly);
        return false;
    }

    // Then every registry file must read and parse: a damaged one leaves everything as it is.
    QStringList unreadable;
    QList<QList<RegOperation>> imports;
    for (const SetFile& file : files) {
        QFile reg(file.host);
        QString why;
        if (!reg.open(QIODevice::ReadOnly)) {
            unreadable.append(
                QStringLiteral("Cannot read %1: %2.").arg(file.dos, reg.errorString()));
        } else if (auto operations = RegFile::parse(reg.readAll(), file.dos, &why)) {
            imports.append(*operations);
        } else {
            unreadable.append(why);
        }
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
        return false;
    }

    // All nine files go into the hives in memory; the hives and system.ini then replace the
    // machine's files as one step, which a restore cut short finishes at the next start. The
    // copy of system.ini takes the place that renaming system.ini to system.004, copying
    // system.vel over it and deleting system.004 would leave, without a moment when the machine
    // has no system.ini.
    HiveFiles hives(m_ctx.prefix.dir());
    QString failure;
    WineHive* localMachine = hives.hive(HiveId::LocalMachine, &failure);
    WineHive* currentUser = localMachine ? hives.hive(HiveId::CurrentUser, &failure) : nullptr;
    RestoreJournal::Outcome outcome = RestoreJournal::Outcome::Unchanged;
    if (currentUser) {
        for (const QList<RegOperation>& operations : imports)
            RegFile::apply(operations, localMachine, currentUser);
        QList<RestoreJournal::File> publish;
        if (localMachine->isModified())
            publish.append({RestoreJournal::SystemHive, localMachine->serialize()});
        if (currentUser->isModified())
            publish.append({RestoreJournal::UserHive, currentUser->serialize()});
        publish.append({RestoreJournal::SystemIni, iniCopy});
        if (hives.checkSave(HiveId::LocalMachine, &failure) &&
            hives.checkSave(HiveId::CurrentUser, &failure))
            outcome = RestoreJournal::Publish(m_ctx, publish, &failure);
    }
    wait.release();
    if (outcome == RestoreJournal::Outcome::Unchanged) {
        Show(NotRestored + kParagraph + failure, vbCritical | vbOKOnly);
        return false;
    }
    // What was put back takes effect at the next start of Windows, whole or not.
    m_ctx.RestartPending = true;
    if (outcome == RestoreJournal::Outcome::Pending) {
        Show(Incomplete + kParagraph + failure, vbCritical | vbOKOnly);
        return true;
    }
    QFile::remove(m_ctx.prefix.toHost(windows + QStringLiteral("\\system.004")));
    Show(Restored, vbInformation | vbOKOnly);
    return true;
}
