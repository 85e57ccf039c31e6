#pragma once

class QPushButton;

// The small copy button of the link and QR dialogs: the theme's copy icon in
// a green-ringed square, filled with the theme's hover colour under the
// pointer; both follow a theme switch.
void styleCopyButton(QPushButton* button);
