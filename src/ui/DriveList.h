#pragma once

#include <QComboBox>

class Prefix;
struct DosDrive;

// The machine's drives as Windows' drive list shows them: "c: [WIN98]", lower-case letter,
// colon, and the volume label in brackets where the drive has one, in letter order. A drive
// whose target is missing (no medium) is listed too. The drive C: is selected at first.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(const Prefix& prefix, QWidget* parent = nullptr);

    // The text of the selected drive; its first two characters are the letter and the colon.
    QString Drive() const { return currentText(); }
    static QString DriveText(const DosDrive& drive);
};
