/*
 * Builds the help window around one HelpBook: a tab widget with a contents tree, a keyword index
 * and a word search on the left, a HelpPage on the right, and a toolbar tied to the page's
 * history. Every way of choosing a page ends in ShowPage, which turns a link into a chm URL and
 * sets it as the page's source. The page's sourceChanged then drives OnPageChanged, which selects
 * the matching contents entry and retitles the window. Items carry their targets in data roles:
 * one page for contents entries and search results, a list of pages for index keywords.
 */
#include "help/HelpViewer.h"

#include "help/HelpPage.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Item data role holding one page name, on contents entries and search results; index keywords
// hold a list under kPagesRole instead.
constexpr int kPageRole = Qt::UserRole;
// The width the page opens with, beside the contents.
constexpr int kPageWidth = 630;
// The contents pane is never narrower than the index and search tabs need.
constexpr int kMinContentsWidth = 270;
constexpr int kPagesRole = Qt::UserRole + 1;

// Drops the anchor: "/a.htm#top" gives "/a.htm", and a page without '#' is returned whole.
QString WithoutAnchor(const QString& page) {
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    return hash < 0 ? page : page.left(hash);
}

}  // namespace

HelpViewer::HelpViewer(HelpBook book, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_book(std::move(book)) {
    setObjectName(QStringLiteral("HelpViewer"));
    // Closing destroys the window, and with it the book it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_book.title());

    QStyle* s = style();
    auto* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("navigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    backAction = bar->addAction(s->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    backAction->setShortcut(QKeySequence::Back);
    forwardAction =
        bar->addAction(s->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    forwardAction->setShortcut(QKeySequence::Forward);
    homeAction = bar->addAction(s->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"));
    homeAction->setShortcut(Qt::ALT | Qt::Key_Home);

    page = new HelpPage(m_book, this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The contents tab must be built before ContentsWidth runs, because it measures that tree and
    // the frame of these tabs.
    tabs->addTab(BuildContentsTab(), QStringLiteral("Contents"));
    tabs->addTab(BuildIndexTab(), QStringLiteral("Index"));
    tabs->addTab(BuildSearchTab(), QStringLiteral("Search"));

    // The contents get the width of their longest title, so that no title is cut short.
    const int contentsWidth = ContentsWidth();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tabs);
    split->addWidget(page);
    // On resize the page takes the extra width while the contents keep theirs. The window starts
    // at both widths plus the splitter handle, 620 pixels high.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({contentsWidth, kPageWidth});
    setCentralWidget(split);
    resize(contentsWidth + split->handleWidth() + kPageWidth, 620);

    // Esc and Ctrl+W close the window, as they close a document window.
    auto* closeAction = new QAction(QStringLiteral("Close"), this);
    closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    closeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    // Both start disabled; the page's backwardAvailable and forwardAvailable signals enable them
    // once there is history to move through.
    backAction->setEnabled(false);
    forwardAction->setEnabled(false);
    connect(backAction, &QAction::triggered, page, &QTextBrowser::backward);
    connect(forwardAction, &QAction::triggered, page, &QTextBrowser::forward);
    // An empty target makes ShowPage open the book's default page.
    connect(homeAction, &QAction::triggered, this, [this] { ShowPage({}); });
    connect(page, &QTextBrowser::backwardAvailable, backAction, &QAction::setEnabled);
    connect(page, &QTextBrowser::forwardAvailable, forwardAction, &QAction::setEnabled);
    connect(page, &QTextBrowser::sourceChanged, this, &HelpViewer::OnPageChanged);
}

QWidget* HelpViewer::BuildContentsTab() {
    contentsTree = new QTreeWidget;
    contentsTree->setObjectName(QStringLiteral("contentsTree"));
    contentsTree->setHeaderHidden(true);
    contentsTree->setAccessibleName(QStringLiteral("Contents"));
    const QIcon book = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon sheet = style()->standardIcon(QStyle::SP_FileIcon);
    // A stack of (level, item) pairs for the open branch. Each topic first pops the entries at its
    // own level or deeper, then goes under what remains: levels 0, 1, 1, 0 make A a root, B and C
    // children of A, and D a second root.
    QList<QPair<int, QTreeWidgetItem*>> parents;
    for (const HelpBook::Topic& topic : m_book.contents()) {
        while (!parents.isEmpty() && parents.last().first >= topic.level) parents.removeLast();
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(contentsTree)
                                       : new QTreeWidgetItem(parents.last().second);
        item->setText(0, topic.name);
        item->setToolTip(0, topic.name);
        item->setData(0, kPageRole, topic.page);
        item->setIcon(0, sheet);
        // A parent swaps its page icon for the closed-book icon once it gets a child.
        if (!parents.isEmpty()) parents.last().second->setIcon(0, book);
        parents.append({topic.level, item});
    }
    // A title keeps every letter: a column too wide for the pane scrolls instead.
    contentsTree->setTextElideMode(Qt::ElideNone);
    contentsTree->header()->setStretchLastSection(false);
    contentsTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Only the top-level entries start expanded, showing their direct children.
    contentsTree->expandToDepth(0);
    // A click on a heading without a page opens or closes it instead; activating such a heading
    // does nothing here.
    connect(contentsTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString target = item->data(0, kPageRole).toString();
        if (!target.isEmpty())
            ShowPage(target);
        else
            item->setExpanded(!item->isExpanded());
    });
    connect(contentsTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString target = item->data(0, kPageRole).toString();
        if (!target.isEmpty()) ShowPage(target);
    });
    return contentsTree;
}

int HelpViewer::ContentsWidth() const {
    // Every title counts, those of collapsed books too.
    contentsTree->expandAll();
    // sizeHintForColumn is called through the base view class. Since it is virtual, the tree's own
    // measure is still used.
    const int titles = static_cast<const QAbstractItemView*>(contentsTree)->sizeHintForColumn(0);
    // The expansion is put back as BuildContentsTab left it: the top level open, deeper books
    // closed.
    contentsTree->collapseAll();
    contentsTree->expandToDepth(0);
    const QStyle* s = contentsTree->style();
    const int frame = 2 * contentsTree->frameWidth();
    const int scrollBar = s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, contentsTree);
    // The tab page's own frame around the tree.
    const int tabFrame = 2 * (s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs) + 2);
    // Titles 240 wide, with a frame of 2, a scroll bar of 16 and a tab frame of 6, need 264, so
    // the minimum of 270 wins; a 300-wide title gives 324.
    return std::max(kMinContentsWidth, titles + frame + scrollBar + tabFrame);
}

