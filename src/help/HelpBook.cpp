/*
 * Loads a compiled help archive for browsing and search. Open wraps ChmArchive::Open. The
 * constructor reads "/#SYSTEM" for the title, contents file, index file and start topic, then
 * fills the pages and their titles, the contents and the index, in that order, because contents
 * entries without a name fall back to page titles. Pages are named by archive paths with a leading
 * slash through PageName, and anchors are dropped when files are looked up. search puts title
 * matches before text matches and uses a plain-text cache that PlainText fills one page at a time.
 */
#include "help/HelpBook.h"

#include "platform/helpfile/ChmSystem.h"
#include "platform/helpfile/HtmlText.h"

#include <QFileInfo>

namespace {

QString WithoutAnchor(const QString& page) {
    // Example: "/a.htm#top" gives "/a.htm".
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    return hash < 0 ? page : page.left(hash);
}

bool IsHtml(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// The words of a query or a text, in lower case.
QStringList Words(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        // Apostrophes stay inside words, so "don't" is one word, while "reg-tool" splits into
        // "reg" and "tool".
        if (c.isLetterOrNumber() || c == u'\'') {
            word += c.toLower();
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) words.append(word);
    return words;
}

bool HoldsAll(const QString& text, const QStringList& words) {
    // This is a substring test: "reg" matches inside "registry", and an empty word list is held by
    // any text.
    for (const QString& w : words)
        if (!text.contains(w)) return false;
    return true;
}

}  // namespace

std::optional<HelpBook> HelpBook::Open(const QString& path, QString* error) {
    std::optional<ChmArchive> archive = ChmArchive::Open(path, error);
    if (!archive) return std::nullopt;
    return HelpBook(std::move(*archive), path);
}

HelpBook::HelpBook(ChmArchive archive, const QString& path)
    : m_archive(std::move(archive)), m_path(path) {
    const ChmSystem system = ParseChmSystem(m_archive.file(QStringLiteral("/#SYSTEM")));
    m_title = system.title.isEmpty() ? QFileInfo(path).completeBaseName() : system.title;
    LoadPages();
    LoadContents(system.contentsFile);
    LoadIndex(system.indexFile);

    const QString start = PageName(system.defaultTopic);
    // The start page is the default topic if the archive holds it; otherwise the first contents
    // entry whose page exists; otherwise the first HTML file in archive order; otherwise none.
    if (!system.defaultTopic.isEmpty() && contains(start)) {
        m_defaultPage = start;
    } else {
        for (const Topic& topic : m_contents) {
            if (!topic.page.isEmpty() && contains(topic.page)) {
                m_defaultPage = topic.page;
                break;
            }
        }
        if (m_defaultPage.isEmpty() && !m_pages.isEmpty()) m_defaultPage = m_pages.first();
    }
}

void HelpBook::LoadPages() {
    for (const QString& name : m_archive.files()) {
        if (!IsHtml(name)) continue;
        m_pages.append(name);
        const QString title = HtmlText::Title(HtmlText::Decode(m_archive.file(name)));
        // Titles are keyed in lower case so lookups ignore case. A page without a title uses its
        // file name without extensions, so "/dir/intro.htm" gives "intro".
        m_titles.insert(name.toLower(),
                        title.isEmpty() ? QFileInfo(name).completeBaseName() : title);
    }
}

void HelpBook::LoadContents(const QString& contentsFile) {
    QString file = contentsFile;
    if (file.isEmpty() || !m_archive.contains(file)) {
        // Files made without a "/#SYSTEM" entry for it still usually hold one .hhc.
        file.clear();
        for (const QString& name : m_archive.files()) {
            if (name.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                file = name;
                break;
            }
        }
    }
    if (!file.isEmpty()) {
        const auto items = HtmlText::ParseSitemap(HtmlText::Decode(m_archive.file(file)));
        for (const HtmlText::SitemapItem& item : items) {
            // Only an entry's first link is used; an entry with no link gets an empty page and, if
            // it also has no name, an empty title.
            const QString page = item.locals.isEmpty() ? QString() : PageName(item.locals.first());
            const QString name = item.name.isEmpty() ? pageTitle(page) : item.name;
            m_contents.append({name, page, item.level});
        }
    }
    // When there is no contents file, or it has no items, the contents become a flat list of every
    // HTML page at level 0.
    if (m_contents.isEmpty()) {
        for (const QString& page : m_pages) m_contents.append({pageTitle(page), page, 0});
    }
}

void HelpBook::LoadIndex(const QString& indexFile) {
    QString file = indexFile;
    if (file.isEmpty() || !m_archive.contains(file)) {
        file.clear();
        for (const QString& name : m_archive.files()) {
            if (name.endsWith(QLatin1String(".hhk"), Qt::CaseInsensitive)) {
                file = name;
                break;
            }
        }
    }
    if (file.isEmpty()) return;
    const auto items = HtmlText::ParseSitemap(HtmlText::Decode(m_archive.file(file)));
    for (const HtmlText::SitemapItem& item : items) {
        // Index entries without a name are skipped; one entry can point to several pages.
        if (item.name.isEmpty()) continue;
        QStringList pages;
        for (const QString& local : item.locals) pages.append(PageName(local));
        m_index.append({item.name, pages, item.level});
    }
}

QString HelpBook::pageTitle(const QString& page) const {
    return m_titles.value(WithoutAnchor(page).toLower());
}

bool HelpBook::contains(const QString& page) const {
    const QString name = WithoutAnchor(page);
    // The empty check matters for a bare anchor such as "#x", which names no file.
    return !name.isEmpty() && m_archive.contains(name);
}

QByteArray HelpBook::resource(const QString& page) const {
    return m_archive.file(WithoutAnchor(page));
}

QString HelpBook::html(const QString& page) const {
    return HtmlText::Decode(resource(page));
}

QString HelpBook::PlainText(const QString& page) const {
    // The cache key is the lower-cased page including any anchor, so "/a.htm" and "/a.htm#x" are
    // cached separately with the same text.
    const QString key = page.toLower();
    if (const auto it = m_plainText.constFind(key); it != m_plainText.cend()) return *it;
    const QString source = html(page);
    QString text;
    text.reserve(source.size());
    bool inTag = false;
    for (const QChar c : source) {
        if (c == u'<') {
            inTag = true;
            // Each tag becomes a space so that words on either side of "<br>" do not run together.
            // Entities are decoded only after the tags are gone, so an encoded "&lt;" is never
            // taken for a tag.
            text += u' ';
        } else if (c == u'>') {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    text = HtmlText::DecodeEntities(text).toLower();
    m_plainText.insert(key, text);
    return text;
}

QStringList HelpBook::search(const QString& query) const {
    const QStringList words = Words(query);
    if (words.isEmpty()) return {};
    // Pages in the order of the contents, then any page the contents leave out.
    QStringList ordered;
    for (const Topic& topic : m_contents) {
        const QString page = WithoutAnchor(topic.page);
        if (!page.isEmpty() && contains(page) && !ordered.contains(page, Qt::CaseInsensitive))
            ordered.append(page);
    }
    for (const QString& page : m_pages)
        if (!ordered.contains(page, Qt::CaseInsensitive)) ordered.append(page);

    QStringList inTitle;
    QStringList inText;
    for (const QString& page : ordered) {
        if (!IsHtml(page)) continue;
        // A title match puts the page in the first group without scanning its text. Each group
        // stays in the ordered list's order.
        if (HoldsAll(pageTitle(page).toLower(), words))
            inTitle.append(page);
        else if (HoldsAll(PlainText(page), words))
            inText.append(page);
    }
    return inTitle + inText;
}

QString HelpBook::PageName(const QString& link) {
    QString name = link.trimmed();
    // Example: "ms-its:veltrane.chm::/zone-lists.htm" loses the scheme and then everything up to
    // "::", giving "/zone-lists.htm"; "dir\page.htm" becomes "/dir/page.htm".
    for (const QLatin1String scheme :
         {QLatin1String("ms-its:"), QLatin1String("mk:@msitstore:"), QLatin1String("its:")}) {
        if (name.startsWith(scheme, Qt::CaseInsensitive)) {
            name.remove(0, scheme.size());
            break;
        }
    }
    if (const qsizetype sep = name.indexOf(QLatin1String("::")); sep >= 0) name.remove(0, sep + 2);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1String("./"))) name.remove(0, 2);
    if (name.isEmpty()) return name;
    if (!name.startsWith(QLatin1Char('/'))) name.prepend(QLatin1Char('/'));
    return name;
}
