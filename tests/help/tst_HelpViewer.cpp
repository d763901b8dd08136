/*
 * Tests the HelpViewer window and its HelpPage against the manual in the build folder, and against
 * small books built by ChmProject for cases the manual lacks. Some tests check the manual's
 * content: pages and pictures open, sized pictures keep their proportions, links and index entries
 * lead to pages the book has, and the manual agrees with the built zone list, the cleaner's
 * pattern list and README. The rest drive the viewer as a user would: contents clicks, history,
 * links, index and search, closing keys, text selection, and a screenshot.
 */
#include "help/HelpPage.h"
#include "help/HelpViewer.h"
#include "maintenance/JunkFilePatterns.h"
#include "platform/helpfile/HtmlText.h"

#include "support/core/ChmProject.h"
#include "support/core/TestPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTreeWidget>

namespace {

// Opens the manual built next to the application; qFatal stops the run if it cannot be opened,
// since nearly every test needs it.
HelpBook Manual() {
    QString error;
    std::optional<HelpBook> book =
        HelpBook::Open(buildAppDir() + QStringLiteral("/veltrane.chm"), &error);
    if (!book) qFatal("%s", qPrintable(error));
    return std::move(*book);
}

// The images the page on show draws (the block list includes the blocks of table cells).
QList<QTextImageFormat> Images(QTextDocument* document) {
    QList<QTextImageFormat> images;
    // Walks every block, table cells included, and every fragment in each block, keeping one image
    // format for each picture placed on the page.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) images.append(f.toImageFormat());
        }
    }
    return images;
}

// Web links clicked in the viewer are recorded here instead of opening a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in the order the links were clicked.
    QList<QUrl> urls;
public slots:
    // Registered by name as the handler for chosen URL schemes.
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

class tst_HelpViewer : public QObject {
    Q_OBJECT

private slots:
    // Viewers are top-level windows closed often; without this, the last one closing could quit
    // the application.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Every page of the manual's contents opens, has a title, and every picture it uses shows.
    void everyPageOfTheManualOpensWithItsPictures() {
        HelpViewer viewer(Manual());
        // Shown and exposed so that pages lay out and load their pictures as they would on screen.
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        const HelpBook& book = viewer.book();
        // At least 25 contents entries, so a manual cut short is noticed.
        QVERIFY(book.contents().size() >= 25);
        int pictures = 0;
        QStringList opened;
        for (const HelpBook::Topic& topic : book.contents()) {
            // Entries without a page only group other entries, so they are skipped.
            if (topic.page.isEmpty()) continue;
            QVERIFY2(book.contains(topic.page), qPrintable(topic.page));
            viewer.ShowPage(topic.page);
            QCOMPARE(viewer.CurrentPage(), topic.page);
            QVERIFY2(!book.pageTitle(topic.page).isEmpty(), qPrintable(topic.page));
            QVERIFY2(!viewer.page->toPlainText().contains(
                         QStringLiteral("The page cannot be displayed")),
                     qPrintable(topic.page));
            // Each picture of the page resolves inside the help file and decodes.
            for (const QTextImageFormat& image : Images(viewer.page->document())) {
                // Each picture name is resolved against the page's source URL and fetched through
                // the document's resource lookup; a null image means the picture did not load.
                const QVariant loaded = viewer.page->document()->resource(
                    QTextDocument::ImageResource,
                    viewer.page->source().resolved(QUrl(image.name())));
                QVERIFY2(loaded.canConvert<QImage>() && !loaded.value<QImage>().isNull(),
                         qPrintable(topic.page + QLatin1Char(' ') + image.name()));
                ++pictures;
            }
            // MissingPictures lists pictures the page asked for that the book lacks; it must be
            // empty on every page.
            QVERIFY2(viewer.page->MissingPictures().isEmpty(),
                     qPrintable(topic.page + QLatin1Char(' ') +
                                viewer.page->MissingPictures().join(QLatin1Char(' '))));
            opened.append(topic.page);
        }
        // Two named pages and at least six pictures ensure the loop did not pass over a nearly
        // empty manual.
        QVERIFY(opened.contains(QStringLiteral("/troubleshooting.htm")));
        QVERIFY(opened.contains(QStringLiteral("/zone-lists.htm")));
        QVERIFY(pictures >= 6);
    }

