#pragma once
// The share dialog's look: its theme style sheet and the style roles of
// its widgets (cards, header buttons, link tools, action buttons).
#include <QString>

class QComboBox;
class QPushButton;
class ShareDialogForm;

// A sharing window's own sheet followed by the sharing sheet in the current
// theme (cards, buttons, combo boxes and tables of the sharing windows).
QString sharingStyleSheet(const QString &ownSheet);
// Marks the widgets that the sheet styles by role; call once after setupUi.
void markShareDialogRoles(ShareDialogForm &form);
// The generate button of a link section turns into a delete button while a
// link is shown.
void setDeleteLook(QPushButton *button, bool deleteLink);
// A plain list as the popup, frameless and translucent so that the sheet's
// rounded border shows.
void useFramelessPopup(QComboBox *box, bool withShadow);
