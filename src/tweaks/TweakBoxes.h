#pragma once

#include "tweaks/TweakCatalogue.h"

#include <map>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QWidget;

// The check boxes of one panel, made from the catalogue, and the moves between them and a
// TweakState.
class TweakBoxes {
public:
    // A box with the catalogue's caption and tool tip, named as on the form ("Check1(3)").
    QCheckBox* Add(catalogue::ControlId id, QWidget* parent);
    QCheckBox* Box(catalogue::ControlId id) const;

    // Adds every box of `frame` of `panel` to `grid`, top to bottom and then the next column,
    // `rows` to a column.
    void Fill(QGridLayout* grid, QGroupBox* frame, catalogue::Panel panel, int rows);

    void Capture(catalogue::TweakState& state) const;
    // Every box as the state has it (boxes the state does not name stay as they are).
    void Show(const catalogue::TweakState& state);
    // Checks the boxes the state shows checked; never clears one.
    void CheckLoaded(const catalogue::TweakState& state);

private:
    std::map<catalogue::ControlId, QCheckBox*> m_boxes;
};

// A frame of a panel with its caption.
QGroupBox* MakeFrame(const QString& caption, QWidget* parent);
// The grid inside a frame, with the tight margins that let the panels fit their place.
QGridLayout* MakeFrameGrid(QGroupBox* frame);
// A button with caption and tool tip, named as on the form ("Command1").
QPushButton* MakeButton(const QString& name, const QString& caption, const QString& toolTip,
                        QWidget* parent);
