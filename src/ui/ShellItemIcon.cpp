/*
 * Maps a shell entry to one of the current style's standard icons. The icon is chosen first by the
 * entry's kind and, for virtual folders, by its CSIDL. Every icon passes through large, which adds
 * a 32-pixel picture when the style offers only smaller ones, so the icons in one view keep one
 * size.
 */
#include "ui/ShellItemIcon.h"

#include "platform/shell/ShellNamespace.h"

#include <QStyle>

namespace {

// The size the folder view shows its icons at.
constexpr int kLargeIcon = 32;

// Some of the style's icons come at 16 pixels only; the icon view would show them at that size
// among large ones.
QIcon large(const QIcon& icon) {
    // Takes the widest size on offer, and an icon with no sizes is returned unchanged. Example:
    // with only 16x16 on offer, that pixmap is smooth-scaled to 32x32 and added beside the sizes
    // already there.
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) return icon;
    QSize biggest;
    for (const QSize& size : sizes)
        if (size.width() > biggest.width()) biggest = size;
    if (biggest.width() >= kLargeIcon) return icon;
    QIcon out(icon);
    out.addPixmap(icon.pixmap(biggest).scaled(kLargeIcon, kLargeIcon, Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation));
    return out;
}

QIcon standard(const QStyle& style, QStyle::StandardPixmap pixmap) {
    return large(style.standardIcon(pixmap));
}

}  // namespace

QIcon ShellItemIcon(const ShellItem& item, const QStyle& style) {
    switch (item.kind) {
        case ShellItem::Folder:
            return standard(style, QStyle::SP_DirIcon);
        case ShellItem::File:
        case ShellItem::TrashedItem:
            return standard(style, QStyle::SP_FileIcon);
        case ShellItem::Drive:
            return standard(style, QStyle::SP_DriveHDIcon);
        // Virtual folders have no icon of their own kind and fall through to the CSIDL switch.
        case ShellItem::VirtualFolder:
            break;
    }
    switch (item.csidl) {
        case CSIDL_DESKTOP:
            return standard(style, QStyle::SP_DesktopIcon);
        case CSIDL_DRIVES:
            return standard(style, QStyle::SP_ComputerIcon);
        case CSIDL_NETWORK:
        case CSIDL_INTERNET:
            return standard(style, QStyle::SP_DriveNetIcon);
        case CSIDL_BITBUCKET:
            return standard(style, QStyle::SP_TrashIcon);
        // Any CSIDL not listed gets the linked-folder icon.
        default:
            return standard(style, QStyle::SP_DirLinkIcon);
    }
}
