// The login dialog's widgets, laid out top to bottom.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/login/login-dialog.h"
#include "client/widgets/title-widget.h"

namespace {

// Makes a text field with the look and naming that the form's fields share. The placeholder
// doubles as the accessible name, so a caller that passes an empty one has to set the accessible
// name itself, as the server address does. The minimum height of 40 is a starting value that a
// caller may lower afterwards.
QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *edit = new QLineEdit(parent);
    // Style sheets and findChild() can look a widget up by this name, so a rename here quietly
    // detaches whatever refers to the old one.
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    // The hint goes once the user types: the name stays for screen readers.
    edit->setAccessibleName(placeholder);
    edit->setMinimumHeight(40);
    return edit;
}

// Wraps a layout in a widget of its own, because a layout cannot be shown or hidden but a widget
// can. The layout must not be installed on another widget yet: setLayout() hands it to this one,
// which then owns it.
QWidget *row(QWidget *parent, const char *name, QLayout *layout)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    // Without this the style's default margins would indent the row against the fields that sit
    // directly in the body.
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
    return widget;
}

} // namespace

// Creates the widgets first and lays them out at the end. It has to run once, before code that
// uses the members: loginWithShib() and its follow-ups read mComputerName, for example. A second
// run would append six more boxes to mTwoFactorEdits.
void LoginDialog::buildForm()
{
    setObjectName(QStringLiteral("LoginDialog"));
    resize(618, 870);
    auto *outer = new QVBoxLayout(this);
    // No margins here, so the title bar reaches the dialog's edges; the body below brings its own.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    mTitleWidget = new TitleWidget(this, false, false);
    mTitleWidget->setObjectName(QStringLiteral("titlewidget"));
    mTitleWidget->setFixedHeight(56);
    outer->addWidget(mTitleWidget);

    mContainer = new QWidget(this);
    mContainer->setObjectName(QStringLiteral("container"));
    auto *body = new QVBoxLayout(mContainer);
    // At the initial width of 618 the fields get 618 - 70 - 75 = 473 pixels.
    body->setContentsMargins(70, 40, 75, 70);
    body->setSpacing(14);
    outer->addWidget(mContainer);

    mLogo = new QLabel(QStringLiteral("logo"), mContainer);
    mLogo->setObjectName(QStringLiteral("mLogo"));
    mTitle = new QLabel(tr("Add an account"), mContainer);
    mTitle->setObjectName(QStringLiteral("mTitle"));
    mUsername = lineEdit(mContainer, "mUsername", tr("Username or e-mail"));

    auto *passwordLayout = new QHBoxLayout;
    mPasswordWidget = row(mContainer, "mPasswordWidget", passwordLayout);
    // Makes the row paint the background and border that a style sheet gives it, behind both the
    // field and its check box.
    mPasswordWidget->setAttribute(Qt::WA_StyledBackground);
    mPasswordWidget->setFixedHeight(40);
    mPassword = lineEdit(mPasswordWidget, "mPassword", tr("Password"));
    mPassword->setEchoMode(QLineEdit::Password);
    // Lowers the 40 set by lineEdit(), so that the field leaves a little space inside the row,
    // which is fixed at 40.
    mPassword->setMinimumHeight(36);
    mPassCheck = new QCheckBox(mPasswordWidget);
    mPassCheck->setObjectName(QStringLiteral("mPassCheck"));
    mPassCheck->setFixedSize(32, 32);
    mPassCheck->setToolTip(tr("Show password"));
    mPassCheck->setAccessibleName(tr("Show password"));
    passwordLayout->addWidget(mPassword);
    passwordLayout->addWidget(mPassCheck);

    mEnterpriseLogin = new QCheckBox(tr("Enterprise login"), mContainer);
    mEnterpriseLogin->setObjectName(QStringLiteral("mEnterpriseLogin"));
    mShibLoginLink = new QLabel(mContainer);
    mShibLoginLink->setObjectName(QStringLiteral("mShibLoginLink"));
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(mEnterpriseLogin);
    modeRow->addStretch();
    modeRow->addWidget(mShibLoginLink);

    auto *serverLayout = new QVBoxLayout;
    mServerRow = row(mContainer, "vl_server", serverLayout);
    mServerAddr = lineEdit(mServerRow, "mServerAddr", QString());
    // The empty placeholder left this field without an accessible name.
    mServerAddr->setAccessibleName(tr("Server address"));
    serverLayout->addWidget(mServerAddr);

    auto *computerLayout = new QVBoxLayout;
    // Keeps the hint close to its field; the body's rows are 14 apart.
    computerLayout->setSpacing(4);
    mComputerNameRow = row(mContainer, "vl_cname", computerLayout);
    mComputerName = lineEdit(mComputerNameRow, "mComputerName", tr("Computer name"));
    mComputerNameHint = new QLabel(tr("e.g. Jane's laptop"), mComputerNameRow);
    mComputerNameHint->setObjectName(QStringLiteral("hint_3"));
    computerLayout->addWidget(mComputerName);
    computerLayout->addWidget(mComputerNameHint);

    mAutomaticLogin = new QCheckBox(tr("Automatic Login"), mContainer);
    mAutomaticLogin->setObjectName(QStringLiteral("mAutomaticLogin"));

    // The two-factor widgets are children of this frame, so showing or hiding it covers them
    // together.
    mTwoFactorPanel = new QFrame(mContainer);
    mTwoFactorPanel->setObjectName(QStringLiteral("verticalFrame_2fa"));
    auto *panel = new QVBoxLayout(mTwoFactorPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *panelHint = new QLabel(tr("Please enter the 2FA token from your app"), mTwoFactorPanel);
    panelHint->setObjectName(QStringLiteral("hint_2"));
    auto *digits = new QHBoxLayout;
    for (int i = 0; i < 6; i++) {
        auto *digit = new QLineEdit(mTwoFactorPanel);
        // Object names count from 0 (m2fa_0 to m2fa_5), the spoken names from 1 ("digit 1 of 6").
        digit->setObjectName(QStringLiteral("m2fa_%1").arg(i));
        digit->setAccessibleName(tr("Two-factor code, digit %1 of 6").arg(i + 1));
        digit->setFixedSize(40, 40);
        digit->setAlignment(Qt::AlignCenter);
        digit->setInputMethodHints(Qt::ImhDigitsOnly);
        digits->addWidget(digit);
        mTwoFactorEdits.append(digit);
    }
    digits->addStretch();
    mRemeberDevice = new QCheckBox(tr("Remeber device"), mTwoFactorPanel);
    mRemeberDevice->setObjectName(QStringLiteral("mRemeberDevice"));
    panel->addWidget(panelHint);
    panel->addLayout(digits);
    panel->addWidget(mRemeberDevice);

    mStatusText = new QLabel(QStringLiteral("status text"), mContainer);
    mStatusText->setObjectName(QStringLiteral("mStatusText"));
    mCancelBtn = new QPushButton(tr("Cancel"), mContainer);
    mCancelBtn->setObjectName(QStringLiteral("mCancelBtn"));
    mSubmitBtn = new QPushButton(tr("Login"), mContainer);
    mSubmitBtn->setObjectName(QStringLiteral("mSubmitBtn"));
    // The primary action looks like one; otherwise a shown dialog would make
    // the first button in tab order, Cancel, its default.
    mSubmitBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(mCancelBtn);
    buttons->addWidget(mSubmitBtn);

    // This stretch and the one at the end share spare height equally, which centres the form
    // vertically.
    body->addStretch();
    body->addWidget(mLogo);
    body->addWidget(mTitle);
    // Comes on top of the layout's own spacing: 14 + 10 = 24 pixels between title and user name.
    body->addSpacing(10);
    body->addWidget(mUsername);
    body->addWidget(mPasswordWidget);
    body->addLayout(modeRow);
    body->addWidget(mServerRow);
    body->addWidget(mComputerNameRow);
    body->addWidget(mAutomaticLogin);
    body->addWidget(mTwoFactorPanel);
    body->addWidget(mStatusText);
    body->addLayout(buttons);
    body->addStretch();

    // setTabOrder() puts its second widget directly after its first, so the calls run along the
    // chain, each starting from the widget placed last. The loop above has filled the list, which
    // first() and last() need.
    setTabOrder(mEnterpriseLogin, mTwoFactorEdits.first());
    for (int i = 0; i + 1 < mTwoFactorEdits.size(); i++)
        setTabOrder(mTwoFactorEdits[i], mTwoFactorEdits[i + 1]);
    setTabOrder(mTwoFactorEdits.last(), mRemeberDevice);
    setTabOrder(mRemeberDevice, mCancelBtn);
}
