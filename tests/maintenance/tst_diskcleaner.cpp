#include "maintenance/DiskCleaner.h"
#include "maintenance/DiskCleanerPanel.h"
#include "platform/files/MatchSpec.h"
#include "stores/RegionalFormat.h"
#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/FileTree.h"
#include "ui/CheckBoxList.h"
#include "ui/DriveList.h"
#include "ui/frmprogress.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray International(const QByteArray& thousand, const QByteArray& decimal) {
    return AppFixture::Key(
        "Control Panel\\International",
        "\"sDecimal\"=\"" + decimal + "\"\n\"sThousand\"=\"" + thousand + "\"\n");
}

// What the progress window showed while it was loaded.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;
    QString caption;
    int maximum = -1;
    int lastValue = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<frmprogress*>(watched);
        if (window && event->type() == QEvent::Show) {
            ++shown;
            caption = window->windowTitle();
            maximum = window->ProgressBar1->maximum();
        }
        if (window && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            lastValue = window->Value();
        return false;
    }
};

// A machine for the cleaner, with its Trash in a folder of the test on the same file system.
struct CleanerFixture {
    explicit CleanerFixture(const QByteArray& userBody = {}) : app({}, userBody) {}

    QString drivePath(const QString& relative) const {
        return app.temp.path(QStringLiteral("drive_c/") + relative);
    }
    void make(const QStringList& lines) const {
        FileTree::Make(app.temp.path(QStringLiteral("drive_c")), lines);
    }

    AppFixture app;
};

bool Search(DiskCleanerPanel& panel) {
    QSignalSpy finished(&panel, &DiskCleanerPanel::searchFinished);
    panel.Command22->click();
    return finished.wait(20000) || finished.size() == 1;
}

QStringList Texts(const CheckBoxList& list) {
    QStringList out;
    for (int i = 1; i <= list.Count(); ++i) out << list.Text(i);
    return out;
}

// The junk files of a listing order as the cleaner names them.
QStringList DosPaths(const QStringList& order) {
    QStringList out;
    for (QString path : order) {
        if (path.endsWith(QLatin1Char('/'))) continue;
        if (!MatchSpec(path.section(QLatin1Char('/'), -1), JunkFilePatterns)) continue;
        out << QStringLiteral("c:\\") + path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return out;
}

}  // namespace

