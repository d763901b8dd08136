/*
 * Builds widgets and layouts with fixed margins and spacing. PanelLayout wraps a vertical layout
 * installed on the panel, and each add places its part below the previous one, in call order.
 */
#include "ui/PanelFrame.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QGroupBox* MakeFrame(const QString& caption, QWidget* parent) {
    return new QGroupBox(caption, parent);
}

QGridLayout* MakeFrameGrid(QGroupBox* frame) {
    auto* grid = new QGridLayout(frame);
    // Margins are left, top, right and bottom in pixels.
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    return grid;
}

QPushButton* MakeButton(const QString& name, const QString& caption, const QString& toolTip,
                        QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    return button;
}

// A layout built with the panel as parent becomes the panel's layout and is owned by it.
PanelLayout::PanelLayout(QWidget* panel) : m_outer(new QVBoxLayout(panel)) {
    m_outer->setContentsMargins(4, 4, 4, 4);
    m_outer->setSpacing(4);
}

void PanelLayout::addWidget(QWidget* widget, int stretch) {
    m_outer->addWidget(widget, stretch);
}

void PanelLayout::addLayout(QLayout* layout, int stretch) {
    m_outer->addLayout(layout, stretch);
}

void PanelLayout::addStretch() {
    m_outer->addStretch();
}

void PanelLayout::addButtonRow(std::initializer_list<QPushButton*> left,
                               std::initializer_list<QPushButton*> right) {
    auto* row = new QHBoxLayout;
    for (QPushButton* button : left) row->addWidget(button);
    // The stretch between the groups pushes the right-hand buttons to the right edge; either group
    // may be empty.
    row->addStretch();
    for (QPushButton* button : right) row->addWidget(button);
    m_outer->addLayout(row);
}
