#include "app/RestartPrompt.h"

#include "support/MessageBoxAnswers.h"
#include "ui/modDialogs.h"

#include <QTest>

using namespace modDialogs;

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
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown().first().flags, int(vbYesNo | vbQuestion));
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
        QCOMPARE(answers.texts(), (QStringList{RestartPrompt::Question, RestartPrompt::NoWine}));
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
        QVERIFY(answers.texts().last().contains(QStringLiteral("/usr/bin/wineboot")));
    }
};

QTEST_MAIN(tst_RestartPrompt)
#include "tst_RestartPrompt.moc"
