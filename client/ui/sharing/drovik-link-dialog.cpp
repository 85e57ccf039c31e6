/*
 * Builds a dialog with a copyable row for the web link and, on request, a second one for the
 * desktop link. The linkdialog helpers supply the title bar, fields, buttons and painted frame, so
 * the constructor mainly orders the rows. The copy slots use the stored strings, not the text of
 * the fields.
 */
#include "client/ui/sharing/drovik-link-dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/sharing/link-dialog-frame.h"

DrovikLinkDialog::DrovikLinkDialog(const QString &webLink, const QString &protocolLink, QWidget *,
                                   bool showDesktopLink)
    : QDialog(nullptr), mWebLink(webLink), mProtocolLink(protocolLink)
{
    QVBoxLayout *layout = linkdialog::setupFrame(this, tr("Internal Link"), tr("Internal Link"));
    setMinimumWidth(450);

    // Builds one row; `copy` is the slot its button calls. The row layout has no owner until
    // addLayout takes it.
    auto addLinkRow = [&](const QString &link, void (DrovikLinkDialog::*copy)()) {
        auto *row = new QHBoxLayout;
        QLineEdit *field = linkdialog::linkField(link, this);
        // Drops the selection made by linkField and shows a long link from its start.
        field->setCursorPosition(0);
        QPushButton *button = linkdialog::copyButton(tr("Copy to clipboard"), this);
        connect(button, &QPushButton::clicked, this, copy);
        row->addWidget(field);
        row->addWidget(button);
        layout->addLayout(row);
        return field;
    };

    mWebLinkEdit = addLinkRow(mWebLink, &DrovikLinkDialog::onCopyWebText);
    // Without the desktop row mProtocolLinkEdit stays null.
    if (showDesktopLink) {
        layout->addWidget(new QLabel(tr("Desktop Access Link:"), this));
        mProtocolLinkEdit = addLinkRow(mProtocolLink, &DrovikLinkDialog::onCopyProtocolText);
    }
    layout->addLayout(linkdialog::okRow(this, tr("OK")));
}

void DrovikLinkDialog::onCopyWebText()
{
    QApplication::clipboard()->setText(mWebLink, QClipboard::Clipboard);
}

void DrovikLinkDialog::onCopyProtocolText()
{
    QApplication::clipboard()->setText(mProtocolLink, QClipboard::Clipboard);
}

void DrovikLinkDialog::paintEvent(QPaintEvent *event)
{
    linkdialog::paintFrame(this);
    QDialog::paintEvent(event);
}
