/*
 * Gives a window its own title bar, with a logo, an optional title and round maximize and close
 * buttons. The constructor has buildForm create the children before it sizes the logo and connects
 * the buttons. Dragging the bar moves the window: a press records mDragOrigin and each move event
 * advances it. The maximize button and a double click share maxWindow, while a close click only
 * goes out through closeClicked.
 */
#include "client/widgets/title-widget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"
#include "client/widgets/frameless.h"
#include "client/widgets/widget-resources.h"

namespace {

constexpr int kLogoWidth = 256;

QPushButton* makeRoundButton(QWidget* parent, const char* name, const QString& text, int x, const QString& icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    nameIconControl(button, text);
    button->setGeometry(x, 8, 24, 24);
    button->setMinimumSize(24, 24);
    button->setIconSize(QSize(12, 12));
    styleRoundIconButton(button, icon);
    return button;
}

} // namespace

TitleWidget::TitleWidget(QWidget* window, bool roundedBackground, bool showMaximize)
    : QWidget(window), mWindow(window), mRoundedBackground(roundedBackground)
{
    ensureWidgetResources();
    buildForm();
    // Stays hidden until setTitle; with an empty title, resizeEvent leaves the logo width alone.
    mTitle->hide();
    // Has to come before the logo is scaled, because the scaling reads the label's size and this
    // sets its width.
    setLogoWidth(kLogoWidth);
    // Without this attribute a plain QWidget subclass does not draw a style sheet background.
    setAttribute(Qt::WA_StyledBackground);

    // Rendered large, then scaled down to the label for a crisp logo.
    const QPixmap logo = QIcon(QStringLiteral(":/images/logo.svg")).pixmap(QSize(500, 106));
    mLogo->setPixmap(logo.scaled(mLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // Hides only the button; a double click on the bar still calls maxWindow.
    if (!showMaximize)
        mMaxButton->hide();
    connect(mCloseButton, &QPushButton::clicked, this, &TitleWidget::closeClicked);
    connect(mMaxButton, &QPushButton::clicked, this, &TitleWidget::maxWindow);
}

TitleWidget::~TitleWidget() = default;

void TitleWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TitleWidget"));
    resize(405, 56);
    setWindowTitle(tr("Form"));

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(19, 8, 15, 8);

    auto* logoContainer = new QWidget(this);
    logoContainer->setObjectName(QStringLiteral("logoContainer"));
    auto* logoLayout = new QHBoxLayout(logoContainer);
    logoLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    logoLayout->setSpacing(0);
    logoLayout->setContentsMargins(0, 6, 0, 0);
    mLogo = new QLabel(logoContainer);
    mLogo->setObjectName(QStringLiteral("logo"));
    mLogo->setStyleSheet(QStringLiteral("padding : 1px;"));
    logoLayout->addWidget(mLogo);

    mTitle = new QLabel(this);
    mTitle->setObjectName(QStringLiteral("mTitle"));

    auto* closeContainer = new QWidget(this);
    closeContainer->setObjectName(QStringLiteral("closeContainer"));
    // Exactly two 24 px buttons with a 6 px gap, at x = 0 and x = 30. The fixed width and
    // positions keep the close button in place when the maximize button is hidden.
    closeContainer->setMinimumSize(54, 0);
    closeContainer->setMaximumSize(54, QWIDGETSIZE_MAX);
    mMaxButton =
        makeRoundButton(closeContainer, "maxButton", tr("Maximize"), 0, QStringLiteral(":/images/maximize.svg"));
    mCloseButton =
        makeRoundButton(closeContainer, "closeButton", tr("Close"), 30, QStringLiteral(":/images/close.svg"));

    layout->addWidget(logoContainer);
    layout->addWidget(mTitle);
    // The expanding spacer takes the spare width and pushes the buttons to the right end.
    layout->addItem(new QSpacerItem(120, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(closeContainer);
}

void TitleWidget::setLogoWidth(int width)
{
    // Equal minimum and maximum pin the width, while the height stays free for the layout.
    mLogo->setMinimumSize(width, 0);
    mLogo->setMaximumSize(width, QWIDGETSIZE_MAX);
}

void TitleWidget::setTitle(const QString& title)
{
    mTitle->show();
    mTitle->setText(title);
    // Gives the logo half of the width the title leaves: (405 - 100) / 2 = 152 px for a title 100
    // px wide.
    setLogoWidth((width() - mTitle->width()) / 2);
}

void TitleWidget::resizeEvent(QResizeEvent*)
{
    if (mTitle->text().isEmpty())
        return;
    setLogoWidth((width() - mTitle->width() - mCloseButton->width()) / 2);
}

void TitleWidget::maxWindow()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a 1920 px wide area the full width is 1919. A window wider than 1819 gets 959 instead,
    // and the next call brings it back to 1919.
    int width = available.width() - 1;
    const int height = available.height();
    // Toggles: a window already near full width gets half of it.
    if (mWindow->width() > width - 100)
        width /= 2;
    mWindow->move(0, 0);
    mWindow->resize(width, height);
    mWindow->show();
}

void TitleWidget::mousePressEvent(QMouseEvent* event)
{
    // Kept in screen coordinates, since the bar moves along with the window during a drag.
    mDragOrigin = event->globalPosition().toPoint();
    // Wayland ignores move() of top-level windows: let the compositor drag.
    if (event->button() == Qt::LeftButton && windowMovesBySystem() && mWindow->windowHandle())
        mWindow->windowHandle()->startSystemMove();
}

void TitleWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    // Moves by the distance since the last event. With mouse tracking off, Qt's default, move
    // events come only while a button is held.
    mWindow->move(mWindow->pos() + (global - mDragOrigin));
    mDragOrigin = global;
}

void TitleWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        maxWindow();
}

void TitleWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const ColorManager* colors = themeColorManager();
    // The rounded plate needs both the constructor's flag and a colour manager; otherwise just the
    // styled background shows.
    if (!mRoundedBackground || !colors)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the widget's edge, so only the inner 2 px of its 4 are visible there.
    painter.setPen(QPen(Qt::black, 4));
    painter.setBrush(QColor(colors->getColor(SecondaryBackgroundColor)));
    // 8 px below the bar: only the upper corners show rounded.
    painter.drawRoundedRect(QRectF(0, 0, width(), height() + 8), 9.0, 9.0);
}
