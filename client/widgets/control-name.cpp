/*
 * Gives icon controls their accessible name and Tab focus, and info buttons a click that shows
 * their tool tip.
 */
#include "client/widgets/control-name.h"

#include <QAbstractButton>
#include <QToolTip>
#include <QWidget>

void nameIconControl(QWidget *control, const QString &name)
{
    control->setToolTip(name);
    control->setAccessibleName(name);
    control->setFocusPolicy(Qt::TabFocus);
}

void nameInfoButton(QAbstractButton *button, const QString &name)
{
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::TabFocus);
    // Forms name their controls again on a change of language.
    if (button->property("zelvoraInfoButton").toBool())
        return;
    // Without this mark each renaming would add another click handler.
    button->setProperty("zelvoraInfoButton", true);
    // The tool tip is read at the click, so a text set later is shown.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        QToolTip::showText(button->mapToGlobal(button->rect().bottomLeft()), button->toolTip(), button);
    });
}
