#pragma once
// The icon every window of the applet shows in its title bar and task bar,
// set once on the application so that dialogs need not set it themselves.

// Registers the windows' images and makes the applet's icon the application's
// window icon. Call after the QApplication exists.
void setApplicationWindowIcon();
