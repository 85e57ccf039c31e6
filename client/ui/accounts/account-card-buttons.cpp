/*
 * Builds the row of icon buttons on an account card and reports clicks through one signal,
 * triggered, that carries the action's number. addButton gives each button an object name made
 * from its action, and button finds it again by that name, so no pointers are stored. showRemoving
 * turns the whole row off and relies on the order in which the constructor filled the layout.
 */
#include "client/ui/accounts/account-card-buttons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"

namespace {

constexpr int kButtonSide = 28;

// In the dark theme rename-icon%1.png becomes rename-icon-darktheme.png, otherwise
// rename-icon.png. The theme is read once, when the row is built.
QString themedIcon(const char *path)
{
    return QString::fromLatin1(path).arg(themeIsDark() ? QStringLiteral("-darktheme") : QString());
}

} // namespace

AccountCardButtons::AccountCardButtons(const QString &accountName, bool loggedIn, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountCardButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(addButton(EditAction, themedIcon(":/images/filebrowser/context-menu/rename-icon%1.png"),
                             tr("Account settings"), tr("Account settings of %1").arg(accountName)));
    if (loggedIn)
        row->addWidget(addButton(ToggleAction, QStringLiteral(":/images/log-out.svg"), tr("Log out"),
                                 tr("Log out of %1").arg(accountName)));
    else
        row->addWidget(addButton(ToggleAction, QStringLiteral(":/images/log-in.svg"), tr("Log in"),
                                 tr("Log in to %1").arg(accountName)));
    // The layout now holds edit at 0, log out or in at 1 and this stretch at 2; remove follows at
    // 3. showRemoving counts on these positions.
    row->addStretch();
    row->addWidget(addButton(RemoveAction, themedIcon(":/images/filebrowser/context-menu/delete-icon%1.svg"),
                             tr("Remove account"), tr("Remove the account %1").arg(accountName)));
}

// RemoveAction, for example, is looked up as "action1". The result is null if no button has that
// name.
QToolButton *AccountCardButtons::button(Action action) const
{
    return findChild<QToolButton *>(QStringLiteral("action%1").arg(int(action)));
}

void AccountCardButtons::showRemoving()
{
    for (QToolButton *each : findChildren<QToolButton *>()) {
        each->setEnabled(false);
        // Each button has a cursor of its own from addButton, so setting the row's cursor alone
        // would not change it.
        each->setCursor(Qt::BusyCursor);
    }
    button(RemoveAction)->setToolTip(tr("Removing the account..."));
    setCursor(Qt::BusyCursor);
    // Where the stretch is, between log-out and remove.
    auto *text = new QLabel(tr("Removing..."), this);
    text->setObjectName(QStringLiteral("removingText"));
    // Index 2 puts the text before the stretch, next to log out or in, and the stretch moves on to
    // 3.
    static_cast<QHBoxLayout *>(layout())->insertWidget(2, text);
}

QToolButton *AccountCardButtons::addButton(Action action, const QString &icon, const QString &tip,
                                           const QString &name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("action%1").arg(int(action)));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    nameIconControl(button, tip);
    // The name says which account the button acts on.
    button->setAccessibleName(name);
    connect(button, &QToolButton::clicked, this, [this, action] { emit triggered(action); });
    return button;
}
