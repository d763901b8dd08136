#include "app/RestartPrompt.h"

#include "support/MessageBoxAnswers.h"
#include "ui/modDialogs.h"

#include <QTest>

using namespace modDialogs;

namespace {

const QString kQuestion = QStringLiteral(
    "You must restart Windows before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the Windows machine now?");

}  // namespace

class tst_RestartPrompt : public QObject {
    Q_OBJECT

private slots:
    void yesRestartsTheMachine_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("wineboot") << QStringList{"wineboot", "wine"} << "/usr/bin/wineboot"
                                  << QStringList{"--restart"};
        QTest::newRow("wine only")
            << QStringList{"wine"} << "/usr/bin/wine" << QStringList{"wineboot", "--restart"};
    }

    void yesRestartsTheMachine() {
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QString ranProgram;
        QStringList ranArguments;
        QString prefix;
        RestartPrompt prompt(
            QStringLiteral("/home/u/.wine dir"),
            [&](const QString& p, const QStringList& a, const QProcessEnvironment& e) {
                ranProgram = p;
                ranArguments = a;
                prefix = e.value(QStringLiteral("WINEPREFIX"));
                return true;
            },
            [installed](const QString& name) {
                return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
            });
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        prompt.Run(nullptr);
        QCOMPARE(answers.texts(), QStringList{kQuestion});
        QCOMPARE(answers.shown().first().flags, int(vbYesNo | vbQuestion));
        QCOMPARE(answers.shown().first().title, QStringLiteral("System Settings Change"));
        QCOMPARE(ranProgram, program);
        QCOMPARE(ranArguments, arguments);
        QCOMPARE(prefix, QStringLiteral("/home/u/.wine dir"));
    }

    void noChangesNothing() {
        int runs = 0;
        RestartPrompt prompt(
            QStringLiteral("/p"),
            [&runs](const QString&, const QStringList&, const QProcessEnvironment&) {
                ++runs;
                return true;
            },
            [](const QString& name) { return QStringLiteral("/usr/bin/") + name; });
        MessageBoxAnswers answers;
        answers.queue(vbNo);
        prompt.Run(nullptr);
        QCOMPARE(runs, 0);
        QCOMPARE(answers.shown().size(), 1);
    }

    void withoutWineTheChangesWaitForTheNextStart() {
        int runs = 0;
        RestartPrompt prompt(
            QStringLiteral("/p"),
            [&runs](const QString&, const QStringList&, const QProcessEnvironment&) {
                ++runs;
                return true;
            },
            [](const QString&) { return QString(); });
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        prompt.Run(nullptr);
        QCOMPARE(runs, 0);
        QCOMPARE(
            answers.texts(),
            (QStringList{kQuestion,
                         QStringLiteral("Wine is not installed, so the Windows machine cannot "
                                        "be restarted from here.\r\n\r\nThe new settings "
                                        "will take effect the next time the machine starts.")}));
        QCOMPARE(answers.shown().last().flags, int(vbInformation));
    }

    void aRestartThatCannotStartIsReported() {
        RestartPrompt prompt(
            QStringLiteral("/p"),
            [](const QString&, const QStringList&, const QProcessEnvironment&) { return false; },
            [](const QString& name) { return QStringLiteral("/usr/bin/") + name; });
        MessageBoxAnswers answers;
        answers.queue(vbYes);
        prompt.Run(nullptr);
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.texts().last(),
                 QStringLiteral("The Windows machine could not be restarted: /usr/bin/wineboot "
                                "could not be started.\r\n\r\nThe new settings will take effect "
                                "the next time the machine starts."));
    }
};

QTEST_MAIN(tst_RestartPrompt)
#include "tst_RestartPrompt.moc"
