#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Small readers of the HTML inside help files: their text encoding, titles, character
// references, and the sitemap lists that hold a help file's contents and index.
namespace HtmlText {

// The page as text: UTF-8 when it starts with a byte-order mark or declares that character set
// in its head, otherwise Windows-1252, the code page help files of this system are written in.
QString Decode(const QByteArray& bytes);

// Replaces the character references (&amp;, &#233;, &#xE9;, and the common named ones); an
// unknown or malformed reference is kept as written.
QString DecodeEntities(const QString& text);

// The text of the page's <title>, references decoded and blanks folded; empty when it has none.
QString Title(const QString& html);

// One tag of an HTML text: its name in lower case ("ul", "/ul", "param") and its attributes,
// names in lower case, values with references decoded.
struct Tag {
    QString name;
    QHash<QString, QString> attributes;
};
// The tags of an HTML text in order; comments are skipped, text between tags is not kept.
QList<Tag> Tags(const QString& html);

// One entry of a sitemap (a help file's contents .hhc or index .hhk): its "Name", the "Local"
// pages it points at, and how deep in the nested lists it sits (0 at the top).
struct SitemapItem {
    QString name;
    QStringList locals;
    int level = 0;
};
// The entries in document order. Deeper nesting than MaxSitemapLevel is held at that level.
constexpr int MaxSitemapLevel = 32;
constexpr int MaxSitemapItems = 100000;
QList<SitemapItem> ParseSitemap(const QString& html);

}  // namespace HtmlText
