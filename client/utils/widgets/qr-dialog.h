#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class PopUp;

// Shows a QR code with a button that copies it to the clipboard; a toast
// confirms the copy and closes the dialog a second later.
class QRDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QRDialog(QWidget* parent);
    ~QRDialog() override;

    void setQRImage(const QImage& image);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildForm();
    void copyToClipboard();
    void copyWithToast();

    QPushButton* mCloseButton = nullptr;
    QLabel* mLabel = nullptr;
    QPushButton* mCopyBtn = nullptr;
    PopUp* mPopup = nullptr;
};
