#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;
class LoadingView;

// The "load more" row at the end of a paged list; once clicked it shows a
// spinner until its owner replaces it.
class LoadMoreButton : public QWidget
{
    Q_OBJECT
public:
    explicit LoadMoreButton(QWidget* parent = nullptr);
    ~LoadMoreButton() override;

    QToolButton* button() const { return mButton; }
    LoadingView* loadingView() const { return mLoadingView; }

signals:
    void clicked();

private slots:
    void onBtnClicked();

private:
    QToolButton* mButton;
    QHBoxLayout* mLayout;
    LoadingView* mLoadingView;
};
