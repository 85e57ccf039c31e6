#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class QHBoxLayout;

// The title bar of the client's frameless windows: logo, optional centred
// title, maximise and close buttons; drags its window and maximises it on a
// double click.
class TitleWidget : public QWidget
{
    Q_OBJECT
public:
    // Forms (.ui) make it with its window alone.
    explicit TitleWidget(QWidget* window, bool roundedBackground = false, bool showMaximize = false);
    ~TitleWidget() override;

    void setTitle(const QString& title);

signals:
    void closeClicked();

public slots:
    void maxWindow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void setLogoWidth(int width);

    QWidget* mWindow;
    QPoint mDragOrigin;
    bool mRoundedBackground;
    QLabel* mLogo = nullptr;
    QLabel* mTitle = nullptr;
    QPushButton* mMaxButton = nullptr;
    QPushButton* mCloseButton = nullptr;
};
