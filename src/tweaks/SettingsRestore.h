#pragma once

#include <QString>

struct AppContext;
class QWidget;

// "Restore Original Settings": puts back the settings the machine had before the tool first
// changed anything, from the backup set in its Windows folder. Every file of the set is checked
// before anything is changed, against the manifest made with the set; then all nine registry files
// are imported into the hives in memory, and the hives and the copy of system.ini replace the
// machine's files as one step (RestoreJournal).
class SettingsRestore {
public:
    static inline const QString Question =
        QStringLiteral("Are you sure you want to restore your original settings?");
    static inline const QString Missing = QStringLiteral(
        "One or more of your backup files is missing.  I cannot restore your original "
        "settings.  Please reinstall to create a new backup set and ensure all files are "
        "present.");
    static inline const QString Damaged = QStringLiteral(
        "One or more of your backup files is not as it was when the backup was made.  I cannot "
        "restore your original settings.  Nothing has been changed.");
    static inline const QString Unreadable = QStringLiteral(
        "One or more of your backup files cannot be read.  I cannot restore your original "
        "settings.  Nothing has been changed.");
    static inline const QString NotRestored =
        QStringLiteral("Your original settings could not be restored.  Nothing has been changed.");
    static inline const QString Incomplete =
        QStringLiteral("Your original settings could not be restored completely.");
    static inline const QString Restored = QStringLiteral("Original settings have been restored");

    SettingsRestore(AppContext& ctx, QWidget* dialogParent = nullptr);

    // Command12. Sets RestartPending and returns true once anything was changed.
    bool RestoreOriginalSettings();

private:
    bool Restore();
    int Show(const QString& text, int flags);

    AppContext& m_ctx;
    QWidget* m_dialogParent;
};