    // A picture shown at a size the page gives keeps its proportions: re-rendered pictures whose
    // shape changed need their pages changed too.
    void picturesKeepTheirProportions() {
        const HelpBook book = Manual();
        int sized = 0;
        for (const QString& page : book.pages()) {
            for (const HtmlText::Tag& tag : HtmlText::Tags(book.html(page))) {
                const int width = tag.attributes.value(QStringLiteral("width")).toInt();
                const int height = tag.attributes.value(QStringLiteral("height")).toInt();
                // Only img tags with both width and height above zero count; the picture is loaded
                // from the book by its path resolved against the page's URL.
                if (tag.name != QLatin1String("img") || width <= 0 || height <= 0) continue;
                const QUrl url = HelpPage::UrlOf(page).resolved(
                    QUrl(tag.attributes.value(QStringLiteral("src"))));
                QImage picture;
                QVERIFY(picture.loadFromData(book.resource(url.path())));
                // For example, a 120 x 80 picture shown at 60 x 40 gives 1.5 / 1.5 = 1 and passes,
                // while one shown at 60 x 45 gives 1.333 / 1.5, about 0.89, far outside the one
                // percent allowed.
                const double shown = double(width) / height;
                const double own = double(picture.width()) / picture.height();
                QVERIFY2(qAbs(shown / own - 1.0) < 0.01,
                         qPrintable(QStringLiteral("%1 %2: %3 x %4 shown as %5 x %6")
                                        .arg(page, url.path())
                                        .arg(picture.width())
                                        .arg(picture.height())
                                        .arg(width)
                                        .arg(height)));
                ++sized;
            }
        }
        // At least six sized pictures must have been checked.
        QVERIFY(sized >= 6);
    }

    // Links between pages point at pages the manual has.
    void everyLinkOfTheManualLeadsSomewhere() {
        const HelpBook book = Manual();
        for (const QString& page : book.pages()) {
            for (const HtmlText::Tag& tag : HtmlText::Tags(book.html(page))) {
                QString target;
                if (tag.name == QLatin1String("a")) target = tag.attributes.value("href");
                if (tag.name == QLatin1String("img")) target = tag.attributes.value("src");
                // Links use href and pictures use src; empty targets and anchors within the same
                // page are skipped.
                if (target.isEmpty() || target.startsWith(QLatin1Char('#'))) continue;
                const QUrl url = HelpPage::UrlOf(page).resolved(QUrl(target));
                // Targets that resolve outside the help scheme, such as web addresses, are not
                // checked here.
                if (url.scheme() != HelpPage::Scheme) continue;
                QVERIFY2(book.contains(url.path()),
                         qPrintable(page + QLatin1String(" -> ") + target));
            }
        }
    }

    void theManualHasItsTitleStartPageAndIndex() {
        const HelpBook book = Manual();
        QCOMPARE(book.title(), QStringLiteral("Veltrane Help"));
        QCOMPARE(book.defaultPage(), QStringLiteral("/index.htm"));
        // More than 40 keywords, and every page a keyword lists must be in the book.
        QVERIFY(book.index().size() > 40);
        for (const HelpBook::Keyword& keyword : book.index())
            for (const QString& page : keyword.pages)
                QVERIFY2(book.contains(page), qPrintable(keyword.name + QLatin1Char(' ') + page));
    }

    // The manual's example query names a site the built advertising list adds, with the key
    // the list writes, so that the command it suggests finds an entry.
    void theManualsZoneExampleIsInTheBuiltList() {
        const HelpBook book = Manual();
        // Decode turns the page's bytes into text before the expression searches it.
        const QString page = HtmlText::Decode(book.resource(QStringLiteral("/zone-lists.htm")));
        static const QRegularExpression example(
            QStringLiteral("veltrane-reg query \"HKCU\\\\([^\"]+)\""));
        const QRegularExpressionMatch found = example.match(page);
        QVERIFY2(found.hasMatch(), "the page shows no query");
        const QString key = found.captured(1);
        QVERIFY2(key.contains(QStringLiteral("\\ZoneMap\\Domains\\")), qPrintable(key));
        QFile list(buildAppDir() + QStringLiteral("/ie-ads.reg"));
        QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
        // The list writes the key as a section header under the full root name, so the line must
        // match this text exactly once trimmed.
        const QByteArray wanted = "[HKEY_CURRENT_USER\\" + key.toLatin1() + "]";
        bool listed = false;
        while (!list.atEnd() && !listed) listed = list.readLine().trimmed() == wanted;
        QVERIFY2(listed, wanted.constData());
    }

