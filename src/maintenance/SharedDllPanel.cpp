/*
 * Finds shared-DLL values whose file is gone and removes them. Command11 runs
 * SharedDllFinder::Search, adds each missing name to List1 as it is reported and fills in the
 * counters afterwards. Command31 hands List1's texts to SharedDllFinder::Remove, so List1 is what
 * decides which values get deleted. LoadContents shows the counter captions with no number after
 * them.
 */
#include "maintenance/SharedDllPanel.h"

#include "maintenance/FinderWidgets.h"
#include "maintenance/SharedDllFinder.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "ui/KeepPainting.h"
#include "ui/PanelFrame.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace modDialogs;

namespace {

// Both captions end in two spaces, and the count is appended straight after them.
const QString kFoundCaption = QStringLiteral("Total invalid Dll's Found:  ");
const QString kSearchedCaption = QStringLiteral("Total Entries Searched:  ");

}  // namespace

SharedDllPanel::SharedDllPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame24"), QStringLiteral("Shared DLL's"), parent), m_ctx(ctx) {
    Command11 = MakeButton(QStringLiteral("Command11"), QStringLiteral("Find Invalid DLL's"),
                           QString(), this);
    Command31 = MakeButton(QStringLiteral("Command31"),
                           QStringLiteral("Remove Invalid Entries Above"), QString(), this);
    List1 = MakeFinderList(QStringLiteral("List1"), QStringLiteral("Invalid DLL's"), this);
    Label10 = MakeCurrentEntryLabel(QStringLiteral("Label10"), this);
    Label13 = MakeCountLabel(QStringLiteral("Label13"), this);
    Label14 = MakeCountLabel(QStringLiteral("Label14"), this);

    PanelLayout layout(this);
    layout.addLayout(MakeSearchingRow(Label10, this));
    layout.addWidget(new QLabel(QStringLiteral("Invalid DLL's:"), this));
    layout.addWidget(List1, 1);
    layout.addWidget(Label13);
    layout.addWidget(Label14);
    layout.addButtonRow({Command11, Command31}, {});

    connect(Command11, &QPushButton::clicked, this, &SharedDllPanel::Command11_Click);
    connect(Command31, &QPushButton::clicked, this, &SharedDllPanel::Command31_Click);
}

void SharedDllPanel::LoadContents() {
    Label13->setText(kFoundCaption);
    Label14->setText(kSearchedCaption);
}

void SharedDllPanel::Command11_Click() {
    // Cleared first, so a second search does not add its names to those of the first.
    List1->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KeepPainting painting;
    // Each missing name is listed as soon as it is found. Label10 is updated only when
    // KeepPainting says it is due, not once for every value.
    const SharedDllFinder::Result result =
        SharedDllFinder(m_ctx).Search([&](const QString& name, bool missing) {
            if (missing) List1->addItem(name);
            if (painting.Due()) ShowProgress(Label10, name);
        });
    // The wait cursor is restored before any message box can appear.
    QApplication::restoreOverrideCursor();
    if (!result.opened) {
        // Label10 and the counters keep their previous text, and List1 stays empty.
        MsgBox(SharedDllFinder::CannotOpen, vbOKOnly, AppTitle, this);
        return;
    }
    // For example, 3 missing values out of 120 show "Total invalid Dll's Found:  3" and "Total
    // Entries Searched:  120".
    Label10->setText(FinishedSearching);
    Label13->setText(kFoundCaption + QString::number(result.missing.size()));
    Label14->setText(kSearchedCaption + QString::number(result.searched));
}

void SharedDllPanel::Command31_Click() {
    // The list is empty when no search has run, when the last search found nothing missing, or
    // after a removal that worked.
    if (List1->count() == 0) {
        MsgBox(SharedDllFinder::NothingToRemove, vbCritical, AppTitle, this);
        return;
    }
    if (!SharedDllFinder(m_ctx).Remove(ListTexts(List1))) {
        // The entries stay listed: they are still in the registry.
        MsgBox(m_ctx.failures.describe(SharedDllFinder::RemoveFailed), vbCritical, AppTitle, this);
        return;
    }
    // The list is cleared only once the removal has succeeded.
    List1->clear();
    MsgBox(SharedDllFinder::Removed, vbInformation, AppTitle, this);
}
