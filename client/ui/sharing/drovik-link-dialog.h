#pragma once
// Shows the internal (web) link of a library item and, optionally, the
// desktop-access link that opens it in this client; each with a copy button.
#include <QDialog>

class QLineEdit;

class DrovikLinkDialog : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the dialog is always a top-level window.
    DrovikLinkDialog(const QString &webLink, const QString &protocolLink, QWidget *parent,
                     bool showDesktopLink);

private slots:
    void onCopyWebText();
    void onCopyProtocolText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mWebLink;
    QString mProtocolLink;
    QLineEdit *mWebLinkEdit = nullptr;
    QLineEdit *mProtocolLinkEdit = nullptr;
};
