#pragma once

#include <QLineEdit>

class QLabel;
class QToolButton;

// A search field with a search icon, its own grey placeholder and a clear
// button that shows only while there is text.
class SearchBar : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

    void setPlaceholderText(const QString& text);

private slots:
    void onTextChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* mPlaceholder;
    QLabel* mSearchIcon;
    QToolButton* mClearButton;
    int mClearIconSize = 15;
};
