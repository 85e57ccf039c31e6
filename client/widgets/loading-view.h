#pragma once

#include <QLabel>

class QMovie;

// A 24 px spinner that animates only while it is visible.
class LoadingView : public QLabel
{
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);
    ~LoadingView() override;

    QMovie* spinner() const { return mMovie; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QMovie* mMovie;
};
