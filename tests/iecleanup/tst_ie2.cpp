/*
 * Exercises the IE2 window, which loads the Cache and Favorites entries of the user's User Shell
 * Folders key into two boxes and saves them back. Each test seeds a fixture machine's user hive
 * with registry text and builds the window on its context. It then drives the buttons with
 * simulated clicks and checks the hive, read back as text through Values, or the message boxes
 * that MessageBoxAnswers records. Browse tests register a WhenFolderDialogOpens callback before
 * clicking, so the folder dialog is answered from inside its own modal run. Windows expected to
 * close themselves are created on the heap and watched through QPointer, because the tests expect
 * closing to destroy them.
 */
#include "iecleanup/IE2.h"
#include "iecleanup/XQBrowseFolders.h"
#include "platform/shell/ShellNamespace.h"
#include "support/AppFixture.h"
#include "support/FolderDialogDriver.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/FakeWineServer.h"
#include "support/core/TestPaths.h"
#include "ui/modDialogs.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QByteArray kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const QByteArray kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Builds hive text holding both keys: the first argument's value lines under User Shell Folders,
// the second's under Shell Folders. An empty argument still yields that key's header.
QByteArray Folders(const QByteArray& userShell, const QByteArray& shell) {
    return AppFixture::Key(kUserShellFolders, userShell) + AppFixture::Key(kShellFolders, shell);
}

// The two keys hold different paths, the "Old" ones only under Shell Folders, so a test can tell
// which key the window read. Favorites is an unexpanded str(2) value that still holds %windir%.
const QByteArray kWin98Folders = Folders(
    "\"Cache\"=\"C:\\\\WINDOWS\\\\Temporary Internet Files\"\n"
    "\"Favorites\"=str(2):\"%windir%\\\\Favorites\"\n",
    "\"Cache\"=\"C:\\\\WINDOWS\\\\Old Cache\"\n"
    "\"Favorites\"=\"C:\\\\WINDOWS\\\\Old Favorites\"\n");

// The value lines of a key in the user hive as it is on disk now.
QStringList Values(const AppFixture& m, const QByteArray& key) {
    // Key names appear in the hive text with each backslash doubled, so the header to match is
    // escaped the same way.
    QByteArray escaped = key;
    escaped.replace("\\", "\\\\");
    const QList<QByteArray> lines = m.userHive().split('\n');
    QStringList out;
    bool inside = false;
    for (const QByteArray& line : lines) {
        // Every section header resets the flag. Matching the closing bracket keeps a longer key
        // name with the same prefix from counting as this key.
        if (line.startsWith('[')) {
            inside = line.startsWith("[" + escaped + "]");
            continue;
        }
        // Only lines starting with a quote are value lines. Blank and other lines inside the
        // section are skipped.
        if (inside && line.startsWith('"')) out << QString::fromUtf8(line);
    }
    return out;
}

void MakeFolder(AppFixture& m, const QString& dos) {
    // The DOS path is mapped into the prefix on the host before the folders are created. A failed
    // QVERIFY here returns only from this helper, so the calling test goes on running.
    QVERIFY(QDir().mkpath(m.machine.prefix.toHost(dos)));
}

}  // namespace

class tst_IE2 : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application alive when a test window closes itself, which several tests rely on
    // while they poll with QTRY_VERIFY.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void windowAndControls();
    void loadsTheUserShellFolders_data();
    void loadsTheUserShellFolders();
    void saveWritesBothKeysAndCloses();
    void saveWithoutTheKeysWritesNothing();
    void emptyBoxIsRefused_data();
    void emptyBoxIsRefused();
    void failedWriteIsReported();
    void cancelWritesNothing();
    void browseCancelKeepsTheText();
    void browseOpensOnTheBoxFolderAndTakesTheChoice();
    void browseVirtualFolderKeepsTheText();
    void folderDialogTakesTheToolsColours();
    void render();
};

