/*
 * Tests the modDialogs helpers. MsgBox turns VB-style flags into a QMessageBox's icon and buttons
 * and turns the pressed button back into an answer, and a replaceable responder can answer the box
 * in place of a user. SetDialogColours installs a hook that colours the next message box, or the
 * next dialog passed to MarkSystemDialog, and leaves the application's own forms alone. Tests that
 * need the real box clear the responder and press buttons from a zero-delay timer. Each test
 * starts with a teal base colour and gets the initial responder back when it ends.
 */
#include "support/MessageBoxAnswers.h"
#include "support/UnexpectedMessageBoxes.h"
#include "ui/modDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace modDialogs;

namespace {

// Base colour set before each test; it differs from white, so the fallback test can tell the two
// apart.
const QColor kTeal(0, 128, 128);

// Palette colours that a responder copies from the box it is given, checked after MsgBox returns.
struct Seen {
    QColor window;
    QColor text;
};

}  // namespace

class tst_modDialogs : public QObject {
    Q_OBJECT
    Responder m_atStart;

private slots:
    // The responder every GUI test starts with; tests here that replace it put it back.
    void initTestCase() {
        // SetResponder returns the responder it replaces, so setting an empty one and then putting
        // the old one back records the default without changing it.
        m_atStart = SetResponder({});
        SetResponder(m_atStart);
    }
    void init() { SetBaseColour(kTeal); }
    void cleanup() { SetResponder(m_atStart); }

    void standardColoursPaintTheBox() {
        Seen seen;
        SetResponder([&seen](QMessageBox& box, const QString&, int, const QString&) {
            seen.window = box.palette().color(QPalette::Window);
            seen.text = box.palette().color(QPalette::WindowText);
            return int(vbOK);
        });
        QCOMPARE(MsgBox(QStringLiteral("Saved.")), int(vbOK));
        // MsgBox alone paints its box in the base colour with black text and leaves no dialog hook
        // installed.
        QCOMPARE(seen.window, kTeal);
        QCOMPARE(seen.text, QColor(Qt::black));
        QVERIFY(!DialogHookInstalled());
    }

    void baseColourFallsBackToWhite() {
        SetBaseColour(QColor());
        QCOMPARE(BaseColour(), QColor(Qt::white));
    }

