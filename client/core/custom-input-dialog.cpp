/*
 * Stacks a title bar, an optional label with the line edit, and a row of two buttons in one
 * vertical layout, in a window without the system's frame. The buttons end the dialog through
 * reject() and accept(), so a caller runs it, checks the result and then reads text(), which gives
 * the field's content after either button.
 */
#include "client/core/custom-input-dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

namespace {

QWidget *expandingGap(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    // Made without a parent: the layout that takes the gap hands it to the widget it belongs to,
    // which then deletes it.
    auto *gap = new QWidget;
    gap->setSizePolicy(horizontal, vertical);
    return gap;
}

} // namespace

CustomInputDialog::CustomInputDialog(const QString &title, const QString &label, QLineEdit::EchoMode mode,
                                     const QString &text)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 2);
    outer->addWidget(buildTitleBar(title));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(30, 5, 30, 0);
    if (!label.isEmpty())
        content->addWidget(new QLabel(label));
    mLineEdit = new QLineEdit(text);
    mLineEdit->setEchoMode(mode);
    content->addWidget(mLineEdit);
    outer->addLayout(content);
    outer->addLayout(buildButtonRow());

    // Taken once the layouts are filled, as the hint covers only what they already hold.
    resize(sizeHint());
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    applyRoundedWindowMask(this);
}

CustomInputDialog::~CustomInputDialog() = default;

QWidget *CustomInputDialog::buildTitleBar(const QString &title)
{
    mTitleBar = new TitleWidget(this, false, false);
    mTitleBar->setMinimumHeight(56);
    mTitleBar->setTitle(title);
    // Only the title shows: the dialog is closed with its own buttons.
    for (const char *name : {"closeButton", "logo"}) {
        // Found by object name; a child the title bar lacks is skipped.
        if (auto *child = mTitleBar->findChild<QWidget *>(QLatin1String(name)))
            child->hide();
    }
    // At index 0 the gap comes before the title bar's own items and pushes them away from the left
    // edge.
    if (auto *row = qobject_cast<QBoxLayout *>(mTitleBar->layout()))
        row->insertWidget(0, expandingGap(QSizePolicy::Expanding, QSizePolicy::Preferred));
    return mTitleBar;
}

QLayout *CustomInputDialog::buildButtonRow()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(35);
    row->setContentsMargins(0, 20, 0, 30);
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *ok = new QPushButton(tr("OK"));
    // Named for the style's text-button width (an unnamed one shrank to a
    // circle round its text); Enter in the field submits.
    cancel->setObjectName(QStringLiteral("mCancelBtn"));
    ok->setObjectName(QStringLiteral("mSubmitBtn"));
    // A push button in a QDialog is auto-default and would take Enter over from OK while focused.
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(expandingGap(QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addWidget(cancel);
    row->addWidget(ok);
    row->addWidget(expandingGap(QSizePolicy::Minimum, QSizePolicy::Expanding));
    return row;
}
