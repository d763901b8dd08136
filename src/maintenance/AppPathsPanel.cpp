/*
 * Hosts the invalid App Paths task: one button searches through AppPathFinder, the other removes
 * what was found. The visible List2 shows each missing program's path, and the hidden List3 holds
 * its subkey name in the same row. Removal works from List3 while the user sees List2.
 */
#include "maintenance/AppPathsPanel.h"

#include "maintenance/AppPathFinder.h"
#include "maintenance/FinderWidgets.h"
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

const QString kSearchedCaption = QStringLiteral("Total Entries Searched:  ");

}  // namespace

AppPathsPanel::AppPathsPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame25"), QStringLiteral("Invalid Application Paths"), parent),
      m_ctx(ctx) {
    Command32 = MakeButton(QStringLiteral("Command32"),
                           QStringLiteral("Find Invalid Application Paths"), QString(), this);
    Command30 = MakeButton(QStringLiteral("Command30"),
                           QStringLiteral("Remove Invalid Entries Above"), QString(), this);
    List2 = MakeFinderList(QStringLiteral("List2"), QStringLiteral("Invalid App Paths"), this);
    List3 = MakeFinderList(QStringLiteral("List3"), QStringLiteral("Registry keys"), this);
    List3->hide();
    Label19 = MakeCurrentEntryLabel(QStringLiteral("Label19"), this);
    Label15 = MakeCountLabel(QStringLiteral("Label15"), this);
    Label16 = MakeCountLabel(QStringLiteral("Label16"), this);

    PanelLayout layout(this);
    layout.addLayout(MakeSearchingRow(Label19, this));
    layout.addWidget(new QLabel(QStringLiteral("Invalid App Paths"), this));
    layout.addWidget(List2, 1);
    layout.addWidget(Label15);
    layout.addWidget(Label16);
    layout.addButtonRow({Command32, Command30}, {});

    connect(Command32, &QPushButton::clicked, this, &AppPathsPanel::Command32_Click);
    connect(Command30, &QPushButton::clicked, this, &AppPathsPanel::Command30_Click);
}

void AppPathsPanel::LoadContents() {
    Label15->setText(QStringLiteral("Total Invalid App Entries Found:  "));
    // Only the two count captions are reset; the lists keep any earlier results.
    Label16->setText(kSearchedCaption);
}

void AppPathsPanel::Command32_Click() {
    // Both lists are cleared together to keep their rows paired.
    List2->clear();
    List3->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KeepPainting painting;
    const AppPathFinder::Result result =
        AppPathFinder(m_ctx).Search([&](const QString& shown, const AppPathFinder::Entry* missing) {
            if (missing) {
                List2->addItem(missing->path);
                List3->addItem(missing->subkey);
            }
            // Label19 is updated only when painting.Due() says so, not at every subkey.
            if (painting.Due()) ShowProgress(Label19, shown);
        });
    // The wait cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    // When the key cannot be opened, the labels keep their previous text.
    if (!result.opened) {
        MsgBox(AppPathFinder::CannotOpen, vbOKOnly, AppTitle, this);
        return;
    }
    Label19->setText(FinishedSearching);
    Label15->setText(QStringLiteral("Total invalid App Entries Found:  ") +
                     QString::number(result.missing.size()));
    Label16->setText(kSearchedCaption + QString::number(result.searched));
}

void AppPathsPanel::Command30_Click() {
    // An empty List2 stops here without touching the registry.
    if (List2->count() == 0) {
        MsgBox(AppPathFinder::NothingToRemove, vbCritical, AppTitle, this);
        return;
    }
    // Every subkey in List3 goes in one call, whatever the user has selected in List2.
    if (!AppPathFinder(m_ctx).Remove(ListTexts(List3))) {
        // The entries stay listed: they are still in the registry.
        MsgBox(m_ctx.failures.describe(AppPathFinder::RemoveFailed), vbCritical, AppTitle, this);
        return;
    }
    // With both lists empty, the next removal reports nothing to remove until another search.
    List2->clear();
    List3->clear();
    MsgBox(AppPathFinder::Removed, vbInformation, AppTitle, this);
}