void tst_IE2::windowAndControls() {
    AppFixture m({}, kWin98Folders);
    IE2 window(m.machine.ctx);
    QCOMPARE(window.windowTitle(), QStringLiteral("Internet Explorer "));
    QCOMPARE(window.Frame1->title(), QStringLiteral("Change Default Directories"));
    QCOMPARE(window.Label1->text(), QStringLiteral("Cache"));
    QCOMPARE(window.Label3->text(), QStringLiteral("Favorites"));
    QCOMPARE(window.Command1->text(), QStringLiteral("..."));
    QCOMPARE(window.Command1->toolTip(), QStringLiteral("Browse for cache directory"));
    QCOMPARE(window.Command4->text(), QStringLiteral("..."));
    QCOMPARE(window.Command4->toolTip(), QStringLiteral("Browse for favorites directory"));
    QCOMPARE(window.Command5->text(), QStringLiteral("Save Default Directories"));
    QCOMPARE(window.Command5->toolTip(), QStringLiteral("Save directory changes to the registry"));
    QCOMPARE(window.Command6->text(), QStringLiteral("Cancel"));
    QVERIFY(!window.isModal());
    QVERIFY(!window.Text1->isReadOnly());
    // The host keeps the picker's saved properties, a new instance's until one changes.
    QCOMPARE(window.XQProperties.ReadProperty(QStringLiteral("Caption"), {}).toString(),
             QStringLiteral("Please select a directory:"));
    // Starts false and is expected to turn true after a browse that sets a folder (see
    // browseOpensOnTheBoxFolderAndTakesTheChoice).
    QVERIFY(!window.PropertiesChanged);
}

void tst_IE2::loadsTheUserShellFolders_data() {
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("favorites");

    // The boxes show the User Shell Folders values as stored, with %windir% not expanded.
    QTest::newRow("User Shell Folders, unexpanded")
        << kWin98Folders << "C:\\WINDOWS\\Temporary Internet Files"
        << "%windir%\\Favorites";
    // Only Shell Folders has values here, and both boxes stay empty.
    QTest::newRow("Shell Folders are never read")
        << Folders("", "\"Cache\"=\"C:\\\\X\"\n\"Favorites\"=\"C:\\\\Y\"\n") << ""
        << "";
    // No hive text at all: both keys are missing and both boxes are empty.
    QTest::newRow("no key") << QByteArray() << ""
                            << "";
}

void tst_IE2::loadsTheUserShellFolders() {
    QFETCH(QByteArray, user);
    QFETCH(QString, cache);
    QFETCH(QString, favorites);

    AppFixture m({}, user);
    IE2 window(m.machine.ctx);
    QCOMPARE(window.Text1->text(), cache);
    QCOMPARE(window.Text3->text(), favorites);
}

void tst_IE2::saveWritesBothKeysAndCloses() {
    AppFixture m({}, kWin98Folders);
    MessageBoxAnswers answers;
    // On the heap because Save closes the window and the test expects it to be destroyed. The
    // QPointer turns null when that happens.
    auto* window = new IE2(m.machine.ctx);
    QPointer<IE2> alive(window);
    window->show();
    window->Text1->setText(QStringLiteral("D:\\Net Cache"));
    QTest::mouseClick(window->Command5, Qt::LeftButton);

    // Both keys receive the same lines, each written as str(2). This holds even for Cache, which
    // was seeded as a plain string, and for Shell Folders, which now also keeps %windir%
    // unexpanded.
    const QStringList expected{QStringLiteral("\"Cache\"=str(2):\"D:\\\\Net Cache\""),
                               QStringLiteral("\"Favorites\"=str(2):\"%windir%\\\\Favorites\"")};
    QCOMPARE(Values(m, kUserShellFolders), expected);
    QCOMPARE(Values(m, kShellFolders), expected);
    // A successful save shows no message box.
    QVERIFY(answers.shown().isEmpty());
    // Closed and gone.
    QTRY_VERIFY(alive.isNull());
}

// With neither key in the hive, Save writes nothing and shows nothing, yet still closes the
// window.
void tst_IE2::saveWithoutTheKeysWritesNothing() {
    AppFixture m;
    MessageBoxAnswers answers;
    const QByteArray before = m.userHive();
    auto* window = new IE2(m.machine.ctx);
    QPointer<IE2> alive(window);
    window->show();
    window->Text1->setText(QStringLiteral("C:\\Cache"));
    window->Text3->setText(QStringLiteral("C:\\Favorites"));
    QTest::mouseClick(window->Command5, Qt::LeftButton);
    QCOMPARE(m.userHive(), before);
    QVERIFY(answers.shown().isEmpty());
    QTRY_VERIFY(alive.isNull());
}

