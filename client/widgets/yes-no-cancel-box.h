#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The client's three-button question: exec() gives QMessageBox::Yes, No or
// Cancel for the buttons and QDialog::Rejected when closed otherwise.
class YesNoCancelBox : public QDialog
{
    Q_OBJECT
public:
    explicit YesNoCancelBox(QWidget* parent);
    ~YesNoCancelBox() override;

    void setText(const QString& text);

protected:
    // Keeps the mask of the size that setText chose.
    void resizeEvent(QResizeEvent*) override {}

private:
    void buildForm();

    QLabel* mLabel = nullptr;
    QPushButton* mOkBtn = nullptr;
    QPushButton* mNoBtn = nullptr;
    QPushButton* mCancelBtn = nullptr;
};
