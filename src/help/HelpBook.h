#pragma once

#include "platform/helpfile/ChmArchive.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the help viewer shows of one help file: its title, the page it opens at, its table of
// contents, its index, the titles of its pages and the pages themselves.
//
// Pages are named as the viewer links them: the archive's name with its leading slash
// ("/disk-cleaner.htm", "/images/performance.png"), optionally followed by "#anchor".
class HelpBook {
public:
    struct Topic {
        QString name;
        QString page;  // empty for a heading without a page of its own
        int level = 0;
    };
    struct Keyword {
        QString name;
        QStringList pages;
        int level = 0;
    };

    static std::optional<HelpBook> Open(const QString& path, QString* error = nullptr);
    explicit HelpBook(ChmArchive archive, const QString& path = {});

    const QString& path() const { return m_path; }
    // The file's own title, or its file name when it has none.
    const QString& title() const { return m_title; }
    // The page it opens at: its default topic, else the first page of its contents, else its
    // first page.
    const QString& defaultPage() const { return m_defaultPage; }
    // The contents in document order, each with its depth. A help file without a contents file
    // lists its pages by title.
    const QList<Topic>& contents() const { return m_contents; }
    const QList<Keyword>& index() const { return m_index; }
    // Every HTML page of the file, in the archive's order.
    const QStringList& pages() const { return m_pages; }
    QString pageTitle(const QString& page) const;

    // A file of the book by its page name (an anchor is ignored); empty when it has none.
    bool contains(const QString& page) const;
    QByteArray resource(const QString& page) const;
    // A page as text, its character set taken into account.
    QString html(const QString& page) const;

    // The pages whose title or text holds every word of the query (letter case ignored): those
    // with every word in the title first, each group in the order of the contents.
    QStringList search(const QString& query) const;

    // A link target as the book names it: "page.htm", "/dir/page.htm#a", "file.chm::/page.htm",
    // "ms-its:file.chm::/page.htm" all become "/page.htm" (with the anchor kept).
    static QString PageName(const QString& link);

private:
    void LoadPages();
    void LoadContents(const QString& contentsFile);
    void LoadIndex(const QString& indexFile);
    QString PlainText(const QString& page) const;

    ChmArchive m_archive;
    QString m_path;
    QString m_title;
    QString m_defaultPage;
    QList<Topic> m_contents;
    QList<Keyword> m_index;
    QStringList m_pages;
    QHash<QString, QString> m_titles;  // page name in lower case -> title
    mutable QHash<QString, QString> m_plainText;
};
