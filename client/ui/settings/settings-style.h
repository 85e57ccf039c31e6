#pragma once
// The settings window's style sheet with its colour roles filled in for the
// theme in use (the light one while no colour manager is set).
#include <QString>

QString settingsDialogStyleSheet();
