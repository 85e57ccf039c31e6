#pragma once
// A progress bar whose painted chunk is never narrower than the bar is
// high, so that rounded ends are drawn whole even at 0 %.
#include <QProgressBar>

class RoundedProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit RoundedProgressBar(QWidget *parent = nullptr);

    // The progress value painted for a contents rectangle of that size.
    static int paintedProgress(int value, int minimum, int maximum, int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;
};
