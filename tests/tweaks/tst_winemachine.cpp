#include "platform/registry/HiveFiles.h"
#include "platform/registry/WineHive.h"
#include "stores/Machine.h"
#include "support/MessageBoxAnswers.h"
#include "support/TweakFixture.h"
#include "support/core/TempPrefix.h"
#include "support/core/TestPaths.h"
#include "tweaks/IePanel.h"
#include "tweaks/IeTweaks.h"
#include "tweaks/MiscPanel.h"
#include "tweaks/MiscTweaks.h"
#include "tweaks/PerformancePanel.h"
#include "tweaks/PerformanceTweaks.h"
#include "tweaks/TweakLoader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace catalogue;

namespace {

QByteArray Fixture(const QString& name) {
    QFile file(testDataDir() + QStringLiteral("/platform/fixtures/wine8/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the fixture %s", qPrintable(name));
    return file.readAll();
}

// A machine as wineboot makes it, set to Windows 98 as winecfg does: its hives lack the
// file-system, window-update and Recycle Bin keys and every Internet Explorer policy key.
class WineMachine {
public:
    WineMachine() {
        temp.write(QStringLiteral("system.reg"), Fixture(QStringLiteral("system.reg")));
        temp.write(QStringLiteral("user.reg"),
                   Fixture(QStringLiteral("user.reg")) +
                       "\n[Software\\\\Wine] 1797187899\n\"Version\"=\"win98\"\n");
        temp.write(QStringLiteral("drive_c/windows/system.ini"),
                   "[mci]\r\n[drivers]\r\nwavemapper=msacm.drv\r\n");
        machine = std::make_unique<Machine>(temp.dir(), QString());
        ctx().sSave = machine->environment.value(QStringLiteral("WINDIR"));
    }

    AppContext& ctx() { return machine->ctx; }

    TempPrefix temp;
    std::unique_ptr<Machine> machine;
};

// The three tweak panels as the main window loads them.
struct Panels {
    explicit Panels(AppContext& ctx) : perf(ctx), misc(ctx), ie(ctx) {
        perf.SetMemorySource(TweakFixture::Megabytes(256));
        misc.SetMemorySource(TweakFixture::Megabytes(256));
        perf.LoadContents();
        LoadOwnerInfo(ctx, misc);
        LoadTweakStates(ctx, perf, misc, ie);
    }
    QList<QCheckBox*> Boxes() {
        QList<QCheckBox*> out;
        for (QWidget* panel : {static_cast<QWidget*>(&perf), static_cast<QWidget*>(&misc),
                               static_cast<QWidget*>(&ie)})
            out += panel->findChildren<QCheckBox*>();
        return out;
    }
    PerformancePanel perf;
    MiscPanel misc;
    IePanel ie;
};

QStringList Unchecked(const QList<QCheckBox*>& boxes) {
    QStringList out;
    for (const QCheckBox* box : boxes)
        if (!box->isChecked()) out.append(box->objectName());
    return out;
}

}  // namespace

class TestWineMachine : public QObject {
    Q_OBJECT

private slots:
    // Ticked, saved and loaded again at the next start: every box still ticked, every value in
    // the machine's own hive files.
    void everyTickedBoxSticks() {
        WineMachine m;
        {
            Panels panels(m.ctx());
            const QList<QCheckBox*> boxes = panels.Boxes();
            QCOMPARE(boxes.size(), int(Tweaks().size()));
            // The two rules that a missing value satisfies, and no other.
            QCOMPARE(boxes.size() - Unchecked(boxes).size(), 2);
            for (QCheckBox* box : boxes) box->setChecked(true);
            panels.perf.Combo2->setCurrentText(QStringLiteral("1024"));
            MessageBoxAnswers answers;
            panels.perf.Command1->click();
            panels.misc.Command4->click();
            panels.ie.Command6->click();
            QCOMPARE(answers.texts(),
                     (QStringList{PerformanceTweaks::Saved, MiscTweaks::Saved, IeTweaks::Saved}));
        }
        Panels reloaded(m.ctx());
        QCOMPARE(Unchecked(reloaded.Boxes()), QStringList());
        QCOMPARE(reloaded.perf.Combo2->currentText(), QStringLiteral("1024"));

        HiveFiles hives(m.temp.dir());
        const WineHive* lm = hives.hive(HiveId::LocalMachine);
        const WineHive* cu = hives.hive(HiveId::CurrentUser);
        QVERIFY(lm && cu);
        for (const Tweak& t : Tweaks()) {
            if (t.store.kind == StoreKind::Ini) continue;
            const WineHive* hive = t.store.hive == HKEY_LOCAL_MACHINE ? lm : cu;
            QVERIFY2(hive->value(t.store.key, t.store.name),
                     qPrintable(t.store.key + QLatin1Char('\\') + t.store.name));
        }
    }

    // A key that would only lose values is not made for it.
    void uncheckedDeletionsCreateNoKey() {
        WineMachine m;
        TweakState state;
        state.Combo2 = QStringLiteral("none");
        MessageBoxAnswers answers;
        PerformanceTweaks(m.ctx(), MemoryInfo(TweakFixture::Megabytes(256))).SaveSettings(state);
        HiveFiles hives(m.temp.dir());
        const WineHive* lm = hives.hive(HiveId::LocalMachine);
        QVERIFY(lm);
        QVERIFY(!lm->hasKey(QStringLiteral("System\\CurrentControlSet\\Control\\FileSystem")));
        // The time-outs and the unloading of DLLs are written either way.
        QVERIFY(lm->value(QStringLiteral("System\\CurrentControlSet\\Control"),
                          QStringLiteral("AutoEndTasks")));
    }
};

QTEST_MAIN(TestWineMachine)
#include "tst_winemachine.moc"
