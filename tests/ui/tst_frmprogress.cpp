/*
 * Tests the frmprogress window through its static Show, Instance and Unload calls. Show creates a
 * single parentless window or reuses the current one, sets its title and bar maximum, and restarts
 * its value at zero. Unload destroys it. cleanup unloads after every test, so each test starts
 * with no window.
 */
#include "ui/frmprogress.h"

#include <QProgressBar>
#include <QtTest>

class tst_frmprogress : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { frmprogress::Unload(); }

    void showsOneWindowWithCaptionAndMaximum() {
        QVERIFY(!frmprogress::Instance());
        frmprogress* first = frmprogress::Show(QStringLiteral("Deleting Files"), 12);
        QVERIFY(first->isVisible());
        QVERIFY(!first->parentWidget());
        QCOMPARE(first->windowTitle(), QStringLiteral("Deleting Files"));
        QCOMPARE(first->ProgressBar1->maximum(), 12);
        QCOMPARE(first->Value(), 0);
        first->SetValue(5);
        QCOMPARE(first->Value(), 5);

        // A second user gets the same window, started again.
        frmprogress* second = frmprogress::Show(QStringLiteral("Removing Cookies"), 3);
        QCOMPARE(second, first);
        QCOMPARE(second->windowTitle(), QStringLiteral("Removing Cookies"));
        QCOMPARE(second->ProgressBar1->maximum(), 3);
        QCOMPARE(second->Value(), 0);
    }

    void unloadDestroysTheWindow() {
        // QPointer goes null once the window is deleted, which shows that Unload destroyed the
        // window rather than just hiding it.
        QPointer<frmprogress> window = frmprogress::Show(QStringLiteral("Erasing IE Cache"), 2);
        frmprogress::Unload();
        QVERIFY(window.isNull());
        QVERIFY(!frmprogress::Instance());
        frmprogress::Unload();  // harmless when not loaded
    }

    // A count of zero must still leave the maximum above the minimum, because a QProgressBar with
    // a 0..0 range shows an endless busy animation instead of progress.
    void emptyListIsNotABusyBar() {
        frmprogress* window = frmprogress::Show(QStringLiteral("Deleting Files"), 0);
        QVERIFY(window->ProgressBar1->maximum() > window->ProgressBar1->minimum());
        QCOMPARE(window->Value(), 0);
    }
};

QTEST_MAIN(tst_frmprogress)
#include "tst_frmprogress.moc"
