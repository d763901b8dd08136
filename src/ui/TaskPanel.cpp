/*
 * Builds a captioned frame that carries the form's name as its object name.
 */
#include "ui/TaskPanel.h"

TaskPanel::TaskPanel(const QString& name, const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
    setObjectName(name);
}
