#include "client/ui/tabs/placeholder-tab.h"

#include <QLabel>
#include <QStackedWidget>

PlaceholderTab::PlaceholderTab(const QString &text, QWidget *parent) : TabView(parent)
{
    mLabel = new QLabel(text);
    mLabel->setObjectName(QStringLiteral("placeholderText"));
    mLabel->setAlignment(Qt::AlignCenter);
    mLabel->setWordWrap(true);
    mStack->addWidget(mLabel);
}
