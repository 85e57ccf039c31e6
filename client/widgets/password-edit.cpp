#include "client/widgets/password-edit.h"

#include <QToolButton>

#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"
#include "client/widgets/widget-resources.h"

PasswordEdit::PasswordEdit(QWidget* parent) : QLineEdit(parent), mViewButton(new QToolButton(this))
{
    ensureWidgetResources();
    setClearButtonEnabled(false);
    mViewButton->setIconSize(QSize(18, 13));
    // Sized here, not by the style at the first show: inside the field's
    // right padding, so that neither the button nor its focus ring is cut
    // off by the field's edge.
    mViewButton->setFixedSize(28, 22);
    mViewButton->setCursor(Qt::ArrowCursor);
    // The theme's text colour rings the eye when the keyboard reaches it.
    mViewButton->setStyleSheet(QStringLiteral("QToolButton { border: 0px; background: transparent; }\n"
                                              "QToolButton:focus { border: 1px solid palette(text); "
                                              "border-radius: 4px; }"));
    nameIconControl(mViewButton, tr("Show or hide the password"));
    connect(mViewButton, &QToolButton::clicked, this, &PasswordEdit::view_clicked);
    // For the field only: a rule without a selector would pad the eye button
    // too and push its icon out of it.
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: 40px; }"));
    setEchoMode(QLineEdit::Password);
    followTheme(this, [this] { changeTheme(); });
}

PasswordEdit::~PasswordEdit() = default;

void PasswordEdit::setViewIcon(const QString& resource)
{
    if (resource == mViewIcon)
        return;
    mViewIcon = resource;
    mViewButton->setIcon(QIcon(resource));
}

void PasswordEdit::view_clicked()
{
    mHidden = !mHidden;
    setEchoMode(mHidden ? QLineEdit::Password : QLineEdit::Normal);
    changeTheme();
}

void PasswordEdit::changeTheme()
{
    if (!mHidden) {
        setViewIcon(QStringLiteral(":/images/gui/password_off.svg"));
        return;
    }
    setViewIcon(themeIsDark() ? QStringLiteral(":/images/gui/password_on-darktheme.svg")
                              : QStringLiteral(":/images/gui/password_on.svg"));
}

void PasswordEdit::paintEvent(QPaintEvent* event)
{
    if (!themeColorManager())
        return;
    QLineEdit::paintEvent(event);
}

void PasswordEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    mViewButton->move(width() - mViewButton->width() - 8, (height() - mViewButton->height()) / 2);
}
