#pragma once

#include <QLineEdit>

class QToolButton;

// A password field with an eye button that shows or masks the text; the
// masked icon follows the theme as it switches.
class PasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PasswordEdit(QWidget* parent = nullptr);
    ~PasswordEdit() override;

    QToolButton* viewButton() const { return mViewButton; }
    // The resource of the eye icon shown now.
    QString viewIcon() const { return mViewIcon; }

public slots:
    void view_clicked();
    void changeTheme();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setViewIcon(const QString& resource);

    QToolButton* mViewButton;
    QString mViewIcon;
    bool mHidden = true;
};
