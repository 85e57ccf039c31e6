#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpacerItem;
class QHBoxLayout;

// The client's frameless two-button question (or, with singleButton, a
// one-button notice). exec() gives QMessageBox::Yes or QMessageBox::No for
// the buttons; closing the box any other way gives QDialog::Rejected.
class YesNoBox : public QDialog
{
    Q_OBJECT
public:
    YesNoBox(QWidget* parent, bool showIcon, bool singleButton);
    ~YesNoBox() override;

    void setText(const QString& text);
    void setYesButtonText(const QString& text);
    void setNoButtonText(const QString& text);
    void setIcon(const QPixmap& icon);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();

    QLabel* mIconLabel = nullptr;
    QLabel* mLabel = nullptr;
    QPushButton* mNoBtn = nullptr;
    QPushButton* mOkBtn = nullptr;
    QPushButton* mCloseButton = nullptr;
    QSpacerItem* mButtonGap = nullptr;
    QHBoxLayout* mButtonRow = nullptr;
};
