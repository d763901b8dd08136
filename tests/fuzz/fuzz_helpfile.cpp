// Help files as the reading child hands them over: a stream that is taken gives files that are
// found by their names and that make the same stream again; what the help viewer reads from
// them (the system record, the contents and index lists, page titles) stays within its bounds.

#include "fuzz/FuzzCheck.h"
#include "platform/helpfile/ChmArchive.h"
#include "platform/helpfile/ChmSystem.h"
#include "platform/helpfile/HtmlText.h"

#include <QSet>
#include <QtEndian>

namespace {

// This path is handed to every FromStream call, and a refused stream's message must name it.
const QString kPath = QStringLiteral("/fuzz/help.chm");

// The stream's length fields are fixed-width and little-endian, whatever the host byte order.
void appendU32(QByteArray* out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out->append(bytes, 4);
}

void appendU64(QByteArray* out, quint64 value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    out->append(bytes, 8);
}

// The stream the child would send for these files.
QByteArray streamOf(const ChmArchive& archive) {
    // The stream starts with the "VCHM" marker. Each file then follows as 'F', a 32-bit name
    // length, the UTF-8 name, a 64-bit data length and the data. An 'E' followed by two zero
    // 32-bit words ends the stream.
    QByteArray out = "VCHM";
    for (const QString& name : archive.files()) {
        const QByteArray utf8 = name.toUtf8();
        const QByteArray data = archive.file(name);
        out += 'F';
        appendU32(&out, quint32(utf8.size()));
        out += utf8;
        appendU64(&out, quint64(data.size()));
        out += data;
    }
    out += 'E';
    appendU32(&out, 0);
    appendU32(&out, 0);
    return out;
}

// Empty files are skipped, so only files with content have their sitemap limits checked.
void checkSitemap(const QByteArray& file) {
    if (file.isEmpty()) return;
    const QList<HtmlText::SitemapItem> items = HtmlText::ParseSitemap(HtmlText::Decode(file));
    FUZZ_CHECK(items.size() <= HtmlText::MaxSitemapItems, "a sitemap keeps to its entry limit");
    for (const HtmlText::SitemapItem& item : items)
        FUZZ_CHECK(item.level >= 0 && item.level <= HtmlText::MaxSitemapLevel,
                   "a sitemap entry keeps to the nesting limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const std::optional<ChmArchive> archive =
        ChmArchive::FromStream(fuzzInput(data, size), kPath, &error);
    if (!archive) {
        FUZZ_CHECK(error.contains(kPath), "a refused help file is named in the message");
        for (QChar c : error) FUZZ_CHECK(c.isPrint(), "the message is printable text");
        return 0;
    }
    // Each name is stored lower-cased, so two names that differ only in case, such as "/A.htm" and
    // "/a.htm", count as a duplicate.
    QSet<QString> keys;
    bool namesFit = true;
    for (const QString& name : archive->files()) {
        FUZZ_CHECK(archive->contains(name), "every listed file is found by its name");
        FUZZ_CHECK(archive->contains(name.toUpper()) && archive->contains(name.toLower()),
                   "names are found whatever their letter case");
        const QString key = name.toLower();
        FUZZ_CHECK(!keys.contains(key), "no name is listed twice");
        keys.insert(key);
        // The round trip below is tried only when every name is at most 512 bytes in UTF-8. If any
        // name is longer, the stream is not rebuilt at all.
        namesFit = namesFit && name.toUtf8().size() <= 512;
    }
    if (namesFit) {
        // No error string is passed here. A refusal shows up only as an empty optional.
        const std::optional<ChmArchive> again = ChmArchive::FromStream(streamOf(*archive), kPath);
        FUZZ_CHECK(again.has_value(), "the files of a help file make a stream that is taken");
        // FUZZ_CHECK aborts when it fails, so again is dereferenced only after it has been shown
        // to hold a value.
        FUZZ_CHECK(again->files() == archive->files(), "the same files, in the same order");
        for (const QString& name : archive->files())
            FUZZ_CHECK(again->file(name) == archive->file(name), "the same content");
    }

    const ChmSystem system = ParseChmSystem(archive->file(QStringLiteral("/#SYSTEM")));
    // The four texts are visited through pointers, so one check covers each of them in place.
    for (const QString* text :
         {&system.contentsFile, &system.indexFile, &system.defaultTopic, &system.title})
        FUZZ_CHECK(!text->contains(QChar(0)) && *text == text->trimmed(),
                   "system texts end at their zero byte, without blanks around them");
    // The contents and index files are found through the names the system record gives, so a
    // damaged system record still leads to these checks.
    checkSitemap(archive->file(system.contentsFile));
    checkSitemap(archive->file(system.indexFile));
    // The default topic page is decoded and its title extracted the same way the viewer does, and
    // the title must come back with its blanks already folded.
    const QString title = HtmlText::Title(HtmlText::Decode(archive->file(system.defaultTopic)));
    FUZZ_CHECK(title == title.simplified(), "a page title has its blanks folded");
    return 0;
}
