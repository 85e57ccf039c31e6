#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

class QTimer;

// A toast: a line of text (wrapped when long) in a grey rounded window that fades in, holds for
// a second and fades out. Centred over its anchor (or the primary screen
// without one); the anchor only places it: the toast never closes it.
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

    QPointer<QWidget> mAnchor;  // may close and go before the toast has faded
    QLabel mLabel;
    QGridLayout mLayout;
    QPropertyAnimation mAnimation;
    QTimer* mHoldTimer;
    float mPopupOpacity = 0.0f;
};
