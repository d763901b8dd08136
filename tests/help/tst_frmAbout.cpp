/*
 * Qt Test cases for the about box. Each case builds the dialog from the build's application folder
 * and a machine folder, then checks its captions, how the machine-folder label is shortened and
 * placed, the credits text and the four link labels. Link addresses come either from pages in the
 * help file or from values that AppFixture writes into the registry and AboutLinks::Read reads
 * back. UrlCatcher takes over the desktop URL handlers, so web links are recorded instead of
 * opened. Help links are checked through HelpWindows and closed with HH_CLOSE_ALL, so each row
 * starts with no help window open.
 */
#include "help/HelpViewer.h"
#include "help/HtmlHelpA.h"
#include "help/frmAbout.h"

#include "support/AppFixture.h"
#include "support/MessageBoxAnswers.h"
#include "support/core/TestPaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Web links are recorded here instead of opening a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object's open slot for each of the five schemes, so QDesktopServices::openUrl
    // passes such URLs to open instead of to the system; a URL with any other scheme is not
    // caught.
    explicit UrlCatcher(QObject* parent = nullptr) : QObject(parent) {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Removes the handlers again, so a later case or a second UrlCatcher never calls into a
    // destroyed object.
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Every caught URL in the order it was opened; tests compare the whole list, so one extra or
    // missing open fails them.
    QList<QUrl> urls;
public slots:
    // Named by string in setUrlHandler, so it must stay a slot with exactly this name and a const
    // QUrl& parameter.
    void open(const QUrl& url) { urls.append(url); }
};

// Pulls the first href value out of a rich-text label: the 6 skips the six characters of href="
// and the value runs to the next double quote, so a href="x:y">Go</a> gives x:y. With no href,
// indexOf returns -1 and start becomes 5, so the result is meaningless.
QString Href(const QLabel* link) {
    const QString text = link->text();
    const qsizetype start = text.indexOf(QLatin1String("href=\"")) + 6;
    return text.mid(start, text.indexOf(QLatin1Char('"'), start) - start);
}

}  // namespace

