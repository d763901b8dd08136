#pragma once

// Makes the task pane's own widgets readable by screen readers and UI automation: groups are
// expandable with their title (without the access-letter ampersand) as name; link items are
// links whose press action clicks them; plain-text items are static text. Idempotent.
void InstallTaskPaneAccessibility();
