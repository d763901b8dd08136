// The Disk Cleaner's move to the Recycle Bin with its question and its error box, apart from the
// engine, so that veltrane-clean, which has nobody to ask, links no widgets.
#include "maintenance/DiskCleaner.h"

#include "ui/modDialogs.h"

bool DiskCleaner::MoveToRecycleBin(const FoundFile& FileSpec, bool NoConfirm, QString* why) {
    modDialogs::SetStandardDialogColours();
    if (!NoConfirm &&
        modDialogs::MsgBox(QStringLiteral("Are you sure you want to send '%1' to the Recycle Bin?")
                               .arg(FileSpec.text.section(QLatin1Char('\\'), -1)),
                           modDialogs::vbYesNo | modDialogs::vbQuestion,
                           QStringLiteral("Confirm File Delete")) != modDialogs::vbYes) {
        if (why) *why = QStringLiteral("the deletion was cancelled");
        return false;
    }
    QString reason;
    const bool moved = Recycle(FileSpec, &reason);
    if (!moved && !NoConfirm)
        modDialogs::MsgBox(QStringLiteral("Cannot delete %1: %2").arg(FileSpec.text, reason),
                           modDialogs::vbCritical, QStringLiteral("Error Deleting File"));
    if (!moved && why) *why = reason;
    return moved;
}