class tst_DiskCleaner : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }
    void cleanup() { frmprogress::Unload(); }

    void junkPatternsAreTheFixedList() {
        QCOMPARE(JunkFilePatterns.size(), 191);
        QCOMPARE(
            JunkFilePatterns.split(QLatin1Char(';')),
            (QStringList{"*.tmp", "mscreate.dir", "*.$$$",     "*.gid",   "*.shd",      "*.---",
                         "",      "*.001",        "*.002",     "*.~mp",   "~MSSETUP.T", "~$*.DOC",
                         "*.wbk", "*.~",          "~.*",       "~*.*",    "*.old",      "*.bkp",
                         "*.diz", "*.syd",        "*.$*",      "*.fts",   "*.dmp",      "*.chk",
                         "*.bad", "winzip.log",   "rbbad.cab", "ff*.tmp", "fff*.tmp?"}));
    }

    void searchTimeText_data() {
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one and a half") << qint64(1500000000) << "."
                                        << "1.50  seconds";
        QTest::newRow("decimal comma") << qint64(1500000000) << ","
                                       << "1,50  seconds";
        QTest::newRow("half away from zero") << qint64(1005000000) << "."
                                             << "1.01  seconds";
        QTest::newRow("instant") << qint64(4000000) << "."
                                 << "0.00  seconds";
        // A week of uptime makes no difference: no single-precision tick count.
        QTest::newRow("milliseconds count") << qint64(10000000) << "."
                                            << "0.01  seconds";
        QTest::newRow("grouped") << qint64(1234500000000) << "."
                                 << "1,234.50  seconds";
    }

    void searchTimeText() {
        QFETCH(qint64, nanoseconds);
        QFETCH(QString, decimal);
        QFETCH(QString, expected);
        RegionalFormat format;
        format.decimal = decimal;
        QCOMPARE(DiskCleaner::SearchTimeText(nanoseconds, format), expected);
    }

    void searchReportsDosPathsInOrder() {
        CleanerFixture machine;
        machine.make({"windows/temp/~a.tmp", "windows/temp/keep.txt", "windows/MSCREATE.DIR",
                      "windows/system/fffa.tmpx", "windows/system/ffa.tmpx", "Program Files/x.old",
                      "root.chk", ".config/hidden.tmp"});
        DiskCleaner cleaner(machine.app.machine.prefix);
        cleaner.BeginSearch(QStringLiteral("c:\\"), true);
        QStringList found;
        while (!cleaner.SearchFinished()) found += cleaner.TakeFound();
        cleaner.StopSearch();
        found += cleaner.TakeFound();
        QStringList sorted = found;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"c:\\Program Files\\x.old", "c:\\root.chk",
                                      "c:\\windows\\MSCREATE.DIR", "c:\\windows\\system\\fffa.tmpx",
                                      "c:\\windows\\temp\\~a.tmp"}));
        QCOMPARE(found, DosPaths(FileTree::ListingOrder(machine.drivePath({}))));
        const FileSearchParams& params = cleaner.Params();
        QCOMPARE(params.found, qint64(5));
        QCOMPARE(params.root, QStringLiteral("c:\\"));
        QVERIFY(params.recurse);
        QCOMPARE(params.patterns, JunkFilePatterns);
        // drive_c: . .. windows Program Files root.chk .config; windows: . .. temp MSCREATE.DIR
        // system system.ini; temp: . .. ~a.tmp keep.txt; system: . .. fffa.tmpx ffa.tmpx;
        // Program Files: . .. x.old
        QCOMPARE(params.scanned, qint64(6 + 6 + 4 + 4 + 3));
    }

    void moveToRecycleBin() {
        CleanerFixture machine;
        machine.make({"windows/temp/~a.tmp 7", "windows/temp/~b.tmp"});
        DiskCleaner cleaner(machine.app.machine.prefix);
        QString why;
        QVERIFY2(cleaner.MoveToRecycleBin(QStringLiteral("C:\\WINDOWS\\TEMP\\~A.TMP"), true, &why),
                 qPrintable(why));
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/~a.tmp"))));
        QCOMPARE(QFileInfo(m_data.filePath(QStringLiteral("Trash/files/~a.tmp"))).size(), 7);

        QVERIFY(
            !cleaner.MoveToRecycleBin(QStringLiteral("c:\\windows\\temp\\gone.tmp"), true, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!cleaner.MoveToRecycleBin(QStringLiteral("q:\\x.tmp"), true, &why));

        // Without NoConfirm the user is asked first, and No keeps the file.
        MessageBoxAnswers answers;
        answers.queue(modDialogs::vbNo);
        QVERIFY(!cleaner.MoveToRecycleBin(QStringLiteral("c:\\windows\\temp\\~b.tmp"), false));
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].text,
                 QStringLiteral("Are you sure you want to send '~b.tmp' to the Recycle Bin?"));
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/~b.tmp"))));
    }

    void panelLoadsWithSubfoldersChecked() {
        CleanerFixture machine;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(!panel.Check15->isChecked());
        panel.LoadContents();
        QVERIFY(panel.Check15->isChecked());
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("c:"));
        QCOMPARE(panel.title(), QStringLiteral("Disk Cleaner"));
        QCOMPARE(panel.objectName(), QStringLiteral("Frame21"));
    }

    void panelFitsItsPlace() {
        CleanerFixture machine;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QCOMPARE(LayoutProblems(panel, QStringLiteral("diskcleaner")), QStringList());
    }

    void beginSearchFillsTheListAndTheCounters() {
        CleanerFixture machine(International(".", ","));
        QStringList lines;
        for (int i = 0; i < 1100; ++i) lines << QStringLiteral("windows/temp/f%1.txt").arg(i);
        lines << "windows/temp/~a.tmp"
              << "windows/b.old"
              << "c.chk";
        machine.make(lines);
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.Text6->setText(QStringLiteral("old"));

        QSignalSpy finished(&panel, &DiskCleanerPanel::searchFinished);
        panel.Command22->click();
        // The hourglass over the whole application, and the panel's controls wait.
        QVERIFY(panel.Searching());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!panel.Command22->isEnabled());
        QVERIFY(!panel.Command25->isEnabled());
        QVERIFY(panel.Text6->text().isEmpty());
        QVERIFY(finished.wait(20000));

        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(panel.Command22->isEnabled());
        QCOMPARE(panel.ListView2->Count(), 3);
        QCOMPARE(Texts(*panel.ListView2), DosPaths(FileTree::ListingOrder(machine.drivePath({}))));
        // drive_c: . .. windows c.chk; windows: . .. temp b.old system.ini; temp: . .. 1101
        QCOMPARE(panel.Text4->text(), QStringLiteral("1.112"));
        QCOMPARE(panel.Text5->text(), QStringLiteral("3"));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,\\d\\d  seconds$"))
                     .match(panel.Text6->text())
                     .hasMatch(),
                 qPrintable(panel.Text6->text()));
        for (int i = 1; i <= 3; ++i) QVERIFY(!panel.ListView2->Checked(i));

        // Without subfolders only the root is searched; a new search clears the list.
        panel.Check15->setChecked(false);
        QVERIFY(Search(panel));
        QCOMPARE(Texts(*panel.ListView2), QStringList{QStringLiteral("c:\\c.chk")});
        QCOMPARE(panel.Text4->text(), QStringLiteral("4"));
    }

    void driveWithoutMediumFindsNothing() {
        CleanerFixture machine;
        machine.app.temp.link(QStringLiteral("dosdevices/a:"),
                              machine.app.temp.path(QStringLiteral("no-floppy")));
        MessageBoxAnswers answers;
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.Drive1->setCurrentIndex(0);
        QCOMPARE(panel.Drive1->Drive(), QStringLiteral("a:"));
        QVERIFY(Search(panel));
        QCOMPARE(panel.Text4->text(), QStringLiteral("0"));
        QCOMPARE(panel.Text5->text(), QStringLiteral("0"));
        QVERIFY(panel.Text6->text().endsWith(QLatin1String("  seconds")));
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(answers.shown().isEmpty());
    }

    void selectAllAndUnselectAll() {
        CleanerFixture machine;
        machine.make({"a.tmp", "b.tmp", "c.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        QCOMPARE(panel.ListView2->Count(), 3);
        panel.Command23->click();
        for (int i = 1; i <= 3; ++i) QVERIFY(panel.ListView2->Checked(i));
        panel.Command24->click();
        for (int i = 1; i <= 3; ++i) QVERIFY(!panel.ListView2->Checked(i));
    }

    void deleteSelectedFiles() {
        CleanerFixture machine;
        machine.make({"windows/temp/one.tmp 3", "windows/temp/two.tmp 4", "three.old 5"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        panel.LoadContents();
        QVERIFY(Search(panel));
        QCOMPARE(panel.ListView2->Count(), 3);
        const QString counters = panel.Text4->text() + panel.Text5->text() + panel.Text6->text();

        // No keeps everything.
        MessageBoxAnswers answers;
        answers.queue(modDialogs::vbNo);
        panel.Command23->click();
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].text,
                 QStringLiteral("Are you sure you want to delete these files?"));
        QCOMPARE(answers.shown()[0].flags, int(modDialogs::vbQuestion | modDialogs::vbYesNo));
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Veltrane"));
        QCOMPARE(panel.ListView2->Count(), 3);

        // Yes moves the ticked files to the Trash and empties the list.
        int kept = 0;
        for (int i = 1; i <= 3; ++i)
            if (panel.ListView2->Text(i).endsWith(QLatin1String("two.tmp"))) {
                panel.ListView2->SetChecked(i, false);
                kept = i;
            }
        QVERIFY(kept > 0);
        answers.clear();
        ProgressWatch progress;
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.caption, QStringLiteral("Deleting Files"));
        QCOMPARE(progress.maximum, 3);
        QVERIFY(!frmprogress::Instance());
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/one.tmp"))));
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("three.old"))));
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("windows/temp/two.tmp"))));
        QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("Trash/files/one.tmp"))));
        QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("Trash/files/three.old"))));
        QCOMPARE(panel.Text4->text() + panel.Text5->text() + panel.Text6->text(), counters);
    }

    void deleteWithNothingTickedOrNothingListed() {
        CleanerFixture machine;
        machine.make({"a.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        MessageBoxAnswers answers;
        {
            ProgressWatch progress;
            panel.Command25->click();
            QCOMPARE(progress.shown, 1);
            QCOMPARE(progress.maximum, 1);
        }
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("a.tmp"))));

        // On an empty list it still asks, shows and unloads the window.
        ProgressWatch progress;
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(progress.shown, 1);
        QCOMPARE(progress.caption, QStringLiteral("Deleting Files"));
        QVERIFY(!frmprogress::Instance());
        QVERIFY(QFileInfo::exists(machine.drivePath(QStringLiteral("a.tmp"))));
    }

    void filesThatStayAreNamedAfterTheDeletion() {
        CleanerFixture machine;
        machine.make({"gone.tmp", "here.tmp"});
        DiskCleanerPanel panel(machine.app.machine.ctx);
        QVERIFY(Search(panel));
        panel.Command23->click();
        QFile::remove(machine.drivePath(QStringLiteral("gone.tmp")));
        MessageBoxAnswers answers;
        panel.Command25->click();
        QCOMPARE(answers.shown().size(), 2);
        const auto& warning = answers.shown()[1];
        QCOMPARE(warning.flags, int(modDialogs::vbExclamation));
        QVERIFY(
            warning.text.startsWith(QStringLiteral("These files could not be moved to the Recycle "
                                                   "Bin and were left where they are:\r\n\r\n"
                                                   "c:\\gone.tmp (")));
        QVERIFY(!warning.text.contains(QLatin1String("here.tmp")));
        QCOMPARE(panel.ListView2->Count(), 0);
        QVERIFY(!QFileInfo::exists(machine.drivePath(QStringLiteral("here.tmp"))));
    }

    // The picture of the panel (VELTRANE_SCREENSHOT names the file to write).
    void render() {
        QTemporaryDir pictures;
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        if (out.isEmpty()) out = pictures.filePath(QStringLiteral("panel.png"));
        CleanerFixture machine;
        machine.app.temp.write(QStringLiteral("drive_c/.windows-label"), "WIN98SE");
        machine.make({"windows/temp/~DF1A2B.tmp", "windows/temp/~WRS0003.tmp",
                      "windows/temp/msdownld.tmp/setup.tmp", "windows/MSCREATE.DIR",
                      "windows/system/ffastun.ffa", "windows/system/FFASTUN0.TMP",
                      "windows/help/windows.GID", "windows/SYSTEM.OLD", "SCANDISK.CHK",
                      "FILE0001.CHK", "My Documents/~$Letter.doc", "My Documents/Letter.doc",
                      "My Documents/Report.wbk", "Program Files/WinZip/winzip.log",
                      "Program Files/WinZip/WINZIP32.EXE",
                      "windows/Temporary Internet Files/x.htm"});
        QWidget window;
        window.resize(kPanelWidth, kPanelHeight);
        DiskCleanerPanel panel(machine.app.machine.ctx, &window);
        panel.LoadContents();
        panel.setGeometry(0, 0, kPanelWidth, kPanelHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Search(panel));
        for (int i = 1; i <= panel.ListView2->Count(); i += 2) panel.ListView2->SetChecked(i, true);
        QVERIFY(panel.grab().save(out));
    }
};

QTEST_MAIN(tst_DiskCleaner)
#include "tst_diskcleaner.moc"
