#pragma once
// Asks whether to go on with a server whose certificate differs from the one
// accepted earlier: the server's host and both fingerprints, "Yes", "No"
// and "Remember my choice". It changes nothing itself; the caller reads the
// result and rememberChoice.
#include <QDialog>
#include <QUrl>

class QCheckBox;
class QLabel;
class QPushButton;
class QSslCertificate;

class SslConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    SslConfirmDialog(const QUrl &url, const QSslCertificate &cert, const QSslCertificate &prevCert,
                     QWidget *parent = nullptr);

    bool rememberChoice() const;
    QString hintText() const;
    QCheckBox *rememberBox() const { return mRememberChoiceCheckBox; }
    QPushButton *yesButton() const { return mYesBtn; }
    QPushButton *noButton() const { return mNoBtn; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void fitHintHeight();

    QUrl mUrl;
    QLabel *mHint = nullptr;
    QCheckBox *mRememberChoiceCheckBox = nullptr;
    QPushButton *mYesBtn = nullptr;
    QPushButton *mNoBtn = nullptr;
};
