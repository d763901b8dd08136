/*
 * Turns the bytes of a help page into text and reads its title, tags and sitemap entries. Decode
 * picks the encoding. Tags splits the text into tags whose attribute values go through
 * DecodeEntities. ParseSitemap builds its entries from that tag list alone, following ul nesting
 * and the object and param tags.
 */
#include "platform/helpfile/HtmlText.h"

#include "platform/text/Cp1252.h"

namespace HtmlText {

namespace {

// How far into a page its character set is looked for.
constexpr qsizetype kHeadBytes = 2048;

// Looks at each "charset" in the lower-cased first 2048 bytes and skips blanks, '=' and quotes
// after it. Example: <meta charset="UTF-8"> becomes charset="utf-8", the skip stops at u, and
// utf-8 matches.
bool DeclaresUtf8(const QByteArray& bytes) {
    const QByteArray head = bytes.left(kHeadBytes).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("charset", at)) >= 0) {
        at += 7;
        qsizetype p = at;
        while (p < head.size() &&
               (head[p] == ' ' || head[p] == '=' || head[p] == '"' || head[p] == '\''))
            ++p;
        if (head.mid(p, 5) == "utf-8" || head.mid(p, 4) == "utf8") return true;
    }
    return false;
}

struct NamedReference {
    const char* name;
    char16_t ch;
};

const NamedReference kNamed[] = {
    {"amp", u'&'},         {"lt", u'<'},         {"gt", u'>'},          {"quot", u'"'},
    {"apos", u'\''},       {"nbsp", u'\u00a0'},  {"copy", u'\u00a9'},   {"reg", u'\u00ae'},
    {"trade", u'\u2122'},  {"mdash", u'\u2014'}, {"ndash", u'\u2013'},  {"hellip", u'\u2026'},
    {"rarr", u'\u2192'},   {"larr", u'\u2190'},  {"lsquo", u'\u2018'},  {"rsquo", u'\u2019'},
    {"ldquo", u'\u201c'},  {"rdquo", u'\u201d'}, {"deg", u'\u00b0'},    {"times", u'\u00d7'},
    {"middot", u'\u00b7'}, {"bull", u'\u2022'},  {"eacute", u'\u00e9'}, {"uuml", u'\u00fc'},
};

// The reference that starts at text[at] ('&'): its character and its length, or 0 characters.
qsizetype Reference(const QString& text, qsizetype at, QString* out) {
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'), at + 1);
    // The semicolon must come within ten characters of the '&', so a stray '&' costs no long
    // search. Example: "&hellip;" has its semicolon 7 after the '&' and uses 8 characters.
    if (semicolon < 0 || semicolon - at > 10) return 0;
    const QString body = text.mid(at + 1, semicolon - at - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
        // Zero, surrogate halves and numbers beyond Unicode are not characters, so such a
        // reference stays as written.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
        const char32_t c = code;
        *out = QString::fromUcs4(&c, 1);
        return semicolon - at + 1;
    }
    // Named references must match case exactly, so "&AMP;" is kept as written.
    for (const NamedReference& r : kNamed) {
        if (body == QLatin1String(r.name)) {
            *out = QChar(r.ch);
            return semicolon - at + 1;
        }
    }
    return 0;
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

}  // namespace

QString Decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (DeclaresUtf8(bytes)) return QString::fromUtf8(bytes);
    return Cp1252::decode(bytes);
}

