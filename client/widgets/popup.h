#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

class QTimer;

// A toast: a line of text (wrapped when long) in a grey rounded window that fades in, holds for
// a second and fades out. Centred over its anchor (or the primary screen
// without one); it closes the anchor when the hold time has passed.
class PopUp : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float popupOpacity READ getPopupOpacity WRITE setPopupOpacity)
public:
    explicit PopUp(QWidget* anchor);
    ~PopUp() override;

    float getPopupOpacity() const { return mPopupOpacity; }
    void setPopupOpacity(float opacity);

public slots:
    void setPopupText(const QString& text);
    void show();
    void hideAnimation();
    void hide();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint centredPosition() const;

    QWidget* mAnchor;
    QLabel mLabel;
    QGridLayout mLayout;
    QPropertyAnimation mAnimation;
    QTimer* mHoldTimer;
    float mPopupOpacity = 0.0f;
};
