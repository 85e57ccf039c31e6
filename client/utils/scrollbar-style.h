#pragma once
// The theme's scroll-bar handle, hidden (drawn in the background colour)
// when the bar has nothing to scroll.
class QScrollBar;

void applyScrollBarHandleStyle(QScrollBar *bar);
