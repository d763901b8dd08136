/*
 * Fills the combo box from the prefix's drives in the order given. It remembers the row of drive c
 * so that drive can be selected.
 */
#include "ui/DriveList.h"

#include "platform/machine/Prefix.h"

DriveList::DriveList(const Prefix& prefix, QWidget* parent) : QComboBox(parent) {
    int selected = 0;
    for (const DosDrive& drive : prefix.drives()) {
        // count() before addItem is the row this drive is about to take.
        if (drive.letter == QLatin1Char('c')) selected = count();
        addItem(DriveText(drive));
    }
    setCurrentIndex(selected);
}

QString DriveList::DriveText(const DosDrive& drive) {
    QString text = QString(drive.letter) + QLatin1Char(':');
    if (!drive.label.isEmpty()) text += QStringLiteral(" [") + drive.label + QLatin1Char(']');
    return text;
}
