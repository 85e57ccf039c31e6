/*
 * Builds and paints the frame shared by the link dialogs. setupFrame makes the window frameless
 * and translucent and returns the layout to which the dialog adds its rows. Qt then draws no
 * window border or background, so the dialog must call paintFrame from its own paintEvent.
 */
#include "client/ui/sharing/link-dialog-frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/copy-button.h"
#include "client/widgets/title-widget.h"

namespace linkdialog {

namespace {

// The layout's top margin of 9 plus this height of 56 gives 65, the separator's position just
// under the bar; change the three together.
constexpr int kTitleBarHeight = 56;
constexpr int kSeparatorY = 65;

} // namespace

QVBoxLayout *setupFrame(QDialog *dialog, const QString &windowTitle, const QString &barTitle)
{
    dialog->setWindowTitle(windowTitle);
    // Changing the flags hides a window that is already visible, so this belongs before show().
    // The other flags are kept.
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setStyleSheet(QStringLiteral("border-radius: 8px;"));

    auto *title = new TitleWidget(dialog, false, false);
    title->setMinimumSize(0, kTitleBarHeight);
    title->setMaximumSize(QWIDGETSIZE_MAX, kTitleBarHeight);
    title->setTitle(barTitle);
    // A frameless window has no system close button; the title bar's own one rejects the dialog
    // instead.
    QObject::connect(title, &TitleWidget::closeClicked, dialog, &QDialog::reject);

    // Passing the dialog installs this as its layout, so it must not have another one yet.
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(title);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 9, 20, 20);
    return layout;
}

QLineEdit *linkField(const QString &link, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setText(link);
    field->selectAll();
    field->setReadOnly(true);
    return field;
}

QPushButton *copyButton(const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    styleCopyButton(button);
    button->setToolTip(toolTip);
    return button;
}

QWidget *spacer(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    return widget;
}

QHBoxLayout *okRow(QDialog *dialog, const QString &okText)
{
    // The button and spacers belong to the dialog, but the row itself has no owner until the
    // caller adds it to a layout.
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("mOkBtn"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(spacer(dialog));
    row->addWidget(ok);
    row->addWidget(spacer(dialog));
    ok->setFocus();
    return row;
}

void paintFrame(QWidget *dialog)
{
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel pen is centred on the path: at x = 2 it covers 1 to 3, so the inset keeps the
    // whole stroke inside the window.
    const QRect inner = dialog->rect().adjusted(2, 2, -2, -2);

    QPainterPath border;
    border.addRoundedRect(inner, 8.0, 8.0, Qt::AbsoluteSize);
    painter.setPen(QPen(QBrush(themeColor(WindowBorderColor, Qt::gray)), 2.0, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(border);

    // Filling after the stroke lets an opaque background cover the stroke's inner half, which
    // leaves about one pixel of border visible. The clip also holds for the separator below.
    painter.setClipPath(border, Qt::ReplaceClip);
    painter.fillPath(border, themeColor(PrimaryBackgroundColor, Qt::white));

    painter.setPen(QPen(themeColor(SecondaryForegroundColor, Qt::darkGray)));
    painter.drawLine(5, kSeparatorY, dialog->width() - 5, kSeparatorY);
}

} // namespace linkdialog
