/*
 * Builds the Disk Cleaner panel and drives one DiskCleaner through a search and a deletion. Begin
 * Search clears the list, reads the regional format, disables the panel's controls and starts the
 * search. A timer and a queued call from the search's finish callback both run PollSearch, which
 * appends the files newly taken to ListView2 and m_found together, keeping the two index-aligned.
 * When the search reports finished, EndSearch stops the timer, restores the cursor, writes the
 * time and re-enables the controls. Deletion walks the list by 1-based index, asks its
 * confirmations first, moves each ticked entry without per-file boxes and gathers every failure
 * into one warning.
 */
#include "maintenance/DiskCleanerPanel.h"

#include "platform/machine/Prefix.h"
#include "platform/text/ApiText.h"
#include "stores/AppContext.h"
#include "stores/RegionalFormat.h"
#include "ui/CheckBoxList.h"
#include "ui/DriveList.h"
#include "ui/PanelFrame.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

using namespace modDialogs;

namespace {

// A few dozen updates a second: the counters and the list look live without the updates
// costing the search anything.
constexpr int kPollMs = 40;
// The failures a warning names one by one; the rest are counted.
constexpr int kNamedFailures = 15;

// %1 receives the machine's display folder; ConfirmTicked shows this only while a Wine server runs
// on the machine.
const char* const kMachineRunning =
    "Wine is running on %1. Its programs may hold some of the ticked files open: Windows would "
    "refuse to delete those, yet here they are moved to the Recycle Bin all the same.\r\n\r\n"
    "Click OK to go on, or Cancel to keep every file where it is.";

QLineEdit* CounterBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Read-only, so the counters show values without taking typed input.
    box->setReadOnly(true);
    return box;
}

QString FailureWarning(const QStringList& stayed) {
    QString text = QStringLiteral(
        "These files could not be moved to the Recycle Bin and were left where they are:");
    text += QStringLiteral("\r\n\r\n");
    text += stayed.mid(0, kNamedFailures).join(QStringLiteral("\r\n"));
    if (stayed.size() > kNamedFailures)
        text += QStringLiteral("\r\n\r\n... and %1 more.").arg(stayed.size() - kNamedFailures);
    return text;
}

}  // namespace

DiskCleanerPanel::DiskCleanerPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame21"), QStringLiteral("Disk Cleaner"), parent),
      m_ctx(ctx),
      m_cleaner(ctx.prefix) {
    Drive1 = new DriveList(ctx.prefix, this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setMinimumWidth(160);
    Check15 = new QCheckBox(QStringLiteral("Search SubFolders"), this);
    Check15->setObjectName(QStringLiteral("Check15"));
    Command22 = MakeButton(QStringLiteral("Command22"), QStringLiteral("Begin Search"), {}, this);
    ListView2 = new CheckBoxList(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    Command23 = MakeButton(QStringLiteral("Command23"), QStringLiteral("Select All"), {}, this);
    Command24 = MakeButton(QStringLiteral("Command24"), QStringLiteral("Unselect All"), {}, this);
    Command25 =
        MakeButton(QStringLiteral("Command25"), QStringLiteral("Delete Selected Files"), {}, this);
    Text4 = CounterBox(QStringLiteral("Text4"), this);
    Text5 = CounterBox(QStringLiteral("Text5"), this);
    Text6 = CounterBox(QStringLiteral("Text6"), this);

    auto* driveLabel = new QLabel(QStringLiteral("Drive:"), this);
    driveLabel->setBuddy(Drive1);
    auto* top = new QHBoxLayout;
    top->addWidget(driveLabel);
    top->addWidget(Drive1);
    top->addSpacing(12);
    top->addWidget(Check15);
    top->addStretch();
    top->addWidget(Command22);

    auto* counters = new QGridLayout;
    counters->setHorizontalSpacing(6);
    // The label and box pairs fill columns 0-1, 2-3 and 4-5, and only the box columns stretch.
    const std::pair<const char*, QLineEdit*> boxes[] = {
        {"Files Scanned:", Text4}, {"Files Found:", Text5}, {"Search Time:", Text6}};
    int column = 0;
    for (const auto& [caption, box] : boxes) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(box);
        counters->addWidget(label, 0, column);
        counters->addWidget(box, 0, column + 1);
        counters->setColumnStretch(column + 1, 1);
        column += 2;
    }

    PanelLayout layout(this);
    layout.addLayout(top);
    layout.addWidget(ListView2, 1);
    layout.addLayout(counters);
    layout.addButtonRow({Command23, Command24}, {Command25});

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &DiskCleanerPanel::PollSearch);
    connect(Command22, &QPushButton::clicked, this, &DiskCleanerPanel::Command22_Click);
    connect(Command23, &QPushButton::clicked, this, &DiskCleanerPanel::Command23_Click);
    connect(Command24, &QPushButton::clicked, this, &DiskCleanerPanel::Command24_Click);
    connect(Command25, &QPushButton::clicked, this, &DiskCleanerPanel::Command25_Click);
}

DiskCleanerPanel::~DiskCleanerPanel() {
    // The search's threads end before the panel does, so none reports to a panel that is gone.
    m_cleaner.StopSearch();
    if (m_searching) QApplication::restoreOverrideCursor();
}

void DiskCleanerPanel::LoadContents() {
    Check15->setChecked(true);
}

