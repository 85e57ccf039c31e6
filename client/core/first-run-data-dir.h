#pragma once
// The data folder of a first run, the applet's choice for the configurator
// (Configurator::setDataDirChooser).
#include <QString>

// Makes the folders without asking: the XDG data folder and the brand
// folder in the home folder, where libraries go. Empty when a folder could
// not be made, which has been shown to the user.
QString makeFirstRunDataDir();
