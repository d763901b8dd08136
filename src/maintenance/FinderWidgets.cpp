/*
 * Builds the widgets the Shared DLL's and App Paths panels share: the list of invalid entries, the
 * current-entry and count labels, and the "Searching:" row. Two helpers go with them: one shows
 * progress while a search holds the thread, and one reads the list's texts back for removal.
 */
#include "maintenance/FinderWidgets.h"

#include "ui/KeepPainting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

QListWidget* MakeFinderList(const QString& name, const QString& accessibleName, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    // Uniform item sizes let the list skip measuring every row, which counts when a search adds
    // many entries.
    list->setUniformItemSizes(true);
    return list;
}

QLabel* MakeCurrentEntryLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* MakeCountLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* MakeSearchingRow(QLabel* current, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Searching:"), parent);
    row->addWidget(caption);
    // Stretch 1 gives the current-entry label all the spare width, while the caption keeps only
    // its own.
    row->addWidget(current, 1);
    return row;
}

void ShowProgress(QLabel* current, const QString& text) {
    current->setText(text);
    // repaint() paints at once instead of waiting for the event loop, which does not run while the
    // search holds the thread.
    current->repaint();
    KeepPainting::Paint();
}

QStringList ListTexts(const QListWidget* list) {
    QStringList out;
    out.reserve(list->count());
    // The texts come back in list order, that is, the order they were found.
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
}
