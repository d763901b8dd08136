#pragma once

#include "help/HelpBook.h"

#include <QMainWindow>

class HelpPage;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The help window: a separate top-level window with the book's contents, index and search on
// the left and the page on the right, with back, forward and home. It stays open while the user
// works in the tool.
class HelpViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpViewer(HelpBook book, QWidget* parent = nullptr);

    const HelpBook& book() const { return m_book; }

    // Brings the window up with the contents in front.
    void ShowContents();
    // Shows a page of the book ("/page.htm", an anchor allowed; empty is the start page).
    void ShowPage(const QString& page);
    // The page on show, with its anchor when it has one.
    QString CurrentPage() const;

    // Index: the keyword list follows the typed text; Display opens the chosen keyword's page.
    void DisplayIndexEntry();
    // Search: lists the pages holding every word typed.
    void ListTopics();
    void DisplaySearchResult();

    QAction* backAction = nullptr;
    QAction* forwardAction = nullptr;
    QAction* homeAction = nullptr;
    QTabWidget* tabs = nullptr;
    QTreeWidget* contentsTree = nullptr;
    QLineEdit* indexEdit = nullptr;
    QListWidget* indexList = nullptr;
    QPushButton* indexDisplay = nullptr;
    QLineEdit* searchEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QListWidget* searchResults = nullptr;
    QLabel* searchStatus = nullptr;
    QPushButton* searchDisplay = nullptr;
    HelpPage* page = nullptr;

private:
    QWidget* BuildContentsTab();
    // The contents pane's width that shows every title whole.
    int ContentsWidth() const;
    QWidget* BuildIndexTab();
    QWidget* BuildSearchTab();
    void OnPageChanged(const QUrl& url);
    void OnIndexTextEdited(const QString& text);
    void ShowFirstOf(const QStringList& pages, QListWidgetItem* from);

    HelpBook m_book;
};
