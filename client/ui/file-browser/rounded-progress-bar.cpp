/*
 * Paints the chunk from a shifted progress value, while the bar's own value and its percentage
 * text stay as they are.
 */
#include "client/ui/file-browser/rounded-progress-bar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <cmath>

RoundedProgressBar::RoundedProgressBar(QWidget *parent) : QProgressBar(parent) {}

int RoundedProgressBar::paintedProgress(int value, int minimum, int maximum, int width, int height)
{
    const double range = double(maximum) - double(minimum);
    // The busy range of 0 to 0 leaves here with 0, before the division by the width.
    if (range <= 0 || width <= 0)
        return maximum;
    // At 200 by 14 px and a range of 0 to 100, value 0 gives 7.5, raised to 8, or 16 px; value 100
    // stays 100.
    double p = ((height + 1) + (double(value) / range) * (width - height - 1)) / width * range;
    if (p != std::floor(p))
        p = std::min(double(maximum), p + 1);
    return int(p);
}

void RoundedProgressBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    option.progress = paintedProgress(option.progress, option.minimum, option.maximum, contents.width(),
                                      contents.height());
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
