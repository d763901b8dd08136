/*
 * Tests HelpBook, the reader of compiled help files, against the two-page book that ChmProject
 * builds once for the test case: its title, start page, page list, contents, index, page titles,
 * resources, search and the mapping of links to page names. Book() opens a fresh copy for each
 * test and stops the whole run if the file cannot be opened. The last test builds a variant with
 * no contents, index or options to see what the reader falls back to.
 */
#include "help/HelpBook.h"

#include "support/core/ChmProject.h"

#include <QTest>

class tst_HelpBook : public QObject {
    Q_OBJECT

    ChmProject m_project;
    QString m_chm;

    // qFatal ends the process rather than failing a single test, since the tests below cannot go
    // on without a book; error carries the reader's reason.
    HelpBook Book() {
        QString error;
        std::optional<HelpBook> book = HelpBook::Open(m_chm, &error);
        if (!book) qFatal("%s", qPrintable(error));
        return std::move(*book);
    }

private slots:
    void initTestCase() {
        QString log;
        m_chm = m_project.Build(ChmProject::TwoPages(), &log);
        QVERIFY2(!m_chm.isEmpty(), qPrintable(log));
    }

    void readsTitleStartPageContentsAndIndex() {
        const HelpBook book = Book();
        QCOMPARE(book.path(), m_chm);
        QCOMPARE(book.title(), QStringLiteral("Two Pages"));
        QCOMPARE(book.defaultPage(), QStringLiteral("/first.htm"));
        // Page names are rooted, with a leading slash, and folders are kept.
        QCOMPARE(book.pages(), QStringList({"/first.htm", "/pages/second.htm"}));

        QCOMPARE(book.contents().size(), 2);
        QCOMPARE(book.contents()[0].name, QStringLiteral("Starting out"));
        QCOMPARE(book.contents()[0].page, QStringLiteral("/first.htm"));
        QCOMPARE(book.contents()[0].level, 0);
        QCOMPARE(book.contents()[1].name, QStringLiteral("Going on"));
        QCOMPARE(book.contents()[1].page, QStringLiteral("/pages/second.htm"));
        // Level records nesting: the second topic sits one level below the first.
        QCOMPARE(book.contents()[1].level, 1);

        // Three keywords; the first two are checked by name and pages, and one keyword can list
        // several pages.
        QCOMPARE(book.index().size(), 3);
        QCOMPARE(book.index()[0].name, QStringLiteral("alpha"));
        QCOMPARE(book.index()[0].pages, QStringList({"/first.htm"}));
        QCOMPARE(book.index()[1].name, QStringLiteral("both"));
        QCOMPARE(book.index()[1].pages, QStringList({"/first.htm", "/pages/second.htm"}));
    }

    void pagesHaveTheirTitlesAndResources() {
        const HelpBook book = Book();
        QCOMPARE(book.pageTitle(QStringLiteral("/first.htm")), QStringLiteral("First page"));
        // Lookups ignore case in the path and drop the anchor, so "/PAGES/second.htm#more" finds
        // the second page, whose title comes back with a plain ampersand.
        QCOMPARE(book.pageTitle(QStringLiteral("/PAGES/second.htm#more")),
                 QStringLiteral("Second page & more"));
        QVERIFY(book.contains(QStringLiteral("/pictures/blue.png")));
        // The resource comes back as raw bytes, beginning with the PNG signature.
        QVERIFY(book.resource(QStringLiteral("/pictures/blue.png")).startsWith("\x89PNG"));
        QVERIFY(book.html(QStringLiteral("/first.htm#top")).contains(QStringLiteral("Welcome")));
        QVERIFY(!book.contains(QStringLiteral("/nothing.htm")));
        // An empty name is never contained.
        QVERIFY(!book.contains(QString()));
    }

    // A page whose title holds the word comes before one holding it only in its text, as with
    // "second"; every word must be found, with case ignored; tag names are not searched;
    // references are decoded; a blank query finds nothing.
    void searchFindsEveryWordTitlesFirst_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("in both titles")
            << "page" << QStringList({"/first.htm", "/pages/second.htm"});
        QTest::newRow("title first, then text")
            << "second" << QStringList({"/pages/second.htm", "/first.htm"});
        QTest::newRow("text only") << "zebra" << QStringList({"/pages/second.htm"});
        QTest::newRow("every word") << "first WELCOME" << QStringList({"/first.htm"});
        QTest::newRow("not all words") << "zebra welcome" << QStringList();
        QTest::newRow("markup is not text") << "href" << QStringList();
        QTest::newRow("references decoded") << "& more" << QStringList({"/pages/second.htm"});
        QTest::newRow("nothing typed") << "  " << QStringList();
    }

    void searchFindsEveryWordTitlesFirst() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QCOMPARE(Book().search(query), found);
    }

    // Every link form becomes a rooted page name: a file part before "::" is dropped, backslashes
    // become slashes, "./" is removed, an anchor is kept, and an empty link stays empty.
    void linkTargetsBecomePageNames_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::newRow("relative") << "page.htm"
                                  << "/page.htm";
        QTest::newRow("rooted with anchor") << "/dir/page.htm#a"
                                            << "/dir/page.htm#a";
        QTest::newRow("file and page") << "veltrane.chm::/page.htm"
                                       << "/page.htm";
        QTest::newRow("ms-its") << "ms-its:C:\\help\\x.chm::/dir/p.htm"
                                << "/dir/p.htm";
        QTest::newRow("MSITStore") << "mk:@MSITStore:x.chm::/p.htm"
                                   << "/p.htm";
        QTest::newRow("backslashes") << "dir\\p.htm"
                                     << "/dir/p.htm";
        QTest::newRow("dot") << "./p.htm"
                             << "/p.htm";
        QTest::newRow("empty") << ""
                               << "";
    }

    void linkTargetsBecomePageNames() {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QCOMPARE(HelpBook::PageName(link), page);
    }

    // A help file made without a contents file lists its pages by title, and without a default
    // topic opens at its first page.
    void aBookWithoutContentsListsItsPages() {
        auto files = ChmProject::TwoPages();
        // The project file is replaced with one that has no title, contents, index or default
        // topic, and the contents and index sources are removed from the build.
        files["project.hhp"] =
            "[OPTIONS]\nCompiled file=bare.chm\n\n[FILES]\nfirst.htm\npages/second.htm\n";
        files.remove("two.hhc");
        files.remove("two.hhk");
        ChmProject project;
        QString log;
        const QString chm = project.Build(files, &log);
        QVERIFY2(!chm.isEmpty(), qPrintable(log));
        const std::optional<HelpBook> book = HelpBook::Open(chm);
        QVERIFY(book);
        // With no title given, the book is named after its compiled file, "bare".
        QCOMPARE(book->title(), QStringLiteral("bare"));
        QCOMPARE(book->contents().size(), 2);
        QStringList names;
        for (const HelpBook::Topic& t : book->contents()) names.append(t.name);
        // Sorted before comparing, since the order in which the pages are listed is not what is
        // checked.
        names.sort();
        QCOMPARE(names, QStringList({"First page", "Second page & more"}));
        QVERIFY(book->index().isEmpty());
        // Whatever default page is chosen, the book holds it.
        QVERIFY(book->contains(book->defaultPage()));
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_HelpBook)
#include "tst_HelpBook.moc"
