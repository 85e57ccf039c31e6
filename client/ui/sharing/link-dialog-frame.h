#pragma once
// The frame the three small link dialogs share: a frameless, always-on-top
// window with a title bar, a rounded border drawn by the dialog itself and a
// separator under the bar, and link rows made of a read-only field and a
// copy button.
#include <QString>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace linkdialog {

// Sets up the window (title, icon, flags, title bar) and returns its layout
// with the title bar already in it.
QVBoxLayout *setupFrame(QDialog *dialog, const QString &windowTitle, const QString &barTitle);
// A read-only field holding the whole link, selected.
QLineEdit *linkField(const QString &link, QWidget *parent);
QPushButton *copyButton(const QString &toolTip, QWidget *parent);
// An empty widget that takes the free room of a row.
QWidget *spacer(QWidget *parent);
// A row of spacer, "OK" button, spacer; the button accepts the dialog.
QHBoxLayout *okRow(QDialog *dialog, const QString &okText);
// Border, background and the separator under the title bar.
void paintFrame(QWidget *dialog);

} // namespace linkdialog
