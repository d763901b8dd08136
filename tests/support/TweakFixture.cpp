/*
 * Builds the tweak tests' machine from hive bodies that hold every usual key, reads values and
 * system.ini lines back out of the written files, and checks a panel's layout at its main-window
 * size. Body turns the setup maps into hive text, ValuesOf and IniLines parse the files the code
 * under test has rewritten, and Megabytes supplies a fixed memory reading. LayoutProblems borrows
 * the panel into a window of its own and gives it back to its old parent.
 */
#include "support/TweakFixture.h"

#include "support/core/TestPaths.h"

#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

const char* const kSystemKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket",
    "Software\\Microsoft\\Windows NT\\CurrentVersion",
    "System\\CurrentControlSet\\Control",
    "System\\CurrentControlSet\\Control\\FileSystem",
    "System\\CurrentControlSet\\Control\\Update",
};
const char* const kUserKeys[] = {
    "Control Panel\\Desktop",
    "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel",
    "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions",
};

QString Escaped(const QString& path) {
    return QString(path).replace(QLatin1String("\\"), QLatin1String("\\\\"));
}

// values is a copy, so matched keys can be erased from it; whatever is left after the usual keys
// is a key the test added, and it is appended with its lines.
QByteArray Body(const char* const* keys, size_t n, QMap<QString, QByteArray> values,
                const QStringList& missing) {
    QByteArray body;
    for (size_t i = 0; i < n; ++i) {
        const QString key = QString::fromLatin1(keys[i]);
        // A missing key is skipped before its values are taken, so values given for it still land
        // in the tail loop below; case is ignored here and in the match.
        if (missing.contains(key, Qt::CaseInsensitive)) continue;
        QByteArray lines;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
                lines = it.value();
                values.erase(it);
                break;
            }
        }
        // Every usual key gets a header, even when it has no value lines.
        body += "\n[" + Escaped(key).toUtf8() + "] 1700000000\n" + lines;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        body += "\n[" + Escaped(it.key()).toUtf8() + "] 1700000000\n" + it.value();
    return body;
}

QStringList ValuesOf(const QByteArray& hive, const QString& key, bool* found) {
    QStringList out;
    bool inKey = false;
    if (found) *found = false;
    // The closing bracket keeps a key from matching a longer key that it prefixes; the header line
    // still carries a number after it, hence startsWith.
    const QString header = QLatin1Char('[') + Escaped(key) + QLatin1Char(']');
    QString pending;
    for (const QByteArray& raw : hive.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inKey = line.startsWith(header, Qt::CaseInsensitive);
            if (inKey && found) *found = true;
            continue;
        }
        if (!inKey || line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.endsWith(QLatin1Char('\\'))) {
            pending += line.chopped(1);
            continue;
        }
        out.append(pending + line);
        pending.clear();
    }
    return out;
}

}  // namespace

TweakFixture::TweakFixture(const Setup& setup)
    : temp(Body(kSystemKeys, std::size(kSystemKeys), setup.hklm, setup.missingKeys),
           Body(kUserKeys, std::size(kUserKeys), setup.hkcu, setup.missingKeys), setup.systemIni),
      machine(temp.dir(), QString()) {
    ctx.sSave = QStringLiteral("C:\\WINDOWS");
}

QStringList TweakFixture::HklmValues(const QString& key, bool* found) const {
    return ValuesOf(temp.read(QStringLiteral("system.reg")), key, found);
}

QStringList TweakFixture::HkcuValues(const QString& key, bool* found) const {
    return ValuesOf(temp.read(QStringLiteral("user.reg")), key, found);
}

QStringList TweakFixture::IniLines(const QString& section) const {
    QStringList out;
    bool inSection = false;
    const QString text =
        QString::fromLatin1(temp.read(QStringLiteral("drive_c/windows/system.ini")));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Unlike the hive lookup, the section name must match the whole trimmed line, case
            // aside; comment lines are returned too.
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'),
                                     Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && !line.isEmpty()) out.append(line);
    }
    return out;
}

MemoryInfo::Source TweakFixture::Megabytes(double megabytes) {
    return [megabytes] {
        MemoryReading r;
        // Adding 0.5 rounds to the nearest byte: 0.5 gives 524288 and 64 gives 67108864.
        r.TotalPhys = quint64(megabytes * 1024.0 * 1024.0 + 0.5);
        return r;
    };
}

QStringList LayoutProblems(QWidget& panel, const QString& name) {
    QWidget window;
    window.resize(kPanelWidth, kPanelHeight);
    // The panel is reparented into a window sized like its place, and it is handed back to its old
    // parent at the end.
    QWidget* oldParent = panel.parentWidget();
    panel.setParent(&window);
    panel.setGeometry(0, 0, kPanelWidth, kPanelHeight);
    window.show();
    // Grabbing and the size checks need the window actually on screen; without exposure nothing
    // else is checked.
    if (!QTest::qWaitForWindowExposed(&window)) return {QStringLiteral("the panel was not shown")};
    QStringList problems;
    QTemporaryDir pictures;
    const QString picture = picturePath(pictures.path(), name + QStringLiteral(".png"));
    if (!panel.grab().save(picture))
        problems << QStringLiteral("the picture was not saved: ") + picture;
    const QSize min = panel.minimumSizeHint();
    if (min.width() > kPanelWidth || min.height() > kPanelHeight)
        problems << QStringLiteral("panel needs %1 x %2").arg(min.width()).arg(min.height());
    const auto children = panel.findChildren<QWidget*>();
    for (QWidget* w : children) {
        // The parts inside a control (a combo box's edit field) are the control's business.
        if (!w->isVisible() ||
            (w->parentWidget() != &panel && !qobject_cast<QGroupBox*>(w->parentWidget())))
            continue;
        const QString id = w->objectName().isEmpty()
                               ? QString::fromLatin1(w->metaObject()->className())
                               : w->objectName();
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
            problems << QStringLiteral("%1 is %2 x %3 but needs %4 x %5")
                            .arg(id)
                            .arg(w->width())
                            .arg(w->height())
                            .arg(need.width())
                            .arg(need.height());
        // The control's rectangle is mapped into panel coordinates, so controls inside group boxes
        // are checked against the panel too.
        const QRect onPanel(w->mapTo(&panel, QPoint()), w->size());
        if (!panel.rect().contains(onPanel)) problems << id + QStringLiteral(" leaves the panel");
        // Only visible siblings of one parent are compared, and only when other's address is above
        // w's, so each pair is reported once.
        for (QWidget* other : children) {
            if (other == w || other->parentWidget() != w->parentWidget() || !other->isVisible() ||
                other < w)
                continue;
            if (w->geometry().intersects(other->geometry()))
                problems << id + QStringLiteral(" overlaps ") + other->objectName();
        }
    }
    panel.setParent(oldParent);
    return problems;
}
