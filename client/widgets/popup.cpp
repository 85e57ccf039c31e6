#include "client/widgets/popup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kFadeInMs = 150;
constexpr int kHoldMs = 1000;
constexpr int kFadeOutMs = 3500;
constexpr float kFadedOut = 0.5f;
// Longer texts wrap at this width instead of making a toast as wide as the screen.
constexpr int kMaxTextWidth = 460;
} // namespace

PopUp::PopUp(QWidget* anchor) : QWidget(nullptr), mAnchor(anchor), mHoldTimer(new QTimer(this))
{
    // An ordinary tool window: above its own window, never above other programs.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("PopUpWindow"));

    mAnimation.setTargetObject(this);
    mAnimation.setPropertyName("popupOpacity");
    connect(&mAnimation, &QAbstractAnimation::finished, this, &PopUp::hide);

    mLabel.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    mLabel.setStyleSheet(QStringLiteral("QLabel { color : black; background: transparent;margin-top: 6px;"
                                        "margin-bottom: 6px;margin-left: 10px;margin-right: 10px; }"));
    mLayout.addWidget(&mLabel, 0, 0);
    setLayout(&mLayout);

    connect(mHoldTimer, &QTimer::timeout, this, &PopUp::hideAnimation);
    // A window without a Qt parent: it goes with the window it belongs to.
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &QObject::deleteLater);
}

// Members are destroyed before QWidget's destructor and leave their parent.
PopUp::~PopUp() = default;

void PopUp::setPopupOpacity(float opacity)
{
    mPopupOpacity = opacity;
    setWindowOpacity(opacity);
}

void PopUp::setPopupText(const QString& text)
{
    mLabel.setText(text);
    mLabel.setWordWrap(false);
    mLabel.setMinimumWidth(0);
    if (mLabel.sizeHint().width() > kMaxTextWidth) {
        mLabel.setWordWrap(true);
        mLabel.setMinimumWidth(kMaxTextWidth);
    }
    adjustSize();
}

QPoint PopUp::centredPosition() const
{
    if (mAnchor) {
        const QRect g = mAnchor->geometry();
        return QPoint(mAnchor->pos().x() + g.width() / 2 - width() / 2,
                      mAnchor->pos().y() + g.height() / 2 - height() / 2);
    }
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QPoint(available.x() + available.width() / 2 - width() / 2,
                  available.y() + available.height() / 2 - height() / 2);
}

void PopUp::show()
{
    setWindowOpacity(0.0);
    mAnimation.setDuration(kFadeInMs);
    mAnimation.setStartValue(0.0f);
    mAnimation.setEndValue(1.0f);
    move(centredPosition());
    QWidget::show();
    mAnimation.start();
    mHoldTimer->start(kHoldMs);
}

void PopUp::hideAnimation()
{
    mHoldTimer->stop();
    mAnimation.setDuration(kFadeOutMs);
    mAnimation.setStartValue(1.0f);
    mAnimation.setEndValue(kFadedOut);
    mAnimation.start();
}

void PopUp::hide()
{
    // The fade-in ends at 1.0 and keeps the toast; the fade-out ends at 0.5.
    if (getPopupOpacity() == kFadedOut)
        QWidget::hide();
}

void PopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::gray);
    const QRect r = rect();
    painter.drawRoundedRect(QRectF(r.x() + 5, r.y() + 5, r.width() - 10, r.height() - 10), 10.0, 10.0);
}
