/*
 * Builds a question box, or a one-button notice, and turns its button clicks into the dialog's
 * result code. The constructor first creates the widgets through buildForm, then connects them and
 * hides what the chosen mode doesn't need. setText measures the message and sizes both label and
 * box from it. A size change leads to resizeEvent, which applies the rounded window mask again.
 */
#include "client/widgets/yes-no-box.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/widgets/frameless.h"
#include "client/widgets/widget-resources.h"

namespace {
// The width limits of the whole box, not of the label: with the 140 margin the label gets between
// 360 and 500.
constexpr int kMaxWidth = 640;
constexpr int kMinWidth = 500;
constexpr int kTextMargin = 140;  // room around the message inside the box
} // namespace

YesNoBox::YesNoBox(QWidget* parent, bool showIcon, bool singleButton) : QDialog(parent)
{
    ensureWidgetResources();
    buildForm();
    // done() ends exec() with the button's QMessageBox value. Yes and No are both nonzero, so
    // neither can be mistaken for QDialog::Rejected, which is 0; nor is Yes equal to
    // QDialog::Accepted, so callers must compare with QMessageBox::Yes.
    connect(mOkBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(mNoBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    if (!showIcon)
        mIconLabel->hide();
    if (singleButton) {
        mNoBtn->hide();
        // Hiding the No button doesn't remove the spacer beside it; left at 40 pixels it would
        // push the single button off centre.
        mButtonGap->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    } else {
        // The icon belongs to notices only.
        mLabel->setStyleSheet(QString());
        // So showIcon has an effect only together with singleButton.
        mIconLabel->hide();
        // Drops the row's right margin of 50 along with the label's matching padding, which
        // buildForm sets for the notice layout.
        mButtonRow->setContentsMargins(0, 0, 0, 0);
    }
    // Closing is no answer: it must never read as an explicit yes.
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    applyRoundedWindowMask(this);
}

YesNoBox::~YesNoBox() = default;

void YesNoBox::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("YesNoBox"));
    resize(629, 154);
    setWindowTitle(tr("Confirm"));
    // Set on the dialog, this rule cascades to its QPushButton children, the close button
    // included.
    setStyleSheet(QStringLiteral("QPushButton { min-width: 140px; min-height: 36px; border: 2px solid #42D75F; "
                                 "border-radius: 19px; font-size: 12px; padding-left: 7px; padding-right: 7px; }"));

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(5, 10, 5, 25);

    mIconLabel = new QLabel(this);
    mIconLabel->setObjectName(QStringLiteral("iconLabel"));
    mIconLabel->setMinimumSize(60, 50);
    mIconLabel->setMaximumSize(50, 50);
    mIconLabel->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    const QMargins defaults = column->contentsMargins();
    column->setContentsMargins(defaults.left(), defaults.top(), 0, defaults.bottom());
    mLabel = new QLabel(this);
    mLabel->setObjectName(QStringLiteral("label"));
    mLabel->setStyleSheet(QStringLiteral("padding-right : 50px;"));
    mLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mLabel->setText(tr("TextLabel"));
    column->addWidget(mLabel, 0, Qt::AlignVCenter);

    mButtonRow = new QHBoxLayout();
    mButtonRow->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins rowDefaults = mButtonRow->contentsMargins();
    mButtonRow->setContentsMargins(rowDefaults.left(), rowDefaults.top(), 50, rowDefaults.bottom());
    mNoBtn = new QPushButton(tr("No"), this);
    mNoBtn->setObjectName(QStringLiteral("no_btn"));
    mOkBtn = new QPushButton(tr("Yes"), this);
    mOkBtn->setObjectName(QStringLiteral("mOkBtn"));
    // Kept in a member so that the constructor can collapse it later; the layout owns it. The
    // expanding spacers at both ends of the row centre the buttons.
    mButtonGap = new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    mButtonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mButtonRow->addWidget(mNoBtn);
    mButtonRow->addItem(mButtonGap);
    mButtonRow->addWidget(mOkBtn);
    mButtonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(mButtonRow);

    mCloseButton = new QPushButton(this);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    mCloseButton->setMinimumSize(38, 24);
    mCloseButton->setMaximumSize(24, 24);
    styleCloseButton(mCloseButton);

    outer->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(mIconLabel);
    outer->addLayout(column);
    outer->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(mCloseButton, 0, Qt::AlignTop);
}

void YesNoBox::setText(const QString& text)
{
    mLabel->setText(text);
    mLabel->adjustSize();
    int width;
    // A label measuring 200 gives 340, raised to a box of 500; one of 400 gives a box of 540; one
    // of 600 would need 740, so the box stays at 640 and the text wraps within 500.
    if (mLabel->width() + kTextMargin > kMaxWidth) {
        mLabel->setWordWrap(true);
        width = kMaxWidth;
    } else {
        width = qMax(kMinWidth, mLabel->width() + kTextMargin);
    }
    mLabel->setFixedWidth(width - kTextMargin);
    // With the width now fixed, this second pass finds the height, which grows with the number of
    // wrapped lines and sets the box height below.
    mLabel->adjustSize();
    resize(width, mLabel->height() + 130);
}

void YesNoBox::setYesButtonText(const QString& text)
{
    mOkBtn->setText(text);
}

void YesNoBox::setNoButtonText(const QString& text)
{
    mNoBtn->setText(text);
}

void YesNoBox::setIcon(const QPixmap& icon)
{
    mIconLabel->setPixmap(icon);
}

void YesNoBox::resizeEvent(QResizeEvent*)
{
    // The mask is a fixed region that doesn't follow the window's size by itself, so it is renewed
    // here.
    applyRoundedWindowMask(this);
}