QWidget* HelpViewer::BuildIndexTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* prompt = new QLabel(QStringLiteral("Type in the &keyword to find:"), tab);
    indexEdit = new QLineEdit(tab);
    indexEdit->setObjectName(QStringLiteral("indexEdit"));
    prompt->setBuddy(indexEdit);
    indexList = new QListWidget(tab);
    indexList->setObjectName(QStringLiteral("indexList"));
    indexList->setAccessibleName(QStringLiteral("Keywords"));
    for (const HelpBook::Keyword& keyword : m_book.index()) {
        // Each level indents by four spaces, so a level-2 keyword starts with eight;
        // OnIndexTextEdited trims them before comparing.
        auto* item =
            new QListWidgetItem(QString(keyword.level * 4, u' ') + keyword.name, indexList);
        item->setData(kPagesRole, keyword.pages);
    }
    indexDisplay = new QPushButton(QStringLiteral("&Display"), tab);
    indexDisplay->setObjectName(QStringLiteral("indexDisplay"));
    layout->addWidget(prompt);
    layout->addWidget(indexEdit);
    layout->addWidget(indexList, 1);
    layout->addWidget(indexDisplay, 0, Qt::AlignRight);
    // textEdited fires only on typing, so the list follows the user but not text set from code.
    // Return, activating a keyword and Display all open it the same way.
    connect(indexEdit, &QLineEdit::textEdited, this, &HelpViewer::OnIndexTextEdited);
    connect(indexEdit, &QLineEdit::returnPressed, this, &HelpViewer::DisplayIndexEntry);
    connect(indexList, &QListWidget::itemActivated, this, &HelpViewer::DisplayIndexEntry);
    connect(indexDisplay, &QPushButton::clicked, this, &HelpViewer::DisplayIndexEntry);
    return tab;
}

QWidget* HelpViewer::BuildSearchTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* prompt = new QLabel(QStringLiteral("Type in the &word(s) to search for:"), tab);
    searchEdit = new QLineEdit(tab);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    prompt->setBuddy(searchEdit);
    searchButton = new QPushButton(QStringLiteral("&List Topics"), tab);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    auto* resultsLabel = new QLabel(QStringLiteral("Select &topic to display:"), tab);
    searchResults = new QListWidget(tab);
    searchResults->setObjectName(QStringLiteral("searchResults"));
    resultsLabel->setBuddy(searchResults);
    searchStatus = new QLabel(tab);
    searchStatus->setObjectName(QStringLiteral("searchStatus"));
    searchDisplay = new QPushButton(QStringLiteral("D&isplay"), tab);
    searchDisplay->setObjectName(QStringLiteral("searchDisplay"));
    layout->addWidget(prompt);
    layout->addWidget(searchEdit);
    layout->addWidget(searchButton, 0, Qt::AlignRight);
    layout->addWidget(resultsLabel);
    layout->addWidget(searchResults, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(searchStatus, 1);
    row->addWidget(searchDisplay);
    layout->addLayout(row);
    connect(searchEdit, &QLineEdit::returnPressed, this, &HelpViewer::ListTopics);
    connect(searchButton, &QPushButton::clicked, this, &HelpViewer::ListTopics);
    connect(searchResults, &QListWidget::itemActivated, this, &HelpViewer::DisplaySearchResult);
    connect(searchDisplay, &QPushButton::clicked, this, &HelpViewer::DisplaySearchResult);
    return tab;
}