void tst_IE2::emptyBoxIsRefused_data() {
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("favorites");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The focus column names the box expected to hold focus after the refusal.
    QTest::newRow("cache") << ""
                           << "C:\\Fav"
                           << "The Cache box is empty. Type a folder or choose one with its "
                              "\"...\" button. Nothing has been saved."
                           << "Text1";
    QTest::newRow("favorites") << "C:\\Cache"
                               << ""
                               << "The Favorites box is empty. Type a folder or choose one with "
                                  "its \"...\" button. Nothing has been saved."
                               << "Text3";
    // A box with only blanks counts as empty.
    QTest::newRow("blanks only") << "   "
                                 << "C:\\Fav"
                                 << "The Cache box is empty. Type a folder or choose one with "
                                    "its \"...\" button. Nothing has been saved."
                                 << "Text1";
    // When both boxes are empty, one combined message is shown and focus goes to the Cache box.
    QTest::newRow("both") << ""
                          << ""
                          << "The Cache and Favorites boxes are empty. Type a folder into each "
                             "or choose one with its \"...\" button. Nothing has been saved."
                          << "Text1";
}

void tst_IE2::emptyBoxIsRefused() {
    QFETCH(QString, cache);
    QFETCH(QString, favorites);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    AppFixture m({}, kWin98Folders);
    const QByteArray before = m.userHive();
    MessageBoxAnswers answers;
    IE2 window(m.machine.ctx);
    window.show();
    // The window must be exposed and active, or focusWidget would not report the box that was
    // given focus.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.Text1->setText(cache);
    window.Text3->setText(favorites);
    QTest::mouseClick(window.Command5, Qt::LeftButton);

    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(answers.shown().first().flags, int(modDialogs::vbExclamation));
    QCOMPARE(answers.shown().first().title, QStringLiteral("Veltrane"));
    // A refused save leaves the hive byte for byte as it was, and the window stays open.
    QCOMPARE(m.userHive(), before);
    QVERIFY(window.isVisible());
    QCOMPARE(window.focusWidget()->objectName(), focus);
}

void tst_IE2::failedWriteIsReported() {
    AppFixture m({}, kWin98Folders);
    MessageBoxAnswers answers;
    IE2 window(m.machine.ctx);
    window.show();
    window.Text1->setText(QStringLiteral("D:\\Cache"));
    // The server starts after the window has already read the hive, so only the write on Save
    // meets a running Wine and fails.
    FakeWineServer server(m.temp.dir());
    QVERIFY(server.start());
    QTest::mouseClick(window.Command5, Qt::LeftButton);
    server.stop();

    QCOMPARE(answers.shown().size(), 1);
    const QString text = answers.shown().first().text;
    // The message starts with a fixed sentence and names the user.reg file it could not write.
    QVERIFY2(text.startsWith(QStringLiteral("The default directories could not be saved:\r\n\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("user.reg")), qPrintable(text));
    QCOMPARE(answers.shown().first().flags, int(modDialogs::vbCritical));
    // The window stays with the user's folders, to try again.
    QVERIFY(window.isVisible());
    QCOMPARE(window.Text1->text(), QStringLiteral("D:\\Cache"));
    // The failure reaches the user only through the message box. Nothing is added to the machine's
    // failure list.
    QVERIFY(m.machine.failures.isEmpty());
    // The registry still holds the seeded Cache value.
    QCOMPARE(Values(m, kUserShellFolders).first(),
             QStringLiteral("\"Cache\"=\"C:\\\\WINDOWS\\\\Temporary Internet Files\""));
}

void tst_IE2::cancelWritesNothing() {
    AppFixture m({}, kWin98Folders);
    const QByteArray before = m.userHive();
    auto* window = new IE2(m.machine.ctx);
    QPointer<IE2> alive(window);
    window->show();
    window->Text1->setText(QStringLiteral("D:\\Elsewhere"));
    // Cancel closes and destroys the window without writing the edited box.
    QTest::mouseClick(window->Command6, Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(m.userHive(), before);

    // Opened again, it shows the registry's values.
    IE2 again(m.machine.ctx);
    QCOMPARE(again.Text1->text(), QStringLiteral("C:\\WINDOWS\\Temporary Internet Files"));
}

void tst_IE2::browseCancelKeepsTheText() {
    AppFixture m({}, kWin98Folders);
    IE2 window(m.machine.ctx);
    window.show();
    window.Text3->setText(QStringLiteral("typed by hand"));
    // The callback runs once the folder dialog is open and cancels it. The box keeps the text it
    // had before the browse.
    WhenFolderDialogOpens([](FolderBrowserDialog& dialog) { dialog.CancelButton->click(); });
    QTest::mouseClick(window.Command4, Qt::LeftButton);
    QCOMPARE(window.Text3->text(), QStringLiteral("typed by hand"));
}

void tst_IE2::browseOpensOnTheBoxFolderAndTakesTheChoice() {
    AppFixture m({}, kWin98Folders);
    MakeFolder(m, QStringLiteral("C:\\WINDOWS\\Temporary Internet Files"));
    MakeFolder(m, QStringLiteral("C:\\Net\\Cache"));
    const ShellNamespace shell(m.machine.prefix, m.machine.environment);
    IE2 window(m.machine.ctx);
    window.show();
    // Different case and a trailing backslash in the box still let the dialog open on the existing
    // folder. The dialog reports that folder as shown at the check after the click.
    window.Text1->setText(QStringLiteral("c:\\windows\\temporary internet files\\"));
    QString opened;
    QString title;
    // Starts true, so the check after the click proves the callback actually ran and found the
    // status label hidden.
    bool statusShown = true;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        opened = shell.pathFromIdList(dialog.SelectedIdList());
        title = dialog.TitleLabel->text();
        statusShown = dialog.StatusLabel->isVisible();
        // Selects another existing folder by its id list. OK then puts that folder's DOS path into
        // the box.
        QVERIFY(dialog.SelectIdList(*shell.idListFromPath(QStringLiteral("C:\\Net\\Cache"))));
        dialog.OKButton->click();
    });
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QCOMPARE(opened, QStringLiteral("C:\\windows\\Temporary Internet Files"));
    QCOMPARE(title, QStringLiteral("Select a folder:"));
    QVERIFY(!statusShown);
    QCOMPARE(window.Text1->text(), QStringLiteral("C:\\Net\\Cache"));
    QVERIFY(window.PropertiesChanged);
}

// The Network folder has no file-system path, so choosing it with OK leaves the box unchanged.
void tst_IE2::browseVirtualFolderKeepsTheText() {
    AppFixture m({}, kWin98Folders);
    const ShellNamespace shell(m.machine.prefix, m.machine.environment);
    IE2 window(m.machine.ctx);
    window.show();
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QVERIFY(dialog.SelectIdList(*shell.specialFolderLocation(CSIDL_NETWORK)));
        dialog.OKButton->click();
    });
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    QCOMPARE(window.Text1->text(), QStringLiteral("C:\\WINDOWS\\Temporary Internet Files"));
}

