#pragma once

#include "tweaks/TweakCatalogue.h"
#include "ui/PanelFrame.h"

#include <map>

class QCheckBox;
class QGridLayout;
class QGroupBox;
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
