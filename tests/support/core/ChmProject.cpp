/*
 * Builds help-file projects for tests. TwoPages supplies a fixed set of source files in memory,
 * and Build writes any such set into the object's temporary folder and runs chmcmd on project.hhp
 * there. The folder lives as long as the ChmProject, so the returned .chm path stays valid only
 * that long.
 */
#include "support/core/ChmProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A blue 12 x 8 PNG.
QByteArray Picture() {
    return QByteArray::fromHex(
        "89504e470d0a1a0a0000000d494844520000000c000000080802000000428689a600000011494441547"
        "8da6390f53f4210318c2a0200ae5772015891a0990000000049454e44ae426082");
}

}  // namespace

// The pages link to each other by relative paths with anchors and reach the one picture from two
// folder depths. The index's "both" keyword carries two Name/Local pairs, one for each page.
QMap<QString, QByteArray> ChmProject::TwoPages() {
    QMap<QString, QByteArray> files;
    files["project.hhp"] =
        "[OPTIONS]\n"
        "Compiled file=two.chm\n"
        "Contents file=two.hhc\n"
        "Index file=two.hhk\n"
        "Default topic=first.htm\n"
        "Title=Two Pages\n"
        "\n"
        "[FILES]\n"
        "first.htm\n"
        "pages/second.htm\n";
    files["first.htm"] =
        "<html><head><title>First  page</title></head><body><h1 id=\"top\">First</h1>"
        "<p>Welcome to the <b>first</b> page. <a href=\"pages/second.htm#more\">Second</a>"
        "<img src=\"pictures/blue.png\"></p></body></html>";
    files["pages/second.htm"] =
        "<html><head><title>Second page &amp; more</title></head><body><h1>Second</h1>"
        "<p>Zebra crossing.</p><p><a name=\"more\">More</a> "
        "<a href=\"../first.htm\">Back to the first</a> "
        "<img src=\"../pictures/blue.png\"></p></body></html>";
    files["pictures/blue.png"] = Picture();
    files["two.hhc"] =
        "<HTML><BODY><OBJECT type=\"text/site properties\"><param name=\"X\" value=\"1\">"
        "</OBJECT><UL>\n"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Starting out\">"
        "<param name=\"Local\" value=\"first.htm\"></OBJECT>\n"
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Going on\">"
        "<param name=\"Local\" value=\"pages/second.htm\"></OBJECT></UL>\n"
        "</UL></BODY></HTML>\n";
    files["two.hhk"] =
        "<HTML><BODY><UL>\n"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"alpha\">"
        "<param name=\"Local\" value=\"first.htm\"></OBJECT>\n"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"both\">"
        "<param name=\"Name\" value=\"First page\"><param name=\"Local\" value=\"first.htm\">"
        "<param name=\"Name\" value=\"Second page\">"
        "<param name=\"Local\" value=\"pages/second.htm\"></OBJECT>\n"
        "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"zebra\">"
        "<param name=\"Local\" value=\"pages/second.htm\"></OBJECT>\n"
        "</UL></BODY></HTML>\n";
    return files;
}

QString ChmProject::Build(const QMap<QString, QByteArray>& files, QString* log) {
    const QDir dir(m_dir.path());
    QString compiled;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = dir.filePath(it.key());
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A file that cannot be written, or is written short, stops the build before chmcmd runs
        // and gives an empty result.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return {};
        // Every file is scanned for the output name; 14 is the length of "Compiled file=", and a
        // later file in key order overrides an earlier one.
        for (const QByteArray& line : it.value().split('\n'))
            if (line.startsWith("Compiled file="))
                compiled = QString::fromUtf8(line.mid(14)).trimmed();
    }
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(dir.path());
    // Merged channels let the log hold both output and error text.
    chmcmd.setProcessChannelMode(QProcess::MergedChannels);
    chmcmd.start(QStringLiteral(VELTRANE_CHMCMD), {QStringLiteral("project.hhp")});
    // Waits at most 60 seconds; a timeout or a nonzero exit counts as failure, though the log is
    // still read.
    const bool ran = chmcmd.waitForFinished(60000) && chmcmd.exitCode() == 0;
    if (log) *log = QString::fromLocal8Bit(chmcmd.readAll());
    const QString out = dir.filePath(compiled);
    // The path is returned only when chmcmd succeeded, a compiled name was given and that file now
    // exists.
    return ran && !compiled.isEmpty() && QFileInfo(out).isFile() ? out : QString();
}