    void secondCallBeforeTheBoxWins() {
        // Both calls come before any box exists, so the second call's colours replace the first's:
        // the box gets blue text on green.
        SetDialogColours(Qt::red, Qt::yellow, std::nullopt, std::nullopt);
        SetDialogColours(Qt::blue, Qt::green, std::nullopt, std::nullopt);
        QVERIFY(DialogHookInstalled());
        {
            QMessageBox box;
            box.ensurePolished();
            QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::green));
            QCOMPARE(box.palette().color(QPalette::WindowText), QColor(Qt::blue));
        }
        // Once the box has been coloured, the hook is no longer installed.
        QVERIFY(!DialogHookInstalled());
    }

    void ownFormsAreNeverRecoloured() {
        const QColor standard = QApplication::palette().color(QPalette::Window);
        // A plain QDialog is one of the application's own forms: it keeps the application palette
        // and does not use up the hook.
        SetDialogColours(Qt::black, Qt::magenta, Qt::black, Qt::magenta);
        {
            QDialog form;
            form.ensurePolished();
            QCOMPARE(form.palette().color(QPalette::Window), standard);
        }
        // The hook is still waiting for a system dialog.
        QVERIFY(DialogHookInstalled());
        QMessageBox box;
        box.ensurePolished();
        QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::magenta));
    }

    void oneDialogPerCall() {
        const QColor standard = QApplication::palette().color(QPalette::Window);
        QColor first;
        SetResponder([&first](QMessageBox& box, const QString&, int, const QString&) {
            first = box.palette().color(QPalette::Window);
            return int(vbOK);
        });
        MsgBox(QStringLiteral("First"));
        QCOMPARE(first, kTeal);
        // Shown without SetDialogColours: the system's colours.
        QMessageBox plain;
        // A box made directly, with no SetDialogColours call, keeps the application palette even
        // though MsgBox coloured its own box just before.
        plain.ensurePolished();
        QCOMPARE(plain.palette().color(QPalette::Window), standard);
    }

    void editColoursGoToEditFields() {
        // Only the edit colours are given: Text and Base change, while Window keeps the
        // application colour, so an unset argument leaves its role alone.
        SetDialogColours(std::nullopt, std::nullopt, Qt::darkRed, Qt::cyan);
        QMessageBox box;
        box.ensurePolished();
        QCOMPARE(box.palette().color(QPalette::Text), QColor(Qt::darkRed));
        QCOMPARE(box.palette().color(QPalette::Base), QColor(Qt::cyan));
        QCOMPARE(box.palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));
    }

    void markedDialogsCountAsSystemDialogs() {
        SetDialogColours(Qt::black, Qt::yellow, std::nullopt, std::nullopt);
        QDialog chooser;
        // MarkSystemDialog makes a plain QDialog take the hook's colours as a message box would.
        MarkSystemDialog(&chooser);
        chooser.ensurePolished();
        QCOMPARE(chooser.palette().color(QPalette::Window), QColor(Qt::yellow));
    }

    void flagsGiveIconButtonsAndAnswers_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("answer");
        // Each row holds the flags, the icon and standard-button set they must produce, the button
        // the timer presses, and the value MsgBox must return.
        QTest::newRow("OK, no icon") << int(vbOKOnly) << int(QMessageBox::NoIcon)
                                     << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(vbOK);
        QTest::newRow("critical") << int(vbCritical) << int(QMessageBox::Critical)
                                  << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(vbOK);
        QTest::newRow("OK/Cancel question")
            << int(vbOKCancel | vbQuestion) << int(QMessageBox::Question)
            << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
            << int(vbCancel);
        QTest::newRow("Yes/No exclamation")
            << int(vbYesNo | vbExclamation) << int(QMessageBox::Warning)
            << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No) << int(vbNo);
        QTest::newRow("Yes/No/Cancel information")
            << int(vbYesNoCancel | vbInformation) << int(QMessageBox::Information)
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
            << int(QMessageBox::Yes) << int(vbYes);
    }

    void flagsGiveIconButtonsAndAnswers() {
        QFETCH(int, flags);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, answer);
        // With no responder, MsgBox runs the real modal box.
        SetResponder({});
        // The real box runs; a timer checks it and presses a button as a user would.
        bool seen = false;
        // A zero-delay single shot fires inside the modal event loop of the box MsgBox shows, so
        // the box is already visible when the lambda looks for it.
        QTimer::singleShot(0, [&seen, icon, buttons, press] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                seen = int(box->icon()) == icon && int(box->standardButtons()) == buttons;
                box->button(QMessageBox::StandardButton(press))->click();
            }
        });
        QCOMPARE(MsgBox(QStringLiteral("Question"), flags), answer);
        QVERIFY(seen);
    }

    // A Windows Yes/No box has no way out but its two buttons: Esc and the close box do nothing.
    // Boxes with a Cancel or only an OK button are closed by Esc with that answer.
    void escapeAndCloseBox_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("dismissable");
        QTest::addColumn<int>("escapeAnswer");
        // The Yes/No row never returns an Esc answer, so its 0 goes unused; that row ends with Yes
        // clicked instead.
        QTest::newRow("Yes/No") << int(vbYesNo | vbExclamation) << false << 0;
        QTest::newRow("Yes/No/Cancel") << int(vbYesNoCancel) << true << int(vbCancel);
        QTest::newRow("OK/Cancel") << int(vbOKCancel) << true << int(vbCancel);
        QTest::newRow("OK") << int(vbOKOnly) << true << int(vbOK);
    }

    void escapeAndCloseBox() {
        QFETCH(int, flags);
        QFETCH(bool, dismissable);
        QFETCH(int, escapeAnswer);
        SetResponder({});
        bool stillOpen = false;
        QTimer::singleShot(0, [&stillOpen, dismissable] {
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            if (!box) return;
            QTest::keyClick(box, Qt::Key_Escape);
            if (dismissable) return;
            // For a Yes/No box, neither Esc nor close() may hide it. stillOpen records that, and
            // clicking Yes then ends the modal loop so MsgBox returns vbYes.
            box->close();
            stillOpen = box->isVisible();
            box->button(QMessageBox::Yes)->click();
        });
        const int answer = MsgBox(QStringLiteral("Continue?"), flags);
        if (dismissable) {
            QCOMPARE(answer, escapeAnswer);
        } else {
            QVERIFY(stillOpen);
            QCOMPARE(answer, int(vbYes));
        }
    }

    // Every GUI test answers a box it did not prepare for at once and fails with its text,
    // instead of waiting for a user until the test times out.
    void unexpectedBoxFailsTheTestAtOnce() {
        // Should the default responder be missing, the real box is closed after a while.
        QTimer rescue;
        // Fallback for the case where no default responder exists: after 3 s it closes any message
        // box, so the test fails on the time check instead of hanging.
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w)) box->done(QMessageBox::Ok);
        });
        rescue.start(3000);
        const qsizetype before = UnexpectedMessageBoxes::Shown().size();
        QElapsedTimer clock;
        clock.start();
        // QEXPECT_FAIL with Continue expects the next check to fail and lets the test go on, so
        // the timing and record checks below still run.
        QEXPECT_FAIL("", "the box was not expected", Continue);
        QCOMPARE(MsgBox(QStringLiteral("Surprise!"), vbYesNo), int(vbYes));
        // Staying under one second shows the box was answered at once, not by the 3 s rescue
        // timer.
        QVERIFY(clock.elapsed() < 1000);
        // The unexpected box's text is added to the end of UnexpectedMessageBoxes::Shown.
        QCOMPARE(UnexpectedMessageBoxes::Shown().size(), before + 1);
        QCOMPARE(UnexpectedMessageBoxes::Shown().last(), QStringLiteral("Surprise!"));
    }

    void paragraphsStayParagraphs() {
        MessageBoxAnswers answers;
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        SetResponder([&](QMessageBox& box, const QString&, int, const QString&) {
            shown = box.text();
            format = box.textFormat();
            return int(vbOK);
        });
        // CRLF pairs become LF and the text stays plain, so the <b> tags show as written and the
        // blank line still separates the paragraphs.
        MsgBox(QStringLiteral("First <b>paragraph</b>.\r\n\r\nSecond one."));
        QCOMPARE(shown, QStringLiteral("First <b>paragraph</b>.\n\nSecond one."));
        QCOMPARE(format, Qt::PlainText);
    }

    void titleDefaultsToTheTool() {
        // While answers exists, it records each box shown, which is how the titles are read here.
        MessageBoxAnswers answers;
        MsgBox(QStringLiteral("Hello"), vbInformation);
        MsgBox(QStringLiteral("Bye"), vbInformation, QStringLiteral("WARNING"));
        QCOMPARE(answers.shown().size(), 2);
        // Without a title argument, MsgBox uses the tool's name; an explicit title is used as
        // given.
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Veltrane"));
        QCOMPARE(answers.shown()[1].title, QStringLiteral("WARNING"));
    }
};

QTEST_MAIN(tst_modDialogs)
#include "tst_modDialogs.moc"
