/*
 * Checks the HtmlText free functions that carry help pages from raw bytes to decoded text, then to
 * a tag stream, then to a flat list of sitemap entries that each know their nesting depth. Each
 * data-driven check pairs an _data slot, which adds named rows, with a slot that QFETCHes each row
 * and compares one call's result. The remaining checks build one document inline and assert on
 * fixed positions of the result.
 */
#include "platform/helpfile/HtmlText.h"

#include <QTest>

using namespace HtmlText;

class tst_HtmlText : public QObject {
    Q_OBJECT

private slots:
    void decodesByDeclaredCharacterSet_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // With no declaration and no byte-order mark, bytes above 0x7F are expected to decode by
        // the windows-1252 table, so the two bytes around q come out as curly quotes rather than
        // control characters.
        QTest::newRow("windows-1252 by default") << QByteArray("caf\xe9 \x93q\x94") << "café “q”";
        // The declaring meta tag stays in the output. Only the bytes are converted, and none of
        // the markup is removed.
        QTest::newRow("utf-8 declared")
            << QByteArray(
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                   "charset=utf-8\">caf\xc3\xa9")
            << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">café";
        // The byte-order mark decides the charset and is dropped, so the result is the single
        // character alone.
        QTest::newRow("utf-8 by byte-order mark") << QByteArray("\xef\xbb\xbf\xc3\xa9") << "é";
        // A charset other than utf-8 named in the short meta form is honoured as well.
        QTest::newRow("other charset")
            << QByteArray("<meta charset=\"iso-8859-1\">\xe9") << "<meta charset=\"iso-8859-1\">é";
    }

    void decodesByDeclaredCharacterSet() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Decode(bytes), text);
    }

    void decodesCharacterReferences_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("named") << "a &amp; b &lt;c&gt; &quot;d&quot;"
                               << "a & b <c> \"d\"";
        QTest::newRow("numbers") << "&#233;&#xE9;&#X41;"
                                 << "ééA";
        // A code point above 0xFFFF must come back as a UTF-16 surrogate pair, two QChars in the
        // QString.
        QTest::newRow("beyond the basic plane")
            << "&#x1F600;" << QString::fromUtf8("\xF0\x9F\x98\x80");
        // A name outside the known set, or a known name with no closing semicolon, is left exactly
        // as written.
        QTest::newRow("unknown kept") << "&bogus; &amp"
                                      << "&bogus; &amp";
        // Empty digits, zero, a lone surrogate and a value past the Unicode range all stay as
        // written rather than turning into a replacement character.
        QTest::newRow("bad numbers kept") << "&#;&#x;&#0;&#xD800;&#99999999;"
                                          << "&#;&#x;&#0;&#xD800;&#99999999;";
        // A semicolon that comes after blanks and many characters does not make the text before it
        // a reference name.
        QTest::newRow("far semicolon") << "&a very long text;"
                                       << "&a very long text;";
    }

    void decodesCharacterReferences() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(DecodeEntities(in), out);
    }

    void findsTheTitle_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "<html><head><title>Disk Cleaner</title>"
                               << "Disk Cleaner";
        // Tag names match in any case and may carry attributes. The title's runs of whitespace
        // collapse to one blank, its ends are trimmed, and its references are decoded.
        QTest::newRow("case and blanks") << "<TITLE lang=en>\n  Shared  DLL&#39;s\n</Title>"
                                         << "Shared DLL's";
        QTest::newRow("none") << "<h1>No title</h1>"
                              << "";
        // An opening tag with no closing tag gives an empty title, not the rest of the document.
        QTest::newRow("unclosed") << "<title>Never ends"
                                  << "";
    }

    void findsTheTitle() {
        QFETCH(QString, html);
        QFETCH(QString, title);
        QCOMPARE(Title(html), title);
    }

    void readsTagsAndAttributes() {
        // The document mixes a comment, upper-case names, single and double quotes, an unquoted
        // value, self-closing tags and a bare '<' followed by a blank.
        const QList<Tag> tags = Tags(QStringLiteral(
            "<!-- <ul> in a comment --><UL><li><OBJECT type=\"text/sitemap\">"
            "<param name='Name' value=\"a > b &amp; c\"><param NAME=Local VALUE=x.htm/>"
            "<br/></object></ul> text < no tag"));
        QStringList names;
        for (const Tag& t : tags) names.append(t.name);
        // The tag inside the comment and the '<' before a blank yield no tags. Names are
        // lowercased, "<br/>" gives "br", and closing tags keep their leading slash.
        QCOMPARE(names,
                 QStringList({"ul", "li", "object", "param", "param", "br", "/object", "/ul"}));
        // A double-quoted value may hold '>' without ending the tag, and its references are
        // decoded.
        QCOMPARE(tags[3].attributes.value("value"), QStringLiteral("a > b & c"));
        // Attribute names are lowercased, so NAME is found as "name", while values keep their
        // case.
        QCOMPARE(tags[4].attributes.value("name"), QStringLiteral("Local"));
        // An unquoted value runs up to '>', so its trailing slash is kept, unlike the slash that
        // closes br.
        QCOMPARE(tags[4].attributes.value("value"), QStringLiteral("x.htm/"));
    }

    void sitemapGivesEntriesWithTheirDepth() {
        // Only OBJECTs whose type is text/sitemap, in any case, become entries. The
        // site-properties object is skipped, and so is the last object, which has no params.
        const QList<SitemapItem> items = ParseSitemap(QStringLiteral(
            "<OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"ignored\">"
            "</OBJECT><UL>"
            "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Book\"></OBJECT>"
            "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\" Page  one \">"
            "<param name=\"Local\" value=\"a.htm\"></OBJECT>"
            "<UL><LI><OBJECT type=\"TEXT/SITEMAP\"><param name=\"Name\" value=\"Deep\">"
            "<param name=\"Local\" value=\"d.htm#x\"></OBJECT></UL></UL>"
            "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Keyword\">"
            "<param name=\"Name\" value=\"First title\"><param name=\"Local\" value=\"b.htm\">"
            "<param name=\"Name\" value=\"Second title\"><param name=\"Local\" value=\"c.htm\">"
            "</OBJECT>"
            "<LI><OBJECT type=\"text/sitemap\"></OBJECT>"
            "</UL>"));
        // Four entries: Book, Page one, Deep and Keyword.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0].name, QStringLiteral("Book"));
        QVERIFY(items[0].locals.isEmpty());
        // Depth counts the open UL lists minus one, so an entry inside the outer list is at 0.
        QCOMPARE(items[0].level, 0);
        // The Name value is trimmed and its inner run of blanks collapsed.
        QCOMPARE(items[1].name, QStringLiteral("Page one"));
        QCOMPARE(items[1].locals, QStringList({"a.htm"}));
        QCOMPARE(items[1].level, 1);
        QCOMPARE(items[2].level, 2);
        QCOMPARE(items[2].locals, QStringList({"d.htm#x"}));
        // Only the first Name param of an object names the entry. Every Local is collected in
        // order, and later Name params are ignored.
        QCOMPARE(items[3].name, QStringLiteral("Keyword"));
        QCOMPARE(items[3].locals, QStringList({"b.htm", "c.htm"}));
        // After the two closing lists the depth is back at 0.
        QCOMPARE(items[3].level, 0);
    }

    void sitemapSurvivesUnbalancedAndDeepLists() {
        QString html;
        // A hundred nested lists push the depth far past any bound, and the closings that follow
        // outnumber the openings.
        for (int i = 0; i < 100; ++i) html += QStringLiteral("<UL>");
        html += QStringLiteral(
            "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"x\">"
            "</OBJECT></UL></UL></UL></UL></UL></UL></UL></UL></UL></UL></UL>"
            "</UL></UL></UL></UL></UL></UL></UL></UL></UL></UL></UL></UL></UL>");
        // Two hundred surplus closings must not drive the depth below zero or break parsing.
        html += QStringLiteral("</UL>").repeated(200);
        // A sitemap object that is never closed is expected to add no entry.
        html += QStringLiteral("<OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"y\">");
        const QList<SitemapItem> items = ParseSitemap(html);
        QCOMPARE(items.size(), 1);
        // The one entry's depth is held at MaxSitemapLevel however many lists were open.
        QCOMPARE(items[0].level, MaxSitemapLevel);
        // Empty input gives no entries.
        QVERIFY(ParseSitemap(QString()).isEmpty());
        // Stray angle brackets, and a param outside any opened object, give no entries.
        QVERIFY(
            ParseSitemap(QStringLiteral("<<<<>>>><param name=Name value=z></OBJECT>")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_HtmlText)
#include "tst_htmltext.moc"
