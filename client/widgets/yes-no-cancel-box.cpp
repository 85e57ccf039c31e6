/*
 * Asks a question with three buttons, each of which ends the dialog with its own QMessageBox
 * value. The constructor builds the form and connects the buttons, but leaves the rounded mask to
 * setText, which fits the window to its message. Callers therefore set the text before showing the
 * box.
 */
#include "client/widgets/yes-no-cancel-box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/widgets/frameless.h"
#include "client/widgets/widget-resources.h"

YesNoCancelBox::YesNoCancelBox(QWidget* parent) : QDialog(parent)
{
    ensureWidgetResources();
    buildForm();
    connect(mOkBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(mNoBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    connect(mCancelBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Cancel); });
}

YesNoCancelBox::~YesNoCancelBox() = default;

void YesNoCancelBox::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("YesNoCancelBox"));
    resize(448, 145);
    setWindowTitle(tr("Dialog"));
    setStyleSheet(QStringLiteral("QPushButton { min-width: 90px; min-height: 36px; border-radius: 19px; "
                                 "font-size: 12px; border: 2px solid #42D75F; }"));

    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(30);
    column->setContentsMargins(70, 25, 70, 35);
    mLabel = new QLabel(tr("TextLabel"), this);
    mLabel->setObjectName(QStringLiteral("label"));
    mLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(mLabel);

    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    // Puts an expanding spacer before each button; with the one added after the last button, the
    // three buttons sit between four stretching gaps.
    auto addButton = [this, row](const QString& text, const char* name) {
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        row->addWidget(button);
        return button;
    };
    mOkBtn = addButton(tr("Yes"), "mOkBtn");
    mNoBtn = addButton(tr("No"), "no_btn");
    mCancelBtn = addButton(tr("Cancel"), "cancel_btn");
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
}

void YesNoCancelBox::setText(const QString& text)
{
    mLabel->setText(text);
    mLabel->adjustSize();
    // A label 300 wide gives 440, raised to 480; one 400 wide gives 540. There is no upper limit
    // and no wrapping, so long messages need their own line breaks.
    resize(qMax(480, mLabel->width() + 140), mLabel->height() + 130);
    // Must follow the resize: resizeEvent does nothing in this class, so no later step would fit
    // the mask to the new size.
    applyRoundedWindowMask(this);
}
