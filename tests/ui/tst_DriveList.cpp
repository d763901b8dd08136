/*
 * Tests DriveList over a prefix's dosdevices links. Each drive letter appears, followed in
 * brackets by the label from its target folder's .windows-label file without the trailing newline.
 * Drive() gives the entry for c:, or the first entry when there is no c:.
 */
#include "platform/machine/Prefix.h"
#include "support/core/TempPrefix.h"
#include "ui/DriveList.h"

#include <QtTest>

class tst_DriveList : public QObject {
    Q_OBJECT

private slots:
    void showsTheDrivesAsWindowsDoes() {
        TempPrefix machine;
        machine.write(QStringLiteral("cdrom/.windows-label"), "WIN98SE\n");
        machine.link(QStringLiteral("dosdevices/d:"), machine.path(QStringLiteral("cdrom")));
        machine.link(QStringLiteral("dosdevices/a:"), machine.path(QStringLiteral("floppy")));
        machine.write(QStringLiteral("drive_c/.windows-label"), "SYSTEM");
        const Prefix prefix(machine.dir());
        DriveList list(prefix);
        QStringList texts;
        for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
        // The floppy has no medium now and stays in the list.
        QCOMPARE(texts, (QStringList{QStringLiteral("a:"), QStringLiteral("c: [SYSTEM]"),
                                     QStringLiteral("d: [WIN98SE]")}));
        QCOMPARE(list.Drive(), QStringLiteral("c: [SYSTEM]"));
    }

    void withoutDriveCTheFirstIsSelected() {
        TempPrefix machine;
        // With the c: link removed, e: and f: both point at drive_c, which has no label file. Both
        // therefore appear bare, and e:, the first, is selected.
        QFile::remove(machine.path(QStringLiteral("dosdevices/c:")));
        machine.link(QStringLiteral("dosdevices/e:"), machine.path(QStringLiteral("drive_c")));
        machine.link(QStringLiteral("dosdevices/f:"), machine.path(QStringLiteral("drive_c")));
        DriveList list{Prefix(machine.dir())};
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.Drive(), QStringLiteral("e:"));
    }
};

QTEST_MAIN(tst_DriveList)
#include "tst_DriveList.moc"
