#pragma once
// Helpers for the set-up pages that live on the main window's page stack.
class QKeyEvent;
class QWidget;

// Takes the page off the main window's page stack, if it is on it.
void leavePageStack(QWidget *page);

// The pages' keys: Enter and Return are their main button (true: run it);
// every other key is consumed, so Escape never closes a page.
bool isMainButtonKey(QKeyEvent *event);
