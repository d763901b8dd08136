/*
 * Wraps the shell's folder browser dialog as a fixed-size widget with six saved properties.
 * BrowseFolders copies those properties into the module state that XQmodMain's callback reads,
 * shows the dialog, then turns the chosen item id list into a path. While the dialog is open,
 * setEnableOK and setStatusText also write that state, so changes made by a SelectionChanged
 * handler reach the open dialog. ReadProperties and WriteProperties move the same six properties
 * through the host's PropertyBag.
 */
#include "iecleanup/XQBrowseFolders.h"

#include "iecleanup/PropertyBag.h"
#include "iecleanup/XQmodMain.h"
#include "platform/shell/ShellNamespace.h"
#include "ui/FolderBrowserDialog.h"

#include <QPainter>
#include <QStyle>

namespace {

// 15 twips to the pixel.
constexpr int kTwipsPerPixel = 15;

}  // namespace

XQBrowseFolders::XQBrowseFolders(const ShellNamespace& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_Caption(QStringLiteral("Please select a directory:")) {
    setObjectName(QStringLiteral("XQBrowseFolders"));
    // 705 / 15 = 47 by 465 / 15 = 31 pixels; integer division drops any remainder.
    setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
}

void XQBrowseFolders::setStyle(int value) {
    m_Style = value;
    emit PropertyChanged(QStringLiteral("Style"));
}

void XQBrowseFolders::setCaption(const QString& value) {
    m_Caption = value;
    emit PropertyChanged(QStringLiteral("Caption"));
}

void XQBrowseFolders::setShowStatus(bool value) {
    m_ShowStatus = value;
    emit PropertyChanged(QStringLiteral("ShowStatus"));
}

void XQBrowseFolders::setEnableOK(bool value) {
    m_EnableOK = value;
    // The shared state is what the callback applies after raising SelectionChanged, so a handler's
    // change shows at once.
    XQmodMain::State().EnableOK = value;
    emit PropertyChanged(QStringLiteral("EnableOK"));
}

void XQBrowseFolders::setStatusText(const QString& value) {
    m_StatusText = value;
    XQmodMain::State().StatusText = value;
    emit PropertyChanged(QStringLiteral("StatusText"));
}

void XQBrowseFolders::setInitialDir(const QString& value) {
    m_InitialDir = value;
    emit PropertyChanged(QStringLiteral("InitialDir"));
}

QString XQBrowseFolders::BrowseFolders(QWidget* hWnd_Of_Owner) {
    XQmodMain::SharedState& state = XQmodMain::State();
    // A second call while a dialog is open returns at once with an empty path and leaves the open
    // dialog's state as it is.
    if (state.DialogOpen) return {};
    state.EnableOK = m_EnableOK;
    state.ShowStatus = m_ShowStatus;
    state.StatusText = m_StatusText;
    state.control = this;
    state.shell = &m_shell;
    // Every field the callback reads is set before the dialog is created, because the callback
    // uses them from the dialog's first, ready message on.
    state.InitialDir = XQmodMain::NormaliseInitialDir(m_InitialDir);

    FolderBrowserDialog::BrowseInfo info;
    info.hwndOwner = hWnd_Of_Owner;
    // For the desktop style pidlRoot is left unset. For any other style, a folder the shell cannot
    // locate gives an empty id list.
    if (m_Style != CSIDL_DESKTOP)
        info.pidlRoot = m_shell.specialFolderLocation(m_Style).value_or(QByteArray());
    info.lpszTitle = m_Caption;
    info.ulFlags = FolderBrowserDialog::BIF_RETURNONLYFSDIRS |
                   (m_ShowStatus ? FolderBrowserDialog::BIF_STATUSTEXT : 0);
    info.lpfn = XQmodMain::BrowseCallbackProc;

    state.DialogOpen = true;
    const std::optional<QByteArray> chosen = FolderBrowserDialog::Browse(m_shell, info);
    state.DialogOpen = false;
    const QString path = chosen ? m_shell.pathFromIdList(*chosen) : QString();
    // m_EnableOK is read after the dialog closes, so a handler that disabled OK at the last
    // selection makes the call return empty.
    return m_EnableOK ? path : QString();
}

QString XQBrowseFolders::Path() const {
    const std::optional<QByteArray> list = m_shell.specialFolderLocation(m_Style);
    return list ? m_shell.pathFromIdList(*list) : QString();
}

void XQBrowseFolders::ReadProperties(const PropertyBag& bag) {
    // A bag without Caption leaves the caption empty, not the constructor's text.
    m_Style = bag.ReadProperty(QStringLiteral("Style"), 0).toInt();
    m_Caption = bag.ReadProperty(QStringLiteral("Caption"), QString()).toString();
    m_StatusText = bag.ReadProperty(QStringLiteral("StatusText"), QString()).toString();
    m_InitialDir = bag.ReadProperty(QStringLiteral("InitialDir"), QString()).toString();
    m_ShowStatus = bag.ReadProperty(QStringLiteral("ShowStatus"), false).toBool();
    m_EnableOK = bag.ReadProperty(QStringLiteral("EnableOK"), true).toBool();
}

void XQBrowseFolders::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Style"), m_Style);
    bag.WriteProperty(QStringLiteral("Caption"), m_Caption);
    bag.WriteProperty(QStringLiteral("StatusText"), m_StatusText);
    bag.WriteProperty(QStringLiteral("InitialDir"), m_InitialDir);
    bag.WriteProperty(QStringLiteral("ShowStatus"), m_ShowStatus);
    bag.WriteProperty(QStringLiteral("EnableOK"), m_EnableOK);
}

void XQBrowseFolders::RaiseSelectionChanged(const QString& CurrentPath) {
    emit SelectionChanged(CurrentPath);
}

void XQBrowseFolders::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The style's open-folder icon is drawn scaled to the whole widget.
    style()->standardIcon(QStyle::SP_DirOpenIcon).paint(&p, rect());
}
