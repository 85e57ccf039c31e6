/*
 * Starts and stops the spinner movie from the label's show and hide events, so a hidden spinner
 * runs no animation.
 */
#include "client/widgets/loading-view.h"

#include <QMovie>

#include "client/widgets/widget-resources.h"

LoadingView::LoadingView(QWidget* parent) : QLabel(parent)
{
    // Comes before the movie, which opens its file from a ":/" resource path.
    ensureWidgetResources();
    mMovie = new QMovie(QStringLiteral(":/images/loading-spinner.gif"), QByteArray(), this);
    mMovie->setScaledSize(QSize(24, 24));
    setMovie(mMovie);
    setAlignment(Qt::AlignCenter);
    setObjectName(QStringLiteral("LoadingView"));
}

LoadingView::~LoadingView() = default;

void LoadingView::showEvent(QShowEvent* event)
{
    mMovie->start();
    QWidget::showEvent(event);
}

void LoadingView::hideEvent(QHideEvent* event)
{
    mMovie->stop();
    QWidget::hideEvent(event);
}
