#pragma once

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QGridLayout;
class QGroupBox;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces every panel is built from, so that all panels share one look.

// A frame of a panel with its caption.
QGroupBox* MakeFrame(const QString& caption, QWidget* parent);
// The grid inside a frame, with the tight margins that let the panels fit their place.
QGridLayout* MakeFrameGrid(QGroupBox* frame);
// A button with caption and tool tip, named as on the form ("Command1").
QPushButton* MakeButton(const QString& name, const QString& caption, const QString& toolTip,
                        QWidget* parent);

// A panel's own layout: its parts top to bottom with the panels' margins, and the row of
// buttons along the bottom, `left` at the left edge and `right` at the right edge.
class PanelLayout {
public:
    explicit PanelLayout(QWidget* panel);

    void addWidget(QWidget* widget, int stretch = 0);
    void addLayout(QLayout* layout, int stretch = 0);
    void addStretch();
    void addButtonRow(std::initializer_list<QPushButton*> left,
                      std::initializer_list<QPushButton*> right);

private:
    QVBoxLayout* m_outer;
};
