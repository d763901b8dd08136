#pragma once

#include <QHash>
#include <QSize>
#include <QStringList>
#include <QTextBrowser>

class HelpBook;

// The page side of the help viewer: shows the book's pages and resolves their links, images
// and style sheets inside the book. Pages are addressed as "chm:/page.htm#anchor"; links to
// web addresses open in the desktop's browser.
class HelpPage : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpPage(const HelpBook& book, QWidget* parent = nullptr);

    static QUrl UrlOf(const QString& page);
    static QString PageOf(const QUrl& url);

    // The pictures of the page on show that the book does not have.
    QStringList MissingPictures() const;

    QVariant loadResource(int type, const QUrl& name) override;

    static const QString Scheme;

private:
    void OnAnchorClicked(const QUrl& link);
    QString MissingPage(const QString& page) const;

    const HelpBook& m_book;
    // The sizes the page on show gives its pictures, by picture; the pictures are scaled to them
    // smoothly when loaded, where the page would scale them pixel by pixel.
    QHash<QString, QSize> m_pictureSizes;
};
