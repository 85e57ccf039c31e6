#pragma once
// Shows the upload link of a folder with a copy button.
#include <QDialog>

class QLineEdit;

class UploadLinkDialog : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the dialog is always a top-level window.
    UploadLinkDialog(const QString &link, QWidget *parent);

private slots:
    void onCopyText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mLink;
    QLineEdit *mLinkEdit = nullptr;
};