void tst_IE2::folderDialogTakesTheToolsColours() {
    AppFixture m({}, kWin98Folders);
    const QColor teal(0, 128, 128);
    // The base colour is global, so it is put back to white before the comparison. A failing
    // QCOMPARE returns at once and would otherwise leave teal set for the tests that follow.
    modDialogs::SetBaseColour(teal);
    IE2 window(m.machine.ctx);
    window.show();
    QColor background;
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        background = dialog.palette().color(QPalette::Window);
        dialog.reject();
    });
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    modDialogs::SetBaseColour(Qt::white);
    QCOMPARE(background, teal);
    // The window itself keeps its own colours.
    QVERIFY(window.palette().color(QPalette::Window) != teal);
}

// Saves pictures of the window and of the folder dialog, and checks that each visible control is
// at least its minimum size hint.
void tst_IE2::render() {
    AppFixture m({}, kWin98Folders);
    m.machine.ctx.appFolder = buildAppDir();
    IE2 window(m.machine.ctx);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir pictures;
    QVERIFY(window.grab().save(picturePath(pictures.path(), QStringLiteral("ie2.png"))));
    // Every control fits.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QSize need = w->minimumSizeHint();
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(w->objectName()));
    }

    const ShellNamespace shell(m.machine.prefix, m.machine.environment);
    // Creates these folders so the dialog's tree has entries to draw in its picture.
    MakeFolder(m, QStringLiteral("C:\\WINDOWS\\Temporary Internet Files"));
    MakeFolder(m, QStringLiteral("C:\\WINDOWS\\Favorites"));
    MakeFolder(m, QStringLiteral("C:\\WINDOWS\\FONTS"));
    MakeFolder(m, QStringLiteral("C:\\Program Files"));
    WhenFolderDialogOpens([&](FolderBrowserDialog& dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(
            dialog.grab().save(picturePath(pictures.path(), QStringLiteral("folder-dialog.png"))));
        dialog.reject();
    });
    QTest::mouseClick(window.Command1, Qt::LeftButton);
}

QTEST_MAIN(tst_IE2)
#include "tst_ie2.moc"