    // The manual lists the disk cleaner's patterns, the empty element left out, and says how
    // many they are; README says the same number.
    void theManualAndReadmeCountTheCleanersPatterns() {
        QStringList patterns = JunkFilePatterns.split(QLatin1Char(';'));
        // The list must hold exactly one empty element; removeAll drops it, leaving the patterns
        // the manual shows.
        QCOMPARE(patterns.removeAll(QString()), 1);
        const HelpBook book = Manual();
        const QString page = HtmlText::Decode(book.resource(QStringLiteral("/disk-cleaner.htm")));
        // The listing is the code element that starts with "*.tmp"; simplified and split on
        // spaces, it must equal the patterns in the same order.
        static const QRegularExpression listed(QStringLiteral("<code>(\\*\\.tmp [^<]+)</code>"));
        const QRegularExpressionMatch found = listed.match(page);
        QVERIFY(found.hasMatch());
        QCOMPARE(found.captured(1).simplified().split(QLatin1Char(' ')), patterns);
        const QString count = QString::number(patterns.size());
        const QString text = page.simplified();
        // Both counts must appear: for example, 20 patterns gives "one of these 20 patterns" and
        // "has 21 elements, one of them empty".
        QVERIFY(text.contains(QStringLiteral("one of these %1 patterns").arg(count)));
        QVERIFY(text.contains(QStringLiteral("The fixed list has %1 elements, one of them empty")
                                  .arg(patterns.size() + 1)));

        QFile readme(sourceDir() + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        // Every mention of "the N patterns" in README must give the same count, and there must be
        // at least two of them.
        static const QRegularExpression counted(QStringLiteral("the (\\d+)\\s+patterns"));
        int mentions = 0;
        for (const QRegularExpressionMatch& m :
             counted.globalMatch(QString::fromUtf8(readme.readAll()))) {
            QCOMPARE(m.captured(1), count);
            ++mentions;
        }
        QVERIFY(mentions >= 2);
    }

    void contentsClickShowsThePageAndFollowsIt() {
        HelpViewer viewer(Manual());
        // An empty page name shows the book's default page.
        viewer.ShowPage({});
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/index.htm"));
        QTreeWidgetItem* item = nullptr;
        // Finds the contents entry by its text; if two entries share that text, the last one found
        // is used.
        for (QTreeWidgetItemIterator it(viewer.contentsTree); *it; ++it)
            if ((*it)->text(0) == QLatin1String("Disk Cleaner")) item = *it;
        QVERIFY(item);
        // Emitting the tree's signal stands in for a click, with no need for the window to be on
        // screen.
        emit viewer.contentsTree->itemClicked(item, 0);
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/disk-cleaner.htm"));
        // The window title joins the book title and the entry's title.
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Veltrane Help - Disk Cleaner"));
        // A page opened another way marks its entry.
        viewer.ShowPage(QStringLiteral("/restart.htm"));
        QVERIFY(viewer.contentsTree->currentItem());
        QCOMPARE(viewer.contentsTree->currentItem()->text(0),
                 QStringLiteral("Restarting the Windows machine"));
        // Showing a page by name selects its contents entry and expands the book that holds it.
        QVERIFY(viewer.contentsTree->currentItem()->parent()->isExpanded());
    }

    void backForwardAndHome() {
        HelpViewer viewer(Manual());
        viewer.ShowPage({});
        // Back is off after the first page and on once further pages have been shown.
        QVERIFY(!viewer.backAction->isEnabled());
        viewer.ShowPage(QStringLiteral("/machine.htm"));
        viewer.ShowPage(QStringLiteral("/wine-running.htm"));
        QVERIFY(viewer.backAction->isEnabled());
        viewer.backAction->trigger();
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/machine.htm"));
        QVERIFY(viewer.forwardAction->isEnabled());
        viewer.forwardAction->trigger();
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/wine-running.htm"));
        // Home goes to the book's default page.
        viewer.homeAction->trigger();
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/index.htm"));
    }

    void linksOpenPagesInsideAndWebAddressesOutside() {
        UrlCatcher catcher;
        // Both schemes are routed to the catcher, but only the https link reaches it, so file
        // links are not handed to the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        HelpViewer viewer(Manual());
        viewer.ShowPage(QStringLiteral("/index.htm"));
        // A link relative to the page opens inside the viewer.
        emit viewer.page->anchorClicked(QUrl(QStringLiteral("machine.htm")));
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/machine.htm"));
        emit viewer.page->anchorClicked(QUrl(QStringLiteral("https://www.debian.org/")));
        emit viewer.page->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        // Neither outside link changes the page shown.
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/machine.htm"));
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QStringLiteral("https://www.debian.org/"))}));
        // The handlers are removed so that later tests are not affected.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Pages in folders resolve their pictures and links from where they are.
    void picturesAndLinksResolveFromPagesInFolders() {
        ChmProject project;
        auto files = ChmProject::TwoPages();
        // Two pages are added to the project's file list: one uses a picture the book lacks, and
        // one shows the existing picture at a size of its own.
        files["project.hhp"].append("broken.htm\n");
        files["broken.htm"] =
            "<html><head><title>Broken</title></head><body>"
            "<img src=\"pictures/none.png\"></body></html>";
        files["project.hhp"].append("pages/large.htm\n");
        files["pages/large.htm"] =
            "<html><head><title>Large</title></head><body>"
            "<img src=\"../pictures/blue.png\" width=\"36\" height=\"24\"></body></html>";
        QString log;
        const QString chm = project.Build(files, &log);
        QVERIFY2(!chm.isEmpty(), qPrintable(log));
        std::optional<HelpBook> book = HelpBook::Open(chm);
        QVERIFY(book);
        HelpViewer viewer(std::move(*book));
        // The added pages have no contents entries, so the tree still holds one top-level book
        // with "Going on" under it.
        QCOMPARE(viewer.contentsTree->topLevelItemCount(), 1);
        QCOMPARE(viewer.contentsTree->topLevelItem(0)->child(0)->text(0),
                 QStringLiteral("Going on"));

        viewer.ShowPage(QStringLiteral("/pages/second.htm"));
        QVERIFY(viewer.page->MissingPictures().isEmpty());
        const QList<QTextImageFormat> images = Images(viewer.page->document());
        QCOMPARE(images.size(), 1);
        const QVariant picture = viewer.page->document()->resource(
            QTextDocument::ImageResource, viewer.page->source().resolved(QUrl(images[0].name())));
        // The picture second.htm uses loads at its own 12 x 8 size.
        QCOMPARE(picture.value<QImage>().size(), QSize(12, 8));

        // From a page in pages/, "../first.htm" resolves to the root page.
        emit viewer.page->anchorClicked(QUrl(QStringLiteral("../first.htm")));
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/first.htm"));
        QVERIFY(viewer.page->MissingPictures().isEmpty());
        // From /first.htm, the folder-relative link reaches the page in pages/ with its anchor
        // kept.
        emit viewer.page->anchorClicked(QUrl(QStringLiteral("pages/second.htm#more")));
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/pages/second.htm#more"));

        // A picture shown larger or smaller is scaled when it is loaded, not while painted.
        viewer.ShowPage(QStringLiteral("/pages/large.htm"));
        // loadResource is asked directly for the picture at the page's relative path, and returns
        // it already scaled to the 36 x 24 the page gives, three times its own size.
        const QVariant large = viewer.page->loadResource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("../pictures/blue.png")));
        QCOMPARE(large.value<QImage>().size(), QSize(36, 24));

        // A picture the file lacks is found missing.
        viewer.ShowPage(QStringLiteral("/broken.htm"));
        // The missing picture is reported by its rooted path, and showing another page clears the
        // list.
        QCOMPARE(viewer.page->MissingPictures(), QStringList({"/pictures/none.png"}));
        viewer.ShowPage(QStringLiteral("/pages/second.htm"));
        QVERIFY(viewer.page->MissingPictures().isEmpty());
    }

    void aMissingPageSaysSo() {
        HelpViewer viewer(Manual());
        // A missing page shows an error text that names the page, not an empty view.
        viewer.ShowPage(QStringLiteral("/nowhere.htm"));
        QVERIFY(
            viewer.page->toPlainText().contains(QStringLiteral("The page cannot be displayed")));
        QVERIFY(viewer.page->toPlainText().contains(QStringLiteral("/nowhere.htm")));
    }

    void indexFollowsTheTypedWordAndDisplaysItsPage() {
        HelpViewer viewer(Manual());
        // Tab 1 holds the index: typing the start of a keyword selects that keyword, and Return
        // shows its page.
        viewer.tabs->setCurrentIndex(1);
        QTest::keyClicks(viewer.indexEdit, QStringLiteral("wineb"));
        QVERIFY(viewer.indexList->currentItem());
        QCOMPARE(viewer.indexList->currentItem()->text(), QStringLiteral("wineboot"));
        QTest::keyClick(viewer.indexEdit, Qt::Key_Return);
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/restart.htm"));
    }

    void searchListsPagesHoldingEveryWord() {
        HelpViewer viewer(Manual());
        // Tab 2 holds search: results are listed by page title, and the Display button shows the
        // selected result.
        viewer.tabs->setCurrentIndex(2);
        QTest::keyClicks(viewer.searchEdit, QStringLiteral("wineserver"));
        QTest::keyClick(viewer.searchEdit, Qt::Key_Return);
        QVERIFY(viewer.searchResults->count() >= 1);
        QCOMPARE(viewer.searchResults->item(0)->text(), QStringLiteral("When Wine is running"));
        viewer.searchDisplay->click();
        QCOMPARE(viewer.CurrentPage(), QStringLiteral("/wine-running.htm"));

        // Words found on no page leave the list empty, and the status line says so.
        viewer.searchEdit->setText(QStringLiteral("xyzzy plugh"));
        viewer.searchButton->click();
        QCOMPARE(viewer.searchResults->count(), 0);
        QCOMPARE(viewer.searchStatus->text(), QStringLiteral("No topics found."));
    }

    // At the size the window opens with, every title of the contents shows whole, books
    // opened or not; a title too long for a narrowed pane scrolls instead of losing letters.
    void contentsTitlesShowWhole() {
        HelpViewer viewer(Manual());
        viewer.ShowPage({});
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Eliding is off, so long titles are never cut short with an ellipsis.
        QCOMPARE(viewer.contentsTree->textElideMode(), Qt::ElideNone);
        viewer.contentsTree->expandAll();
        // Lets the expanded tree lay out before its rows are measured.
        QApplication::processEvents();
        QVERIFY(viewer.contentsTree->topLevelItemCount() > 5);
        const QFontMetrics metrics(viewer.contentsTree->font());
        for (QTreeWidgetItemIterator it(viewer.contentsTree); *it; ++it) {
            const QRect row = viewer.contentsTree->visualItemRect(*it);
            // The right end of a title is taken as the row's start plus the icon width plus the
            // text's advance in the tree's font, and it must fit within the viewport.
            const int textRight = row.left() + viewer.contentsTree->iconSize().width() +
                                  metrics.horizontalAdvance((*it)->text(0));
            QVERIFY2(textRight <= viewer.contentsTree->viewport()->width(),
                     qPrintable((*it)->text(0)));
        }
        // No horizontal scrolling is needed at the opening size.
        QCOMPARE(viewer.contentsTree->horizontalScrollBar()->maximum(), 0);
    }

    void closesWithEscapeAndCtrlW_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QKeyCombination>("key");
        // Each row names the object given focus before the key is pressed, and the key with its
        // modifiers.
        const QKeyCombination escape(Qt::Key_Escape);
        const QKeyCombination ctrlW(Qt::ControlModifier, Qt::Key_W);
        QTest::newRow("Esc on the page") << QStringLiteral("HelpPage") << escape;
        QTest::newRow("Esc in the contents") << QStringLiteral("contentsTree") << escape;
        QTest::newRow("Ctrl+W on the page") << QStringLiteral("HelpPage") << ctrlW;
        QTest::newRow("Ctrl+W in the index") << QStringLiteral("indexEdit") << ctrlW;
    }

    void closesWithEscapeAndCtrlW() {
        QFETCH(QString, focus);
        QFETCH(QKeyCombination, key);
        // Created on the heap and watched by QPointer, since closing deletes the viewer later;
        // QTRY_VERIFY waits for that.
        QPointer<HelpViewer> viewer = new HelpViewer(Manual());
        // ShowContents puts the window on screen, so it can become active before the key is sent.
        viewer->ShowContents();
        if (focus == QLatin1String("indexEdit")) viewer->tabs->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // Widgets are found by object name, so the names in the rows must match those the viewer
        // sets.
        auto* target = viewer->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        // Straight after the key, the viewer is either already gone or at least hidden.
        QVERIFY(!viewer || !viewer->isVisible());
        QTRY_VERIFY(viewer.isNull());
    }

    // The page's text is selected and copied like any document's, and its links still work.
    void pageTextCanBeSelectedAndCopied() {
        HelpViewer viewer(Manual());
        viewer.ShowPage(QStringLiteral("/zone-lists.htm"));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        QVERIFY(viewer.page->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(viewer.page->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        // The clipboard is cleared so that no text can be left over from before.
        QApplication::clipboard()->clear();
        viewer.page->setFocus();
        QTest::keyClick(viewer.page, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(viewer.page, Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("veltrane-reg query")),
                 qPrintable(QApplication::clipboard()->text().left(200)));

        // A stretch selected with the mouse is what Copy takes.
        const QString text = viewer.page->toPlainText();
        const qsizetype from = text.indexOf(QStringLiteral("Restricted"));
        QVERIFY(from >= 0);
        // Moves the text cursor to a position, scrolls it into view, and returns the centre of its
        // rectangle in viewport coordinates, where the mouse events are sent.
        const auto pointAt = [&viewer](qsizetype position) {
            QTextCursor at(viewer.page->document());
            at.setPosition(int(position));
            viewer.page->setTextCursor(at);
            viewer.page->ensureCursorVisible();
            return viewer.page->cursorRect().center();
        };
        // Ten characters from the start of "Restricted" covers exactly that word.
        const QPoint end = pointAt(from + 10);
        const QPoint begin = pointAt(from);
        QWidget* surface = viewer.page->viewport();
        // The press, two moves and release make a drag across the word.
        QTest::mousePress(surface, Qt::LeftButton, {}, begin);
        QTest::mouseMove(surface, (begin + end) / 2);
        QTest::mouseMove(surface, end);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, end);
        QCOMPARE(viewer.page->textCursor().selectedText(), QStringLiteral("Restricted"));
        QTest::keyClick(viewer.page, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Restricted"));
    }

    // The picture of the viewer (VELTRANE_SCREENSHOT names the file to write; VELTRANE_PAGE the
    // page shown).
    void render() {
        QTemporaryDir temp;
        QString out = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        // Without the variable, the picture goes into a temporary folder that is removed
        // afterwards.
        if (out.isEmpty()) out = temp.filePath(QStringLiteral("help-viewer.png"));
        HelpViewer viewer(Manual());
        viewer.ShowPage(qEnvironmentVariable("VELTRANE_PAGE", QStringLiteral("/performance.htm")));
        viewer.ShowContents();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // A short wait lets layout and pictures settle before the window is grabbed.
        QTest::qWait(100);
        QVERIFY(viewer.grab().save(out));
        const QImage picture(out);
        // The saved file is read back and must have the window's size.
        QCOMPARE(picture.size(), viewer.size());
    }
};

// QTEST_MAIN creates the QApplication that widgets need.
QTEST_MAIN(tst_HelpViewer)
#include "tst_HelpViewer.moc"
