#pragma once
// A label whose picture shows the option chosen on the wizard's main page
// (upload, download or synchronise) in the current theme's colours. It
// follows both the next time it paints.
#include <QLabel>

class PictureLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PictureLabel(QWidget *parent = nullptr);

    // The style sheet for the theme (0 light) and the option (0 upload,
    // 1 download, 2 synchronise; anything else counts as upload).
    static QString pictureStyleSheet(int theme, int option);

protected:
    void paintEvent(QPaintEvent *event) override;
};
