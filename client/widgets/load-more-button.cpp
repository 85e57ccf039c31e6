/*
 * Swaps the button for a spinner in the same row on a click, then passes the click on to the owner
 * through its own signal.
 */
#include "client/widgets/load-more-button.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "client/widgets/loading-view.h"

LoadMoreButton::LoadMoreButton(QWidget* parent)
    : QWidget(parent), mButton(new QToolButton), mLayout(new QHBoxLayout(this)), mLoadingView(new LoadingView)
{
    mButton->setObjectName(QStringLiteral("loadMoreBtn"));
    mButton->setText(tr("load more"));
    mLayout->addWidget(mButton, 0, Qt::AlignCenter);
    setAutoFillBackground(true);
    connect(mButton, &QToolButton::clicked, this, &LoadMoreButton::onBtnClicked);
}

LoadMoreButton::~LoadMoreButton()
{
    // Not yet in the row (so without a parent) until the first click.
    if (!mLoadingView->parent())
        delete mLoadingView;
}

void LoadMoreButton::onBtnClicked()
{
    mButton->hide();
    // Adding the spinner to the layout makes this widget its parent, so Qt deletes it from here
    // on.
    mLayout->addWidget(mLoadingView, 0, Qt::AlignCenter);
    emit clicked();
}