QString DecodeEntities(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            QString replacement;
            if (const qsizetype used = Reference(text, i, &replacement)) {
                out += replacement;
                // Skips the rest of the reference; the loop's own ++i then moves past its last
                // character.
                i += used - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString Title(const QString& html) {
    const qsizetype open = html.indexOf(QLatin1String("<title"), 0, Qt::CaseInsensitive);
    if (open < 0) return {};
    // Searching for the '>' after "<title" skips any attributes of the tag. The text is taken up
    // to "</title", in any letter case.
    const qsizetype start = html.indexOf(QLatin1Char('>'), open);
    if (start < 0) return {};
    const qsizetype end = html.indexOf(QLatin1String("</title"), start, Qt::CaseInsensitive);
    if (end < 0) return {};
    return DecodeEntities(html.mid(start + 1, end - start - 1)).simplified();
}

QList<Tag> Tags(const QString& html) {
    QList<Tag> tags;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) break;
        if (html.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            // An unclosed comment hides the rest of the text, so scanning stops.
            if (close < 0) break;
            i = close + 3;
            continue;
        }
        qsizetype p = lt + 1;
        const qsizetype nameStart = p;
        // A closing tag's name starts with '/', a declaration's with '!'.
        if (p < n && (html[p] == u'/' || html[p] == u'!')) ++p;
        while (p < n && IsNameChar(html[p])) ++p;
        // A '<' followed by no name, or by only '/' or '!', is text, and the scan resumes one
        // character later.
        if (p == nameStart || (p == nameStart + 1 && !IsNameChar(html[nameStart]))) {
            i = lt + 1;
            continue;
        }
        Tag tag;
        tag.name = html.mid(nameStart, p - nameStart).toLower();
        // Attributes up to the closing '>', quoted values may hold '>'.
        for (;;) {
            while (p < n && (html[p].isSpace() || html[p] == u'/')) ++p;
            if (p >= n || html[p] == u'>') break;
            const qsizetype attrStart = p;
            while (p < n && !html[p].isSpace() && html[p] != u'=' && html[p] != u'>') ++p;
            const QString attrName = html.mid(attrStart, p - attrStart).toLower();
            while (p < n && html[p].isSpace()) ++p;
            QString value;
            if (p < n && html[p] == u'=') {
                ++p;
                while (p < n && html[p].isSpace()) ++p;
                if (p < n && (html[p] == u'"' || html[p] == u'\'')) {
                    const QChar quote = html[p];
                    const qsizetype close = html.indexOf(quote, p + 1);
                    const qsizetype end = close < 0 ? n : close;
                    value = html.mid(p + 1, end - p - 1);
                    // An unclosed quote takes the value to the end of the text and ends the tag
                    // there.
                    p = close < 0 ? n : close + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < n && !html[p].isSpace() && html[p] != u'>') ++p;
                    value = html.mid(valueStart, p - valueStart);
                }
            }
            // A repeated attribute keeps its first value.
            if (!attrName.isEmpty() && !tag.attributes.contains(attrName))
                tag.attributes.insert(attrName, DecodeEntities(value));
        }
        tags.append(tag);
        // Moves past the '>'. When the text ended inside the tag, p is n and the loop ends.
        i = p + 1;
    }
    return tags;
}

QList<SitemapItem> ParseSitemap(const QString& html) {
    QList<SitemapItem> items;
    int lists = 0;
    bool inEntry = false;
    SitemapItem current;
    for (const Tag& tag : Tags(html)) {
        if (tag.name == QLatin1String("ul")) {
            ++lists;
        } else if (tag.name == QLatin1String("/ul")) {
            lists = qMax(0, lists - 1);
        } else if (tag.name == QLatin1String("object")) {
            // Only objects of type text/sitemap, in any letter case, start an entry, and a new
            // object drops any half-built one.
            inEntry = tag.attributes.value(QStringLiteral("type"))
                          .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
            current = SitemapItem{};
        } else if (tag.name == QLatin1String("param") && inEntry) {
            const QString name = tag.attributes.value(QStringLiteral("name")).toLower();
            const QString value = tag.attributes.value(QStringLiteral("value"));
            // An index entry may name several topics: the first Name is the keyword, later
            // Names title the topics, which are known from their pages anyway.
            if (name == QLatin1String("name") && current.name.isEmpty())
                current.name = value.simplified();
            else if (name == QLatin1String("local") && !value.trimmed().isEmpty())
                current.locals.append(value.trimmed());
        } else if (tag.name == QLatin1String("/object") && inEntry) {
            inEntry = false;
            // An object with neither a Name nor a Local adds nothing.
            if (current.name.isEmpty() && current.locals.isEmpty()) continue;
            // The depth is the number of open ul tags minus one. Example: an object inside two
            // open lists gets level 1, and one outside every list is held at 0 by the bound.
            current.level = qBound(0, lists - 1, MaxSitemapLevel);
            items.append(current);
            // Stops adding entries once MaxSitemapItems are kept.
            if (items.size() >= MaxSitemapItems) break;
        }
    }
    return items;
}

}  // namespace HtmlText