void HelpViewer::ShowContents() {
    tabs->setCurrentIndex(0);
    // A minimized window is restored rather than just shown; raise and activateWindow bring it in
    // front of the tool's other windows.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HelpViewer::ShowPage(const QString& target) {
    // Empty means the book's default page; anything else goes through PageName, so
    // "file.chm::/a.htm#x" opens "/a.htm#x".
    const QString wanted = target.isEmpty() ? m_book.defaultPage() : HelpBook::PageName(target);
    page->setSource(HelpPage::UrlOf(wanted), QTextDocument::HtmlResource);
}

QString HelpViewer::CurrentPage() const {
    return HelpPage::PageOf(page->source());
}

void HelpViewer::OnPageChanged(const QUrl& url) {
    // The contents follow the page on show, without opening it a second time.
    const QString shown = WithoutAnchor(HelpPage::PageOf(url));
    QTreeWidgetItem* match = nullptr;
    // The first entry whose page matches wins, with anchors removed and letter case ignored; a
    // page listed twice selects its first entry.
    for (QTreeWidgetItemIterator it(contentsTree); *it && !match; ++it) {
        const QString itemPage = WithoutAnchor((*it)->data(0, kPageRole).toString());
        if (itemPage.compare(shown, Qt::CaseInsensitive) == 0) match = *it;
    }
    const QSignalBlocker block(contentsTree);
    if (match) {
        // Every ancestor is expanded so the entry can be scrolled to; a page outside the contents
        // leaves no entry selected.
        for (QTreeWidgetItem* p = match->parent(); p; p = p->parent()) p->setExpanded(true);
        contentsTree->setCurrentItem(match);
        contentsTree->scrollToItem(match);
    } else {
        contentsTree->clearSelection();
    }
    const QString title = m_book.pageTitle(shown);
    // The page title is added only when it differs from the book's: book "Guide" with page
    // "Cleaning" gives "Guide - Cleaning".
    setWindowTitle(title.isEmpty() || title == m_book.title()
                       ? m_book.title()
                       : m_book.title() + QStringLiteral(" - ") + title);
}

void HelpViewer::OnIndexTextEdited(const QString& text) {
    const QString wanted = text.trimmed();
    // Clearing the field leaves the selection where it was. Otherwise the first keyword beginning
    // with the text, letter case ignored, is selected and scrolled to the top.
    if (wanted.isEmpty()) return;
    for (int i = 0; i < indexList->count(); ++i) {
        if (indexList->item(i)->text().trimmed().startsWith(wanted, Qt::CaseInsensitive)) {
            indexList->setCurrentRow(i);
            indexList->scrollToItem(indexList->item(i), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void HelpViewer::DisplayIndexEntry() {
    QListWidgetItem* item = indexList->currentItem();
    // Nothing happens without a current keyword, for example when the list is empty.
    if (!item) return;
    ShowFirstOf(item->data(kPagesRole).toStringList(), item);
}

void HelpViewer::ShowFirstOf(const QStringList& pages, QListWidgetItem* from) {
    // A keyword without pages does nothing, and one with a single page opens it directly.
    if (pages.isEmpty()) return;
    if (pages.size() == 1) {
        ShowPage(pages.first());
        return;
    }
    // A keyword with several topics: the user picks one, as in the system's "Topics Found".
    QMenu choose(this);
    // The menu opens just below the keyword's row and exec waits until the user picks or
    // dismisses. Each entry shows the page's title, or its name when it has none.
    for (const QString& target : pages) {
        const QString title = m_book.pageTitle(target);
        choose.addAction(title.isEmpty() ? target : title, this,
                         [this, target] { ShowPage(target); });
    }
    const QRect at = from->listWidget()->visualItemRect(from);
    choose.exec(from->listWidget()->viewport()->mapToGlobal(at.bottomLeft()));
}

void HelpViewer::ListTopics() {
    searchResults->clear();
    const QStringList found = m_book.search(searchEdit->text());
    for (const QString& target : found) {
        auto* item = new QListWidgetItem(m_book.pageTitle(target), searchResults);
        item->setData(kPageRole, target);
    }
    // A blank query clears the status; otherwise it reports that nothing was found, or the count,
    // such as "Found: 3".
    if (searchEdit->text().trimmed().isEmpty())
        searchStatus->clear();
    else if (found.isEmpty())
        searchStatus->setText(QStringLiteral("No topics found."));
    else
        searchStatus->setText(QStringLiteral("Found: %1").arg(found.size()));
    // Selecting the first result lets Enter or Display open it at once.
    if (!found.isEmpty()) searchResults->setCurrentRow(0);
}

void HelpViewer::DisplaySearchResult() {
    // With no results there is no current item and nothing opens.
    if (QListWidgetItem* item = searchResults->currentItem())
        ShowPage(item->data(kPageRole).toString());
}
