#pragma once
// The theme's scroll-bar handle, hidden (drawn in the background colour)
// when the bar has nothing to scroll.
class QScrollBar;

// Styles the bar now; from the first call on, the bar also restyles itself
// when the theme changes or its range does.
void applyScrollBarHandleStyle(QScrollBar *bar);
