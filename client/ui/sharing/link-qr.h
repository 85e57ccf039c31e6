#pragma once
// The QR actions of the share dialog's links: show the link's QR code in a
// QR dialog, or put the image on the clipboard. A link that no QR code can
// hold does nothing.
#include <QString>

class QWidget;

// Runs a modal QR dialog with the link's code as a child window of `parent`;
// false when there is none.
bool showLinkQr(const QString &link, QWidget *parent);
// Puts the link's code on the clipboard; false when there is none.
bool copyLinkQr(const QString &link);
