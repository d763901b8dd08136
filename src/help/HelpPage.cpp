/*
 * Shows a HelpBook's pages in a text browser and serves every page, picture and style sheet from
 * the book rather than from disk. Pages travel as "chm:" URLs built by UrlOf and read back by
 * PageOf. loadResource answers the browser's requests. A page's HTML is loaded before its
 * pictures, so the picture sizes it records are ready for those picture loads.
 */
#include "help/HelpPage.h"

#include "help/HelpBook.h"
#include "platform/helpfile/HtmlText.h"

#include <QDesktopServices>
#include <QImage>
#include <QTextBlock>
#include <QTextFragment>

const QString HelpPage::Scheme = QStringLiteral("chm");

HelpPage::HelpPage(const HelpBook& book, QWidget* parent) : QTextBrowser(parent), m_book(book) {
    setObjectName(QStringLiteral("HelpPage"));
    // The browser does not follow links itself, so every click reaches OnAnchorClicked, which
    // picks between the book and the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Registry paths are long words: they break where they must rather than widen the page.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpPage::OnAnchorClicked);
}

// Splits at the first '#': "/a.htm#top" becomes path "/a.htm" with fragment "top", and a page
// without '#' gets no fragment.
QUrl HelpPage::UrlOf(const QString& page) {
    QUrl url;
    url.setScheme(Scheme);
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    url.setPath(hash < 0 ? page : page.left(hash));
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

QString HelpPage::PageOf(const QUrl& url) {
    QString page = url.path();
    if (url.hasFragment()) page += QLatin1Char('#') + url.fragment();
    return page;
}

QVariant HelpPage::loadResource(int type, const QUrl& name) {
    // Relative names, such as an image's src, are taken from the page on show; a scheme other than
    // chm yields no resource.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!url.scheme().isEmpty() && url.scheme() != Scheme) return {};
    const QString page = url.path();
    if (type == QTextDocument::HtmlResource) {
        // Sizes belong to one page, so they are dropped before the next page's tags are read, even
        // when that page is missing.
        m_pictureSizes.clear();
        if (!m_book.contains(page)) return MissingPage(page);
        const QString html = m_book.html(page);
        for (const HtmlText::Tag& tag : HtmlText::Tags(html)) {
            if (tag.name != QLatin1String("img")) continue;
            const int width = tag.attributes.value(QStringLiteral("width")).toInt();
            const int height = tag.attributes.value(QStringLiteral("height")).toInt();
            const QUrl picture = url.resolved(QUrl(tag.attributes.value(QStringLiteral("src"))));
            // Only book pictures whose width and height are both positive are recorded, keyed by
            // their lower-case path.
            if (width > 0 && height > 0 && picture.scheme() == Scheme)
                m_pictureSizes.insert(picture.path().toLower(), QSize(width, height));
        }
        return html;
    }
    if (!m_book.contains(page)) return {};
    const QByteArray data = m_book.resource(page);
    if (type == QTextDocument::ImageResource) {
        QImage image;
        if (!image.loadFromData(data)) return {};
        const QSize shown = m_pictureSizes.value(page.toLower());
        // A picture given as 200 by 100 but stored as 400 by 200 is scaled here without keeping
        // its aspect ratio; an unrecorded picture keeps its own size.
        if (shown.isValid() && shown != image.size())
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    // Style sheets are read as UTF-8 text; any other type gets the raw bytes.
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(data);
    return data;
}

QStringList HelpPage::MissingPictures() const {
    QStringList missing;
    // A picture counts as missing when its bytes from the book do not decode; each path is listed
    // once, in the order first met.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl url = source().resolved(QUrl(format.toImageFormat().name()));
            if (url.scheme() != Scheme) continue;
            if (QImage().loadFromData(m_book.resource(url.path()))) continue;
            if (!missing.contains(url.path())) missing.append(url.path());
        }
    }
    return missing;
}

void HelpPage::OnAnchorClicked(const QUrl& link) {
    const QUrl target = link.isRelative() ? source().resolved(link) : link;
    if (target.scheme() == Scheme) {
        setSource(target, QTextDocument::HtmlResource);
        return;
    }
    // Web and mail addresses go to the desktop; a help file never starts local programs.
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(target);
}

// File path and page are HTML-escaped, so a name holding '<' or '&' shows as text.
QString HelpPage::MissingPage(const QString& page) const {
    return QStringLiteral(
               "<html><head><title>The page cannot be displayed</title></head><body>"
               "<h2>The page cannot be displayed</h2><p>The help file %1 has no page "
               "<b>%2</b>.</p></body></html>")
        .arg(m_book.path().toHtmlEscaped(), page.toHtmlEscaped());
}
