/*
 * Lays out a window around one finished link, with a copy button and an OK row; it sends no
 * request, so the link stays as the constructor got it.
 */
#include "client/ui/sharing/upload-link-dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/sharing/link-dialog-frame.h"

UploadLinkDialog::UploadLinkDialog(const QString &link, QWidget *) : QDialog(nullptr), mLink(link)
{
    QVBoxLayout *layout = linkdialog::setupFrame(this, tr("Upload Link"), tr("Upload Link"));
    setMinimumWidth(400);

    layout->addWidget(new QLabel(tr("Upload link:"), this));
    auto *row = new QHBoxLayout;
    mLinkEdit = linkdialog::linkField(mLink, this);
    QPushButton *copy = linkdialog::copyButton(tr("Copy to clipboard"), this);
    connect(copy, &QPushButton::clicked, this, &UploadLinkDialog::onCopyText);
    row->addWidget(mLinkEdit);
    row->addWidget(copy);
    layout->addLayout(row);
    layout->addLayout(linkdialog::okRow(this, tr("OK")));
}

void UploadLinkDialog::onCopyText()
{
    // The field was filled from mLink in the constructor, so this copies the whole link, whatever
    // part is selected.
    QApplication::clipboard()->setText(mLinkEdit->text(), QClipboard::Clipboard);
}

void UploadLinkDialog::paintEvent(QPaintEvent *event)
{
    // Painted before the base class, so the frame stays underneath.
    linkdialog::paintFrame(this);
    QDialog::paintEvent(event);
}
