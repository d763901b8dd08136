#pragma once

#include <QIcon>

struct ShellItem;
class QStyle;

// The icon of a shell entry in the folder view and the folder browser.
QIcon ShellItemIcon(const ShellItem& item, const QStyle& style);
