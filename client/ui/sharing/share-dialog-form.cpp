/*
 * Completes the generated form and collects its widgets into one struct per section, so that other
 * code can loop over sections instead of naming widgets. The generated setup has to run first,
 * because the widgets exist only after it. The accessible names come last, as they are read from
 * the gathered sections.
 */
#include "client/ui/sharing/share-dialog-form.h"

#include <QCoreApplication>

#include "client/utils/style/font-scale.h"
#include "client/widgets/control-name.h"

void ShareDialogForm::setupUi(QDialog *dialog)
{
    Ui::ShareDialog::setupUi(dialog);
    label_green->setFont(designSizedFont(label_green->font(), 24));
    // The line edit is used unchecked, so the form must keep this combo box editable.
    groupname_input_->lineEdit()->setPlaceholderText(
        QCoreApplication::translate("ShareDialog", "Enter the group name"));
    gatherSections();
    nameControls();
}

void ShareDialogForm::gatherSections()
{
    // The structs are filled by position, so each list must follow the order of the fields. The
    // two base entries have no content to unfold, hence their null pointers.
    baseExt = {mBaseExtpage, mBaseExtpage_layout, lBaseExtLogo, mBaseExtTextBtn, mBaseExtIconBtn, nullptr, nullptr};
    baseInt = {mBaseIntpage, mBaseIntpage_layout, lBaseIntLogo, mBaseIntTextBtn, mBaseIntIconBtn, nullptr, nullptr};
    dul = {mDULpage, mDULpage_layout, lDULLogo, mDULTextBtn, mDULIconBtn, mDULconntent, mDULconntent_layout};
    dl = {mDLpage, mDLpage_layout, lDLLogo, mDLTextBtn, mDLIconBtn, mDLconntent, mDLconntent_layout};
    ul = {mULpage, mULpage_layout, lULLogo, mULTextBtn, mULIconBtn, mULconntent, mULconntent_layout};
    usl = {mUSLpage, mUSLpage_layout, lUSLLogo, mUSLTextBtn, mUSLIconBtn, mUSLconntent, mUSLconntent_layout};
    gsl = {mGSLpage, mGSLpage_layout, lGSLLogo, mGSLTextBtn, mGSLIconBtn, mGSLconntent, mGSLconntent_layout};
    il = {mILpage, mILpage_layout, lILLogo, mILTextBtn, mILIconBtn, mILconntent, mILconntent_layout};
    dulControls = {mDULHidedPart, mDULUsePasswd, mDULPassFirst, mDULPassSecond, mDULUseTime, mDULTime,
                   lDULShare,     mDULLink,      mDULLinkCopy,  mDULQR,         mDULGenerateLink};
    // The link field is null here, so code that handles the three link sections alike has to test
    // it first.
    dlControls = {mDLHidedPart, mDLUsePasswd, mDLPassFirst, mDLPassSecond, mDLUseTime, mDLTime,
                  lDLShare,     nullptr,      mDLLinkCopy,  mDLQR,         mDLGenerateLink};
    ulControls = {mULHidedPart, mULUsePasswd, mULPassFirst, mULPassSecond, mULUseTime, mULTime,
                  lULShare,     mULLink,      mULLinkCopy,  mULQR,         mULGenerateLink};
}

// The icon-only buttons: the arrow beside a section's title does what the
// title does, and reads as it.
void ShareDialogForm::nameControls()
{
    for (const ShareFormSection *section : {&baseExt, &baseInt, &dul, &dl, &ul, &usl, &gsl, &il}) {
        const QString title = section->textBtn->text();
        // In a button's text "&&" shows one ampersand, so "Users && Groups" gets the name "Users &
        // Groups".
        nameIconControl(section->iconBtn, QString(title).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    const QString back = QCoreApplication::translate("ShareDialog", "Return");
    nameIconControl(mEXTreturnicon, back);
    nameIconControl(mINTreturnicon, back);
    nameIconControl(mCloseBtn, QCoreApplication::translate("ShareDialog", "Close"));
}
