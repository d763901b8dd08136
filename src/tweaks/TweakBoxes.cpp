/*
 * Keeps one panel's check boxes in a map keyed by ControlId, filled by Add, either directly or
 * through Fill. Capture, Show and CheckLoaded copy between that map and a TweakState's checks. Box
 * returns null for an id never added, and Show and CheckLoaded skip such ids.
 */
#include "tweaks/TweakBoxes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

using namespace catalogue;

QCheckBox* TweakBoxes::Add(ControlId id, QWidget* parent) {
    const Tweak& t = Find(id);
    auto* box = new QCheckBox(t.caption, parent);
    box->setToolTip(t.toolTip);
    box->setObjectName(ControlName(id));
    // Adding an id a second time replaces the map entry; the earlier box stays under its parent.
    m_boxes[id] = box;
    return box;
}

QCheckBox* TweakBoxes::Box(ControlId id) const {
    const auto it = m_boxes.find(id);
    return it == m_boxes.end() ? nullptr : it->second;
}

void TweakBoxes::Fill(QGridLayout* grid, QGroupBox* frame, Panel panel, int rows) {
    int n = 0;
    for (const Tweak* t : TweaksOf(panel, frame->title())) {
        // With rows 3, n = 0..2 fill column 0, and n = 3 goes to row 0 of column 1.
        grid->addWidget(Add(t->id, frame), n % rows, n / rows);
        ++n;
    }
}

void TweakBoxes::Capture(TweakState& state) const {
    for (const auto& [id, box] : m_boxes) state.checks[id] = box->isChecked();
}

void TweakBoxes::Show(const TweakState& state) {
    for (const auto& [id, checked] : state.checks)
        if (QCheckBox* box = Box(id)) box->setChecked(checked);
}

void TweakBoxes::CheckLoaded(const TweakState& state) {
    for (const auto& [id, checked] : state.checks)
        if (QCheckBox* box = Box(id); box && checked) box->setChecked(true);
}
