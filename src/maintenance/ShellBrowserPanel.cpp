#include "maintenance/ShellBrowserPanel.h"

#include "maintenance/ShellFolders.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellNamespace.h"
#include "stores/AppContext.h"
#include "ui/PanelFrame.h"
#include "ui/ShellFolderView.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

ShellBrowserPanel::ShellBrowserPanel(AppContext& ctx, QWidget* parent)
    : TaskPanel(QStringLiteral("Frame23"), QStringLiteral("Shell Browser"), parent),
      m_ctx(ctx),
      m_shell(std::make_unique<ShellNamespace>(ctx.prefix, ctx.environment)) {
    cboShellFolders = new QComboBox(this);
    cboShellFolders->setObjectName(QStringLiteral("cboShellFolders"));
    cboShellFolders->setAccessibleName(QStringLiteral("Special folder"));
    cboShellFolders->setEditable(false);
    cboShellFolders->setMaxVisibleItems(16);
    // Small buttons beside the list, as wide as their arrows.
    const auto arrow = [this](const char* name, const char* caption, const char* accessible) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(caption));
        button->setAccessibleName(QLatin1String(accessible));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(36);
        return button;
    };
    Command33 = arrow("Command33", "<<", "Back");
    Command34 = arrow("Command34", ">>", "Forward");
    ShellBrowser = new ShellFolderView(*m_shell, this);
    ShellBrowser->setObjectName(QStringLiteral("ShellBrowser"));
    // The place of a hidden view stays empty instead of pulling the path up.
    QSizePolicy policy = ShellBrowser->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ShellBrowser->setSizePolicy(policy);
    Label20 = new QLabel(this);
    Label20->setObjectName(QStringLiteral("Label20"));
    Label20->setWordWrap(true);
    Label20->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(cboShellFolders, 1);
    top->addWidget(Command33);
    top->addWidget(Command34);
    PanelLayout layout(this);
    layout.addLayout(top);
    layout.addWidget(ShellBrowser, 1);
    layout.addWidget(Label20);

    connect(cboShellFolders, &QComboBox::currentIndexChanged, this,
            &ShellBrowserPanel::cboShellFolders_Click);
    connect(ShellBrowser, &ShellFolderView::NavigateComplete, this,
            &ShellBrowserPanel::ShellBrowser_NavigateComplete);
    // With nothing to go to, the view's refusal is ignored.
    connect(Command33, &QToolButton::clicked, this, [this] { ShellBrowser->GoBack(); });
    connect(Command34, &QToolButton::clicked, this, [this] { ShellBrowser->GoForward(); });
}

ShellBrowserPanel::~ShellBrowserPanel() = default;

void ShellBrowserPanel::LoadContents() {
    {
        const QSignalBlocker quiet(cboShellFolders);
        cboShellFolders->clear();
        for (const auto& [key, name] : ShellFolderNames())
            cboShellFolders->addItem(name, key.toInt());
        cboShellFolders->setCurrentIndex(0);
    }
    cboShellFolders_Click();
}

void ShellBrowserPanel::cboShellFolders_Click() {
    Label20->clear();
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const int number = cboShellFolders->currentData().toInt();
    const std::optional<QByteArray> list = m_shell->specialFolderLocation(number);
    if (list) {
        const quint16 size = GetPIDLSize(reinterpret_cast<const uchar*>(list->constData()));
        // Known before the view reports the folder shown, which asks for it.
        m_chosenList = QByteArray(list->constData(), size);
        m_chosenNote = ShellFolderNote(number, GetSpecialFolderPath(*m_shell, number));
        if (size != 0) {
            ShellBrowser->Navigate2(m_chosenList);
            ShellBrowser->setVisible(true);
        }
        Label20->setText(m_chosenNote);
    } else {
        Label20->setText(ShellBrowserTexts::DoesNotExist);
        ShellBrowser->setVisible(false);
    }

    QApplication::restoreOverrideCursor();
}

void ShellBrowserPanel::ShellBrowser_NavigateComplete(const QByteArray& idList) {
    // The path follows the view into the folders opened inside it and through its history; the
    // folder chosen in the list keeps the note the list gave it.
    if (idList == m_chosenList) {
        Label20->setText(m_chosenNote);
        return;
    }
    QString path = m_shell->pathFromIdList(idList);
    // Below the chosen folder its path keeps the letter case the list showed, where the drive
    // may spell it otherwise ("C:\WINDOWS" holding "c:\windows\...").
    const QString& chosen = m_chosenNote;
    const QString below = chosen.endsWith(QLatin1Char('\\')) ? chosen : chosen + QLatin1Char('\\');
    if (path.startsWith(below, Qt::CaseInsensitive)) path = below + path.mid(below.size());
    Label20->setText(path.isEmpty() ? ShellBrowserTexts::NoPath : path);
}
