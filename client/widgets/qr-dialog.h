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
    // Shows the QR code of the text; false, with the dialog unchanged, when
    // the text is empty or too long for any QR code.
    bool setText(const QString& text);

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
