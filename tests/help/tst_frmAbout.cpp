#include "help/frmAbout.h"

#include "support/core/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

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

    void linksShowTheirCaptionsAndAddresses() {
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        const QList<QPair<QLabel*, QString>> links = {
            {about.mkcHyperLinks1, QStringLiteral("Support")},
            {about.mkcHyperLinks2, QStringLiteral("Quorlex WebSite")},
            {about.mkcHyperLinks3, QStringLiteral("IE Spy Ad Site")}};
        for (const auto& [link, caption] : links) {
            QCOMPARE(link->accessibleName(), caption);
            QVERIFY(link->openExternalLinks());
            QVERIFY(link->text().contains(QStringLiteral("href=")));
        }
        QVERIFY(about.mkcHyperLinks4->text().contains(QUrl(frmAbout::ControlsMakerUrl).host()));
    }

    void render() {
        const QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        if (out.isEmpty()) QSKIP("VELTRANE_SCREENSHOT names the PNG file to render the box to");
        frmAbout about(buildAppDir(), QStringLiteral("~/.wine"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.grab().save(out));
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