void DiskCleanerPanel::Command22_Click() {
    // A second search cannot start over a running one; its button is disabled then too.
    if (m_searching) return;
    ListView2->Clear();
    m_found.clear();
    // Read once per search, so running and final counters use the same number format.
    m_format = RegionalFormat::Read(m_ctx.registry);
    Text4->clear();
    Text5->clear();
    Text6->clear();
    // The first two characters of the drive list's text, such as "c:", plus a backslash give the
    // root "c:\".
    const QString root = QualifyPath(Drive1->Drive().left(2) + QLatin1Char('\\'));
    const bool recurse = Check15->isChecked();
    // The clock starts before the search does, so the shown time includes its start-up.
    m_clock.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetSearching(true);
    // The callback runs on a search thread; the queued invoke moves PollSearch onto the panel's
    // thread.
    m_cleaner.BeginSearch(root, recurse, [this] {
        QMetaObject::invokeMethod(this, &DiskCleanerPanel::PollSearch, Qt::QueuedConnection);
    });
    m_poll.start();
}

void DiskCleanerPanel::PollSearch() {
    // Both the timer and the queued finish call arrive here, so a call that comes after EndSearch
    // does nothing.
    if (!m_searching) return;
    // Asked before taking: once finished, this take gets every file that is left.
    const bool finished = m_cleaner.SearchFinished();
    const QList<FoundFile> found = m_cleaner.TakeFound();
    QStringList texts;
    texts.reserve(found.size());
    for (const FoundFile& file : found) texts.append(file.text);
    // m_found grows in the same order as ListView2, so list entry i is m_found[i - 1].
    m_found += found;
    ListView2->AddBatch(texts);
    ShowCounters();
    if (finished) EndSearch();
}

void DiskCleanerPanel::ShowCounters() {
    const FileSearchParams& params = m_cleaner.Params();
    // Params refreshes scanned from the running search before it is shown.
    Text4->setText(m_format.FormatGrouped(params.scanned));
    Text5->setText(m_format.FormatGrouped(params.found));
}

void DiskCleanerPanel::EndSearch() {
    // The timer stops first so no further poll runs against a search that has ended.
    m_poll.stop();
    QApplication::restoreOverrideCursor();
    Text6->setText(DiskCleaner::SearchTimeText(m_clock.nsecsElapsed(), m_format));
    SetSearching(false);
    emit searchFinished();
}

void DiskCleanerPanel::SetSearching(bool searching) {
    m_searching = searching;
    for (QWidget* control : std::initializer_list<QWidget*>{Drive1, Check15, Command22, Command23,
                                                            Command24, Command25})
        control->setEnabled(!searching);
}

void DiskCleanerPanel::Command23_Click() {
    ListView2->SetAllChecked(true);
}

void DiskCleanerPanel::Command24_Click() {
    ListView2->SetAllChecked(false);
}

void DiskCleanerPanel::Command25_Click() {
    if (MsgBox(QStringLiteral("Are you sure you want to delete these files?"), vbQuestion | vbYesNo,
               AppTitle, this) != vbYes)
        return;
    const qint32 count = ListView2->Count();
    QList<FoundFile> ticked;
    // The list counts from 1; m_found counts from 0.
    for (qint32 i = 1; i <= count; ++i)
        if (ListView2->Checked(i)) ticked.append(m_found.at(i - 1));
    // When the user stops at either warning, nothing is moved and the list stays as it was.
    if (!ConfirmTicked(ticked)) return;
    // The progress bar steps once per list entry, ticked or not, so it reaches count.
    frmprogress* progress = frmprogress::Show(QStringLiteral("Deleting Files"), count);
    QStringList stayed;
    for (qint32 i = 1; i <= count; ++i) {
        progress->SetValue(progress->Value() + 1);
        if (!ListView2->Checked(i)) continue;
        QString why;
        const FoundFile& file = m_found.at(i - 1);
        // NoConfirm is true: no per-file question or error box; each failure's reason is collected
        // for one warning instead.
        if (!m_cleaner.MoveToRecycleBin(file, true, &why))
            stayed.append(QStringLiteral("%1 (%2)").arg(file.text, why));
    }
    frmprogress::Unload();
    // The list and m_found are emptied after every run, including entries whose file stayed; those
    // appear only in the warning.
    ListView2->Clear();
    m_found.clear();
    if (!stayed.isEmpty()) MsgBox(FailureWarning(stayed), vbExclamation, AppTitle, this);
}

bool DiskCleanerPanel::ConfirmTicked(const QList<FoundFile>& ticked) {
    // With nothing ticked there is nothing to warn about, and the loop that follows moves nothing.
    if (ticked.isEmpty()) return true;
    // Once for the whole deletion, not once a file.
    if (m_cleaner.MachineRunning() &&
        MsgBox(QString::fromLatin1(kMachineRunning).arg(m_ctx.prefix.displayDir()),
               vbExclamation | vbOKCancel, AppTitle, this) != vbOK)
        return false;
    const QStringList outside = m_cleaner.FoldersOutsideMachine(ticked);
    // An effective user id of 0 adds the note about root's Trash to the warning.
    return outside.isEmpty() || MsgBox(m_cleaner.OutsideWarning(outside, ::geteuid() == 0),
                                       vbExclamation | vbYesNo, AppTitle, this) == vbYes;
}