class tst_frmAbout : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application running when a dialog closes, since cases show and close windows one
    // after another.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Built without a links argument, so only the fixed captions, the icon and the default OK
    // button are checked; being the default button is what lets Enter close the box.
    void namesTheToolAndItsVersion() {
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Veltrane"));
        QCOMPARE(about.lblTitle->text(), QStringLiteral("Veltrane"));
        QCOMPARE(about.lblTitle->font().family(), QStringLiteral("Arial"));
        QCOMPARE(about.lblVersion->text(), QStringLiteral("Version 1.2"));
        QCOMPARE(about.lblDescription->text(), QStringLiteral("A program for Windows 98 and ME"));
        QVERIFY(about.picIcon->pixmap().width() > 0);
        QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
        QVERIFY(about.cmdOK->isDefault());
    }

    // The machine's folder sits under the version; a long one is shortened in the middle and
    // given whole in the tip.
    void namesTheMachinesFolder_data() {
        QTest::addColumn<QString>("folder");
        // The short row fits as it is; the long row is well over 40 characters, so the label must
        // shorten it.
        QTest::newRow("short") << "~/.wine";
        QTest::newRow("long") << "~/.local/share/veltrane/machines/" +
                                     QString(80, QLatin1Char('x')) + "/the-end";
    }

    void namesTheMachinesFolder() {
        QFETCH(QString, folder);
        frmAbout about(buildAppDir(), folder);
        // The box is shown and exposed before any geometry or width is read, because its layout is
        // only final then.
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.lblMachine->toolTip(), folder);
        // The machine label lies in the band between the version line and the description,
        // overlapping neither.
        QVERIFY(about.lblMachine->geometry().top() >= about.lblVersion->geometry().bottom());
        QVERIFY(about.lblMachine->geometry().bottom() <= about.lblDescription->geometry().top());
        const QString text = about.lblMachine->text();
        QVERIFY(text.startsWith(QStringLiteral("Windows machine: ~/.")));
        // 40 characters is this test's split between the rows: the short folder is compared whole,
        // while the long one is checked only for the ellipsis character U+2026 and its kept tail.
        if (folder.size() < 40) {
            QCOMPARE(text, QStringLiteral("Windows machine: ") + folder);
        } else {
            QVERIFY(text.contains(QChar(0x2026)));
            QVERIFY(text.endsWith(QStringLiteral("the-end")));
        }
        // Whatever the folder, the shown text must fit the label's width in the label's own font.
        QVERIFY(about.lblMachine->fontMetrics().horizontalAdvance(text) <=
                about.lblMachine->width());
    }

    // The zone list's makers and licence as the README gives them, and the toolkit the
    // controls come from.
    void creditsTheSources() {
        // The texts are compared exactly, and the toolkit line uses qVersion() at run time, so it
        // matches whichever Qt the test runs with.
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        QCOMPARE(about.lblDisclaimer->text(),
                 QStringLiteral("The IE Spy Ads site list comes from EasyList and EasyPrivacy by "
                                "the EasyList authors (https://easylist.to/), licensed GPL-3+ or "
                                "CC-BY-SA-3.0+."));
        QCOMPARE(about.Label1->text(),
                 QStringLiteral("The user interface is built with Qt %1, with our thanks to its "
                                "makers.")
                     .arg(QString::fromLatin1(qVersion())));
        QCOMPARE(about.Label2->text(),
                 QStringLiteral("Qt is Copyright (C) The Qt Company Ltd. and other contributors, "
                                "licensed under the GNU LGPL version 3."));
    }

    // Each row names a link label by object name, gives its accessible caption and gives the
    // help-file page it should carry.
    void linksByDefaultOpenTheManualAndNeedNoNetwork_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("address");
        QTest::newRow("support") << "mkcHyperLinks1"
                                 << "Support"
                                 << "ms-its:veltrane.chm::/troubleshooting.htm";
        QTest::newRow("family") << "mkcHyperLinks2"
                                << "Quorlex WebSite"
                                << "ms-its:veltrane.chm::/index.htm";
        QTest::newRow("spy ad list") << "mkcHyperLinks3"
                                     << "IE Spy Ad Site"
                                     << "ms-its:veltrane.chm::/zone-lists.htm";
        QTest::newRow("controls maker") << "mkcHyperLinks4"
                                        << "www.qt.io"
                                        << "ms-its:veltrane.chm::/about-box.htm";
    }

    void linksByDefaultOpenTheManualAndNeedNoNetwork() {
        QFETCH(QString, link);
        QFETCH(QString, caption);
        QFETCH(QString, address);
        // Links are read from a default machine's registry, and the expected addresses are pages
        // inside the help file.
        AppFixture m;
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"),
                       AboutLinks::Read(m.machine.registry));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* label = about.findChild<QLabel*>(link);
        QVERIFY(label);
        QCOMPARE(label->accessibleName(), caption);
        QCOMPARE(Href(label), address);
        QVERIFY(label->isVisible());
        // Checks every label in the box, not only this row's: none may show .example text, and
        // none may let Qt open links by itself, so every activation has to go through the box's
        // own handler.
        for (const QLabel* other : about.findChildren<QLabel*>()) {
            QVERIFY2(!other->text().contains(QStringLiteral(".example")),
                     qPrintable(other->text()));
            QVERIFY(!other->openExternalLinks());
        }
    }

    void linksComeFromTheToolsKey() {
        // The tool key sets two URLs plainly, one to an empty string and one padded with spaces,
        // to check hiding and trimming.
        AppFixture m({}, AppFixture::ToolKey("\"SupportURL\"=\"https://help.debian.org/veltrane\"\n"
                                             "\"WebSiteURL\"=\"https://www.debian.org/\"\n"
                                             "\"IESpyAdSiteURL\"=\"\"\n"
                                             "\"ControlsURL\"=\"  https://qt.io/controls  \"\n"));
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"),
                       AboutLinks::Read(m.machine.registry));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(Href(about.mkcHyperLinks1), QStringLiteral("https://help.debian.org/veltrane"));
        QCOMPARE(Href(about.mkcHyperLinks2), QStringLiteral("https://www.debian.org/"));
        QVERIFY(about.mkcHyperLinks2->isVisible());
        QVERIFY(!about.mkcHyperLinks3->isVisible());  // set to empty: hidden
        QVERIFY(about.mkcHyperLinks4->isVisible());
        QCOMPARE(about.mkcHyperLinks4->accessibleName(), QStringLiteral("qt.io"));
        QCOMPARE(Href(about.mkcHyperLinks4), QStringLiteral("https://qt.io/controls"));
    }

    // Links are numbered 1 to 4 as in the mkcHyperLinks names, and each one maps to a page inside
    // the help file.
    void helpLinksOpenTheirPageInTheViewer_data() {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("page");
        QTest::newRow("Support") << 1 << "/troubleshooting.htm";
        QTest::newRow("Quorlex WebSite") << 2 << "/index.htm";
        QTest::newRow("IE Spy Ad Site") << 3 << "/zone-lists.htm";
        QTest::newRow("controls maker") << 4 << "/about-box.htm";
    }

    void helpLinksOpenTheirPageInTheViewer() {
        QFETCH(int, link);
        QFETCH(QString, page);
        // Records any message box, so a failing help call shows up as an entry in answers instead
        // of blocking the run.
        MessageBoxAnswers answers;
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        QLabel* const links[] = {about.mkcHyperLinks1, about.mkcHyperLinks2, about.mkcHyperLinks3,
                                 about.mkcHyperLinks4};
        QLabel* label = links[link - 1];
        // Emitting the signal directly runs the box's link handler without a click and without
        // showing the box.
        emit label->linkActivated(Href(label));
        QVERIFY(answers.shown().isEmpty());
        // Exactly one help window must open, at this row's page, and it must be visible.
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(HelpWindows().first()->CurrentPage(), page);
        QVERIFY(HelpWindows().first()->isVisible());
        // Closes all help windows; QTRY_VERIFY keeps processing events until none is left, so the
        // next row starts clean.
        HtmlHelpA(nullptr, QString(), HH_CLOSE_ALL, 0);
        QTRY_VERIFY(HelpWindows().isEmpty());
    }

    void webAddressesGoToTheDesktopOthersNowhere() {
        UrlCatcher catcher;
        MessageBoxAnswers answers;
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        about.OpenLink(QStringLiteral("https://www.debian.org/"));
        about.OpenLink(QStringLiteral("mailto:help@debian.org"));
        about.OpenLink(QStringLiteral("file:///etc/passwd"));
        about.OpenLink(QStringLiteral("ftp://ftp.debian.org/"));
        about.OpenLink(QStringLiteral("/usr/bin/xterm"));
        // Only the https and mailto addresses reach the desktop. UrlCatcher would also have caught
        // file and ftp, so their absence shows that OpenLink refused them, and the bare path was
        // refused as well.
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QStringLiteral("https://www.debian.org/")),
                                            QUrl(QStringLiteral("mailto:help@debian.org"))}));
        // A help link to a file that is not there gets the help class's message.
        about.OpenLink(QStringLiteral("ms-its:nothere.chm::/a.htm"));
        // A help link to a missing file gives one error titled by the help class, naming the file
        // resolved against the application folder, and opens no help window.
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().first().title, QStringLiteral("HTML Help Class"));
        QVERIFY(
            answers.shown().first().text.contains(buildAppDir() + QStringLiteral("/nothere.chm")));
        QVERIFY(HelpWindows().isEmpty());
    }

    // A real click on each link opens its address.
    void linksOpenTheirAddresses_data() {
        // Each row's address is the one that the tool key in linksOpenTheirAddresses sets for that
        // link.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("address");
        QTest::newRow("support") << "mkcHyperLinks1"
                                 << "Support"
                                 << "https://help.debian.org/veltrane";
        QTest::newRow("family") << "mkcHyperLinks2"
                                << "Quorlex WebSite"
                                << "https://www.debian.org/";
        QTest::newRow("spy ad list") << "mkcHyperLinks3"
                                     << "IE Spy Ad Site"
                                     << "https://easylist.to/";
        QTest::newRow("controls maker") << "mkcHyperLinks4"
                                        << "www.qt.io"
                                        << "https://www.qt.io/";
    }

    void linksOpenTheirAddresses() {
        QFETCH(QString, link);
        QFETCH(QString, caption);
        QFETCH(QString, address);
        UrlCatcher catcher;
        // All four URLs are set, so every label is a web link and a click reaches UrlCatcher.
        AppFixture m({}, AppFixture::ToolKey("\"SupportURL\"=\"https://help.debian.org/veltrane\"\n"
                                             "\"WebSiteURL\"=\"https://www.debian.org/\"\n"
                                             "\"IESpyAdSiteURL\"=\"https://easylist.to/\"\n"
                                             "\"ControlsURL\"=\"https://www.qt.io/\"\n"));
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"),
                       AboutLinks::Read(m.machine.registry));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* label = about.findChild<QLabel*>(link);
        QVERIFY(label);
        QCOMPARE(label->accessibleName(), caption);
        // The caption is the visible anchor text, found between > and <.
        QVERIFY(label->text().contains(QLatin1Char('>') + caption + QLatin1Char('<')));
        // Clicks 4 pixels from the left edge at half height, so the press lands on the link text
        // and the label's own link handling is triggered.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, label->height() / 2));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(address)});
    }

    // The picture of the box, for looking at it.
    void rendersTheBox() {
        // The picture goes under a temporary folder, which is removed when temp goes out of scope.
        QTemporaryDir temp;
        const QString out = picturePath(temp.path(), QStringLiteral("about-box.png"));
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.grab().save(out));
        // Reading the file back checks that the save wrote a real image the size of the box.
        const QImage picture(out);
        QCOMPARE(picture.size(), about.size());
        QVERIFY(!picture.isNull());
    }

    void enterAndEscapeClose_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void enterAndEscapeClose() {
        QFETCH(int, key);
        // The box deletes itself when it closes, so it is created with new and watched through a
        // QPointer, which turns null once the box is gone.
        QPointer<frmAbout> about = new frmAbout(buildAppDir(), QStringLiteral("~/.wine"));
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTest::keyClick(about, Qt::Key(key));
        // Enter, which goes to the default OK button, and Escape must each close and destroy the
        // box; QTRY_VERIFY keeps processing events until the deferred deletion has run.
        QTRY_VERIFY(about.isNull());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot in turn.
QTEST_MAIN(tst_frmAbout)
#include "tst_frmAbout.moc"
