#include "platform/machine/WineCommand.h"

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isRegularFile(const QString& hostPath) {
    struct stat st;
    return !hostPath.isEmpty() && ::stat(QFile::encodeName(hostPath).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// Windows adds ".exe" to a program name without an extension.
QString withExtension(const QString& name) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(':'));
    if (name.indexOf(QLatin1Char('.'), slash + 1) >= 0) return name;
    return name + QStringLiteral(".exe");
}

}  // namespace

WineCommand::WineCommand(const Prefix& prefix, const MachineEnvironment& environment)
    : m_prefix(prefix), m_environment(environment) {}

QStringList WineCommand::SplitArguments(const QString& text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && isBlank(text[i])) ++i;
        if (i >= n) break;
        QString arg;
        bool quoted = false;
        while (i < n) {
            qsizetype slashes = 0;
            while (i < n && text[i] == QLatin1Char('\\')) {
                ++slashes;
                ++i;
            }
            if (i < n && text[i] == QLatin1Char('"')) {
                // 2n backslashes and a quote: n backslashes and a quote that opens or closes;
                // 2n+1 backslashes and a quote: n backslashes and a quote as text.
                arg += QString(slashes / 2, QLatin1Char('\\'));
                if (slashes % 2) {
                    arg += QLatin1Char('"');
                } else if (quoted && i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    arg += QLatin1Char('"');  // "" inside quotes is a quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            arg += QString(slashes, QLatin1Char('\\'));
            if (i >= n || (isBlank(text[i]) && !quoted)) break;
            arg += text[i++];
        }
        out.append(arg);
    }
    return out;
}

// The host file of a program name as Windows finds it: a name with a folder as it is, else in
// the system folder, the Windows folder and the folders of PATH. Empty when there is none.
QString WineCommand::Locate(const QString& name) const {
    if (name.isEmpty()) return {};
    const QString file = withExtension(name);
    if (file.contains(QLatin1Char('\\')) || file.contains(QLatin1Char('/')) ||
        file.contains(QLatin1Char(':'))) {
        const QString host = m_prefix.toHost(file);
        return isRegularFile(host) ? host : QString();
    }
    const QString windir = m_environment.value(QStringLiteral("windir"));
    QStringList folders;
    if (!windir.isEmpty())
        folders << windir + QStringLiteral("\\SYSTEM") << windir + QStringLiteral("\\SYSTEM32")
                << windir;
    folders
        << m_environment.value(QStringLiteral("PATH")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString host = m_prefix.toHost(folder + QLatin1Char('\\') + file);
        if (isRegularFile(host)) return host;
    }
    return {};
}

WineCommand::Result WineCommand::Resolve(const QString& commandLine) const {
    Result result;
    qsizetype start = 0;
    while (start < commandLine.size() && isBlank(commandLine[start])) ++start;
    const QString line = commandLine.mid(start);
    if (line.isEmpty()) {
        result.error = QStringLiteral("the command line is empty");
        return result;
    }

    QString name;  // the first word, for a message
    QString host;
    qsizetype rest = line.size();
    if (line.startsWith(QLatin1Char('"'))) {
        const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
        name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
        rest = close < 0 ? line.size() : close + 1;
        host = Locate(name);
        result.program = name;
    } else {
        // An unquoted program path may hold blanks: each longer piece up to a blank is tried
        // until one names a program, as Windows does.
        for (qsizetype end = 0; end <= line.size(); ++end) {
            if (end < line.size() && !isBlank(line[end])) continue;
            if (name.isEmpty()) name = line.left(end);
            host = Locate(line.left(end));
            if (!host.isEmpty()) {
                rest = end;
                result.program = line.left(end);
                break;
            }
        }
    }
    if (host.isEmpty()) {
        result.program.clear();
        result.error = QStringLiteral("%1 was not found on the Windows machine").arg(name);
        return result;
    }
    if (const QString why = Foreign(result.program, host); !why.isEmpty()) {
        result.error = why;
        result.program.clear();
        return result;
    }
    result.programFile = host;
    result.arguments = SplitArguments(line.mid(rest));
    return result;
}

// Wine starts a Linux program as readily as a Windows one, so a command line taken from the
// registry could run anything on this computer: only a Windows program that the machine's own
// folder holds is started. Says why name, found as host, is not one; empty when it is.
QString WineCommand::Foreign(const QString& name, const QString& host) const {
    const QString real = QFileInfo(host).canonicalFilePath();
    const QString machine = QFileInfo(m_prefix.dir()).canonicalFilePath();
    if (real.isEmpty() || machine.isEmpty() ||
        !real.startsWith(machine == QLatin1String("/") ? machine : machine + QLatin1Char('/')))
        return QStringLiteral("%1 lies outside the Windows machine's folder %2").arg(name, machine);
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read (%2)").arg(name, file.errorString());
    const QByteArray start = file.read(4);
    if (start == QByteArray::fromHex("7f454c46") || start.startsWith("#!"))
        return QStringLiteral("%1 is a program of this computer, not a Windows program").arg(name);
    return {};
}

WineCommand::Result WineCommand::Start(const QString& commandLine) const {
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        Result result;
        result.error = QStringLiteral("Wine is not installed");
        return result;
    }
    Result result = Resolve(commandLine);
    if (!result.error.isEmpty()) return result;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), m_prefix.dir());
    QProcess process;
    process.setProgram(wine);
    // The very file that was checked, by its full path: wine's own search could find another.
    process.setArguments(QStringList{m_prefix.toDos(result.programFile)} + result.arguments);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(result.programFile).path());
    result.started = process.startDetached();
    if (!result.started)
        result.error =
            QStringLiteral("%1 could not be started (%2)").arg(wine, process.errorString());
    return result;
}
