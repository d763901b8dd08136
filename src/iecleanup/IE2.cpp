/*
 * Builds the Internet Explorer folders window: a box each for the cache and favorites folders,
 * each with a "..." button that opens a hidden folder picker, plus Save and Cancel. The
 * constructor lays out and wires the widgets, then calls Form_Load to fill both boxes from
 * DefaultFolders::Load. Browse starts the picker at the box's current text and puts that text back
 * if the picker returns nothing. Command5_Click passes both boxes to DefaultFolders::Save. It then
 * closes, or focuses the empty box, or reports the registry failures and stays open.
 */
#include "iecleanup/IE2.h"

#include "iecleanup/DefaultFolders.h"
#include "iecleanup/XQBrowseFolders.h"
#include "platform/shell/ShellNamespace.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"
#include "ui/PanelFrame.h"
#include "ui/ilsIcons.h"
#include "ui/modDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace modDialogs;

namespace {

// The picture of the task pane's Internet Explorer item.
const QString kIcon = QStringLiteral("ils10.svg");
// Minimum width of both boxes. The fixed-size layout below sizes the window from it.
constexpr int kBoxWidth = 300;

// A "..." button beside its box, as small as its caption.
QToolButton* MakeBrowseButton(const QString& name, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(28);
    return button;
}

}  // namespace

IE2::IE2(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_shell(std::make_unique<ShellNamespace>(ctx.prefix, ctx.environment)) {
    setObjectName(QStringLiteral("IE2"));
    setWindowTitle(QStringLiteral("Internet Explorer "));
    // Cancel and a successful save both call close(), which destroys the window, so no caller
    // should keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    Frame1 = MakeFrame(QStringLiteral("Change Default Directories"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(LoadPicture(ctx.appFolder, kIcon, 32));
    Label1 = new QLabel(QStringLiteral("Cache"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMinimumWidth(kBoxWidth);
    Label1->setBuddy(Text1);
    Command1 = MakeBrowseButton(QStringLiteral("Command1"),
                                QStringLiteral("Browse for cache directory"), Frame1);
    Label3 = new QLabel(QStringLiteral("Favorites"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Text3 = new QLineEdit(Frame1);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setMinimumWidth(kBoxWidth);
    Label3->setBuddy(Text3);
    Command4 = MakeBrowseButton(QStringLiteral("Command4"),
                                QStringLiteral("Browse for favorites directory"), Frame1);

    // The picker has no face of its own while the window runs.
    XQBrowseFolders1 = new XQBrowseFolders(*m_shell, this);
    XQBrowseFolders1->setObjectName(QStringLiteral("XQBrowseFolders1"));
    // The picker takes its settings from XQProperties. Any later property change sets
    // PropertiesChanged.
    XQBrowseFolders1->WriteProperties(XQProperties);
    XQBrowseFolders1->hide();
    connect(XQBrowseFolders1, &XQBrowseFolders::PropertyChanged, this,
            [this] { PropertiesChanged = true; });

    Command5 = MakeButton(QStringLiteral("Command5"), QStringLiteral("Save Default Directories"),
                          QStringLiteral("Save directory changes to the registry"), this);
    Command6 = MakeButton(QStringLiteral("Command6"), QStringLiteral("Cancel"), QString(), this);

    auto* grid = new QGridLayout(Frame1);
    // The picture spans both rows of column 0. Column 2, holding the boxes, is the only one that
    // stretches.
    grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(Text1, 0, 2);
    grid->addWidget(Command1, 0, 3);
    grid->addWidget(Label3, 1, 1);
    grid->addWidget(Text3, 1, 2);
    grid->addWidget(Command4, 1, 3);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command5);
    buttons->addWidget(Command6);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    // SetFixedSize pins the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QToolButton::clicked, this, [this] { Browse(Text1); });
    connect(Command4, &QToolButton::clicked, this, [this] { Browse(Text3); });
    connect(Command5, &QPushButton::clicked, this, &IE2::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &QWidget::close);

    // Called last, once both boxes exist to be filled.
    Form_Load();
}

IE2::~IE2() = default;

void IE2::Form_Load() {
    const DefaultFolders::Folders folders = DefaultFolders(m_ctx.registry).Load();
    Text1->setText(folders.cache);
    Text3->setText(folders.favorites);
}

void IE2::Browse(QLineEdit* box) {
    SetStandardDialogColours();
    const QString remembered = box->text();
    XQBrowseFolders1->setInitialDir(remembered);
    XQBrowseFolders1->setCaption(QStringLiteral("Select a folder:"));
    XQBrowseFolders1->setShowStatus(false);
    // An empty result would clear the box, so the earlier text is restored: "C:\Cache" stays when
    // the picker returns nothing.
    box->setText(XQBrowseFolders1->BrowseFolders(this));
    if (box->text().isEmpty()) box->setText(remembered);
}

void IE2::Command5_Click() {
    // Passed as typed. Save checks for blanks, not whether the folders exist.
    const DefaultFolders::Folders folders{Text1->text(), Text3->text()};
    switch (DefaultFolders(m_ctx.registry).Save(folders)) {
        case DefaultFolders::SaveResult::Saved:
            close();
            return;
        case DefaultFolders::SaveResult::EmptyFolder:
            MsgBox(DefaultFolders::EmptyFolderMessage(folders), vbExclamation | vbOKOnly, AppTitle,
                   this);
            (folders.cache.trimmed().isEmpty() ? Text1 : Text3)->setFocus();
            return;
        case DefaultFolders::SaveResult::WriteFailed:
            // The window stays open with the user's folders, to try again.
            MsgBox(m_ctx.failures.describe(
                       QStringLiteral("The default directories could not be saved:")),
                   vbCritical | vbOKOnly, AppTitle, this);
            // Cleared once shown, so a later attempt reports only its own failures.
            m_ctx.failures.clear();
            return;
    }
}
