#pragma once
// The client's popup menu: frameless, translucent, cut to a rectangle with
// rounded corners and outlined by a thin line in the theme's window border
// colour. Every context and
// drop-down menu of the client is one; the style sheet selects it by class.
#include <QMenu>

class DrovMenu : public QMenu
{
    Q_OBJECT
public:
    explicit DrovMenu(QWidget *parent = nullptr);
    DrovMenu(const QString &title, QWidget *parent = nullptr);

    int radius() const { return mRadius; }
    void setRadius(int radius);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initStyle();
    void updateMask();

    int mRadius = 18;
};
