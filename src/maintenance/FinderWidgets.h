#pragma once

#include <QString>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QWidget;

// The parts the Shared DLL's and App Paths panels share.

inline const QString FinishedSearching = QStringLiteral("Finished Searching!");

// The list of invalid entries, in the order found.
QListWidget* MakeFinderList(const QString& name, const QString& accessibleName, QWidget* parent);
// The label of the entry being examined: a long path is cut off at the panel's edge instead of
// widening the panel.
QLabel* MakeCurrentEntryLabel(const QString& name, QWidget* parent);
QLabel* MakeCountLabel(const QString& name, QWidget* parent);
// "Searching:" followed by the current-entry label.
QHBoxLayout* MakeSearchingRow(QLabel* current, QWidget* parent);
// Shows the entry being examined at once, and lets the window repaint, while a search holds the
// thread.
void ShowProgress(QLabel* current, const QString& text);
QStringList ListTexts(const QListWidget* list);
