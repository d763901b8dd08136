#include "help/frmAbout.h"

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

// Stands in for the system's web browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class tst_frmAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void namesTheToolAndItsVersion() {
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Veltrane"));
        QCOMPARE(about.lblTitle->text(), QStringLiteral("Veltrane"));
        QCOMPARE(about.lblTitle->font().family(), QStringLiteral("Arial"));
        QCOMPARE(about.lblVersion->text(), QStringLiteral("Version 1.2"));
        QCOMPARE(about.lblDescription->text(), QStringLiteral("A program for Windows 98 and ME"));
        QVERIFY(!about.lblDisclaimer->text().isEmpty());
        QVERIFY(about.picIcon->pixmap().width() > 0);
        QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
        QVERIFY(about.cmdOK->isDefault());
    }

    // The machine's folder sits under the version; a long one is shortened in the middle and
    // given whole in the tip.
    void namesTheMachinesFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("short") << "~/.wine";
        QTest::newRow("long") << "~/.local/share/veltrane/machines/" +
                                     QString(80, QLatin1Char('x')) + "/the-end";
    }

    void namesTheMachinesFolder() {
        QFETCH(QString, folder);
        frmAbout about(buildAppDir(), folder);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.lblMachine->toolTip(), folder);
        QVERIFY(about.lblMachine->geometry().top() >= about.lblVersion->geometry().bottom());
        QVERIFY(about.lblMachine->geometry().bottom() <= about.lblDescription->geometry().top());
        const QString text = about.lblMachine->text();
        QVERIFY(text.startsWith(QStringLiteral("Windows machine: ~/.")));
        if (folder.size() < 40) {
            QCOMPARE(text, QStringLiteral("Windows machine: ") + folder);
        } else {
            QVERIFY(text.contains(QChar(0x2026)));
            QVERIFY(text.endsWith(QStringLiteral("the-end")));
        }
        QVERIFY(about.lblMachine->fontMetrics().horizontalAdvance(text) <=
                about.lblMachine->width());
    }

    // A click on each link opens its own address.
    void linksOpenTheirAddresses_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("address");
        QTest::newRow("support") << "mkcHyperLinks1"
                                 << "Support"
                                 << "https://forum.quorlex.example/veltrane/";
        QTest::newRow("family") << "mkcHyperLinks2"
                                << "Quorlex WebSite"
                                << "https://www.quorlex.example/";
        QTest::newRow("spy ad list") << "mkcHyperLinks3"
                                     << "IE Spy Ad Site"
                                     << "https://www.quorlex.example/iespyads/";
        QTest::newRow("controls maker") << "mkcHyperLinks4"
                                        << "www.caldercontrols.example"
                                        << "https://www.caldercontrols.example/";
    }

    void linksOpenTheirAddresses() {
        QFETCH(QString, link);
        QFETCH(QString, caption);
        QFETCH(QString, address);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* label = about.findChild<QLabel*>(link);
        QVERIFY(label);
        QCOMPARE(label->accessibleName(), caption);
        QVERIFY(label->text().contains(QLatin1Char('>') + caption + QLatin1Char('<')));
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, label->height() / 2));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(address)});
    }

    // The picture of the box, for looking at it (VELTRANE_SCREENSHOT names the file to write).
    void rendersTheBox() {
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        QTemporaryDir temp;
        if (out.isEmpty()) out = temp.filePath(QStringLiteral("frmAbout.png"));
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.grab().save(out));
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
        QPointer<frmAbout> about = new frmAbout(buildAppDir(), QStringLiteral("~/.wine"));
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTest::keyClick(about, Qt::Key(key));
        QTRY_VERIFY(about.isNull());
    }
};

QTEST_MAIN(tst_frmAbout)
#include "tst_frmAbout.moc"
