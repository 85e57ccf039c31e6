#include "client/ui/sharing/share-dialog-form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSpacerItem>

#include "client/utils/style/font-scale.h"
#include "client/widgets/control-name.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ShareDialog", text);
}

QSpacerItem *hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *vSpacer(int height = 40)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

template <typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

const char kDialogStyle[] =
    "QPushButton#mCloseBtn {qproperty-icon: url(:/images/close.svg); background: transparent;"
    " min-width: 24px; min-height: 24px; qproperty-iconSize: 12px; border: 0; border-radius: 12px;}"
    "QPushButton#mCloseBtn:hover {background: #dbdbdb;}"
    "QPushButton#mCloseBtn:focus {border: 2px solid palette(text);}"
    "QCheckBox {spacing: 0px;}"
    "QCheckBox::indicator {width: 48px; height: 48px;}"
    "QCheckBox::indicator:unchecked {image: url(:/images/gui/switch-off.png);}"
    "QCheckBox::indicator:checked {image: url(:/images/gui/switch-on.png);}";

// Header (logo, title button, icon button) in a page of its own grid; the
// content grid below it unless the section is an entry of the base page.
void buildSection(ShareFormSection &s, QWidget *parent, const QString &prefix, const QString &title,
                  bool withContent)
{
    s.page = named(new QWidget(parent), "m" + prefix + "page");
    s.pageLayout = named(new QGridLayout(s.page), "m" + prefix + "page_layout");
    s.pageLayout->setSpacing(0);
    s.pageLayout->setContentsMargins(25, 20, 25, 20);
    auto *buttons = named(new QWidget(s.page), "m" + prefix + "ButtonWidget");
    auto *buttonsLayout = named(new QHBoxLayout(buttons), "m" + prefix + "ButtonWidget_layout");
    buttonsLayout->setSpacing(0);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    s.logo = named(new QLabel(buttons), "l" + prefix + "Logo");
    s.logo->setFixedSize(40, 40);
    s.textBtn = named(new QPushButton(title, buttons), "m" + prefix + "TextBtn");
    s.textBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    s.iconBtn = named(new QPushButton(buttons), "m" + prefix + "IconBtn");
    s.iconBtn->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The arrow beside the title does what the title does.
    nameIconControl(s.iconBtn, QString(title).replace(QStringLiteral("&&"), QStringLiteral("&")));
    buttonsLayout->addWidget(s.logo);
    buttonsLayout->addWidget(s.textBtn);
    buttonsLayout->addWidget(s.iconBtn);
    s.pageLayout->addWidget(buttons, withContent ? 2 : 1, 0);
    if (!withContent)
        return;
    s.content = named(new QWidget(s.page), "m" + prefix + "conntent");
    s.contentLayout = named(new QGridLayout(s.content), "m" + prefix + "conntent_layout");
    s.contentLayout->setSpacing(0);
    s.contentLayout->setContentsMargins(6, 20, 6, 0);
    s.pageLayout->addWidget(s.content, 3, 0);
}

QGridLayout *pageGrid(QWidget *page, const QString &name, int top)
{
    auto *grid = named(new QGridLayout(page), name);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(27);
    grid->setContentsMargins(40, top, 40, 0);
    return grid;
}

QHBoxLayout *returnRow(QWidget *page, const QString &prefix, QPushButton *&icon, QPushButton *&text)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    icon = named(new QPushButton(page), "m" + prefix + "returnicon");
    icon->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    nameIconControl(icon, tr("Return"));
    text = named(new QPushButton(tr("Return"), page), "m" + prefix + "return");
    text->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    row->addWidget(icon);
    row->addWidget(text);
    return row;
}

} // namespace

void Ui_ShareDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("ShareDialog");
    dialog->setModal(false);
    dialog->resize(800, 550);
    dialog->setStyleSheet(kDialogStyle);

    verticalLayout_9 = named(new QVBoxLayout(dialog), "verticalLayout_9");
    verticalLayout_9->setSpacing(0);
    verticalLayout_9->setContentsMargins(2, 2, 2, 5);

    auto *titleLayout = named(new QHBoxLayout, "titleLayout");
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(14, 12, 14, 14);
    labelContainer = named(new QWidget(dialog), "labelContainer");
    auto *titleLabels = named(new QHBoxLayout(labelContainer), "horizontalLayout_2");
    titleLabels->setSpacing(0);
    titleLabels->setContentsMargins(0, 16, 0, 0);
    label_green = named(new QLabel(labelContainer), "label_green");
    label_green->setFont(designSizedFont(label_green->font(), 24));
    label_base = named(new QLabel(labelContainer), "label_base");
    titleLabels->addItem(hSpacer());
    titleLabels->addWidget(label_green);
    titleLabels->addWidget(label_base);
    titleLabels->addItem(hSpacer());
    closeContainer = named(new QWidget(dialog), "closeContainer");
    closeContainer->setMinimumWidth(24);
    mCloseBtn = named(new QPushButton(closeContainer), "mCloseBtn");
    mCloseBtn->setGeometry(0, 0, 24, 24);
    nameIconControl(mCloseBtn, tr("Close"));
    titleLayout->addWidget(labelContainer);
    titleLayout->addWidget(closeContainer);
    verticalLayout_9->addLayout(titleLayout);

    auto *container = named(new QVBoxLayout, "container");
    container->setSpacing(2);
    container->setContentsMargins(2, container->contentsMargins().top(), 2, 2);
    scrollArea = named(new QScrollArea(dialog), "scrollArea");
    scrollArea->setWidgetResizable(true);
    mainContainer = named(new QWidget, "mainContainer");
    auto *mainLayout = named(new QVBoxLayout(mainContainer), "verticalLayout_3");
    mainLayout->setContentsMargins(22, 24, 22, 42);
    mMainStack = named(new QStackedWidget(mainContainer), "mMainStack");
    mainLayout->addWidget(mMainStack);
    scrollArea->setWidget(mainContainer);
    container->addWidget(scrollArea);
    verticalLayout_9->addLayout(container);

    mMainStack->addWidget(buildBasePage());
    mMainStack->addWidget(buildExternalPage());
    mMainStack->addWidget(buildInternalPage());

    auto *statusContainer = named(new QVBoxLayout, "statusContainer");
    statusContainer->setSpacing(2);
    statusContainer->setContentsMargins(2, statusContainer->contentsMargins().top(), 2, 2);
    mStatusText = named(new QLabel(dialog), "mStatusText");
    statusContainer->addWidget(mStatusText);
    verticalLayout_9->addLayout(statusContainer);

    retranslateUi(dialog);
    mMainStack->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_ShareDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Share dialog"));
    label_green->setText(tr("Private"));
    label_base->setText(tr(" Share"));
    mStatusText->setText(QString());
}

QWidget *Ui_ShareDialog::buildBasePage()
{
    mBasepage = named(new QWidget, "mBasepage");
    mBASEpage_layout = pageGrid(mBasepage, "mBASEpage_layout", 20);
    buildSection(baseExt, mBasepage, "BaseExt", tr("External share"), false);
    buildSection(baseInt, mBasepage, "BaseInt", tr("Internal share"), false);
    mBaseExtpage = baseExt.page;
    mBaseIntpage = baseInt.page;
    mBASEpage_layout->addItem(vSpacer(), 0, 0);
    mBASEpage_layout->addWidget(mBaseExtpage, 1, 0);
    mBASEpage_layout->addItem(vSpacer(), 2, 0);
    mBASEpage_layout->addWidget(mBaseIntpage, 4, 0);
    mBASEpage_layout->addItem(vSpacer(20), 5, 0);
    return mBasepage;
}

void Ui_ShareDialog::buildLinkSection(ShareFormSection &s, ShareFormLinkControls &c, const QString &prefix,
                                      bool withPermission)
{
    QWidget *parent = s.content;
    c.hidedPart = named(new QWidget(parent), "m" + prefix + "HidedPart");
    auto *options = new QVBoxLayout(c.hidedPart);
    options->setSpacing(0);
    options->setContentsMargins(0, 0, 0, 0);

    auto *passwords = new QGridLayout;
    passwords->setHorizontalSpacing(12);
    passwords->setVerticalSpacing(16);
    c.usePasswd = named(new QCheckBox(c.hidedPart), "m" + prefix + "UsePasswd");
    c.usePasswd->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto *passwordLabel = new QLabel(tr("Set Password"), c.hidedPart);
    passwordLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    c.passFirst = named(new PasswordEdit(c.hidedPart), "m" + prefix + "PassFirst");
    c.passFirst->setPlaceholderText(tr("Password"));
    c.passSecond = named(new PasswordEdit(c.hidedPart), "m" + prefix + "PassSecond");
    c.passSecond->setPlaceholderText(tr("Confirm Password"));
    // The switches carry no words: the labels beside them name them.
    c.usePasswd->setAccessibleName(passwordLabel->text());
    c.passFirst->setAccessibleName(c.passFirst->placeholderText());
    c.passSecond->setAccessibleName(c.passSecond->placeholderText());
    passwords->addWidget(c.usePasswd, 0, 0);
    passwords->addWidget(passwordLabel, 0, 1);
    passwords->addWidget(c.passFirst, 1, 1);
    passwords->addWidget(c.passSecond, 2, 1);
    options->addLayout(passwords);

    auto *limit = new QGridLayout;
    limit->setHorizontalSpacing(12);
    limit->setVerticalSpacing(0);
    c.useTime = named(new QCheckBox(c.hidedPart), "m" + prefix + "UseTime");
    c.useTime->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto *timeLabel = new QLabel(tr("Add a time limit"), c.hidedPart);
    timeLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    c.time = named(new QLineEdit(c.hidedPart), "m" + prefix + "Time");
    c.time->setPlaceholderText(tr("Days"));
    c.useTime->setAccessibleName(timeLabel->text());
    c.time->setAccessibleName(c.time->placeholderText());
    limit->addWidget(c.useTime, 0, 0);
    limit->addWidget(timeLabel, 0, 1);
    limit->addWidget(c.time, 1, 1);
    options->addLayout(limit);
    s.contentLayout->addWidget(c.hidedPart, 0, 0);

    c.shareLabel = named(new QLabel(tr("Link:"), parent), "l" + prefix + "Share");
    s.contentLayout->addWidget(c.shareLabel, 1, 0);

    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    linkRow->setContentsMargins(0, 10, 0, 0);
    if (prefix == "DL") {
        mDLLinkWidget = named(new QWidget(parent), "mDLLinkWidget");
        mDLLinkWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        mDLLinkWidget->setFixedHeight(42);
        c.linkCopy = named(new QPushButton(mDLLinkWidget), "mDLLinkCopy");
        c.linkCopy->setGeometry(500, 0, 42, 42);
        c.linkCopy->raise();
        mDLLink = named(new QComboBox(mDLLinkWidget), "mDLLink");
        mDLLink->setEditable(true);
        mDLLink->addItems({tr("Link preview"), tr("Direct download"), tr("Embedded web link")});
        mDLLink->setGeometry(110, 10, 86, 25);
        mDLLink->raise();
        linkRow->addWidget(mDLLinkWidget);
    } else {
        c.link = named(new QLineEdit(parent), "m" + prefix + "Link");
        c.link->setAccessibleName(c.shareLabel->text());
        c.linkCopy = named(new QPushButton(parent), "m" + prefix + "LinkCopy");
        linkRow->addWidget(c.link);
        linkRow->addWidget(c.linkCopy);
    }
    c.qr = named(new QRightClickButton(parent), "m" + prefix + "QR");
    c.qr->setIconSize(QSize(24, 24));
    linkRow->addWidget(c.qr);
    s.contentLayout->addLayout(linkRow, 2, 0);

    int generateRow = 3;
    if (withPermission) {
        auto *permission = named(new QVBoxLayout, "verticalLayout_2");
        permission->setSpacing(8);
        permission->setContentsMargins(0, 16, 0, 0);
        permission->addWidget(new QLabel(tr("Set Permission"), parent));
        mDLPermission = named(new QComboBox(parent), "mDLPermission");
        mDLPermission->addItems({tr("Preview and download"), tr("Preview only")});
        permission->addWidget(mDLPermission);
        s.contentLayout->addLayout(permission, 3, 0);
        generateRow = 4;
    }
    auto *generate = new QHBoxLayout;
    generate->setContentsMargins(0, 24, 0, 0);
    c.generate = named(new QPushButton(tr("Generate link"), parent), "m" + prefix + "GenerateLink");
    generate->addItem(hSpacer());
    generate->addWidget(c.generate);
    generate->addItem(hSpacer());
    s.contentLayout->addLayout(generate, generateRow, 0);
}

QWidget *Ui_ShareDialog::buildExternalPage()
{
    mEXTpage = named(new QWidget, "mEXTpage");
    auto *grid = pageGrid(mEXTpage, "mEXTpage_layout", 0);
    grid->addLayout(returnRow(mEXTpage, "EXT", mEXTreturnicon, mEXTreturn), 0, 0);
    buildSection(dul, mEXTpage, "DUL", tr("Upload && Download"), true);
    buildSection(dl, mEXTpage, "DL", tr("Download link"), true);
    buildSection(ul, mEXTpage, "UL", tr("Upload-Link"), true);
    buildLinkSection(dul, dulControls, "DUL", false);
    buildLinkSection(dl, dlControls, "DL", true);
    buildLinkSection(ul, ulControls, "UL", false);
    mDULpage = dul.page;
    mDLpage = dl.page;
    mULpage = ul.page;
    mDULconntent = dul.content;
    mDLconntent = dl.content;
    mULconntent = ul.content;
    for (QWidget *page : {mDULpage, mDLpage, mULpage})
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    grid->addWidget(mDULpage, 1, 0);
    grid->addWidget(mDLpage, 4, 0);
    grid->addWidget(mULpage, 6, 0);
    grid->addItem(vSpacer(), 8, 0);
    return mEXTpage;
}

QFrame *Ui_ShareDialog::buildShareFrame(ShareFormSection &s, const QString &prefix, QWidget *input,
                                        QComboBox *&permission, QPushButton *&share)
{
    auto *frame = named(new QFrame(s.content), "m" + prefix + "Frame");
    auto *layout = named(new QVBoxLayout(frame), prefix + "Frame_layout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = named(new QWidget(frame), "w" + prefix + "Labels");
    header->setProperty("listHeader", true);
    header->setStyleSheet(
        QString("QWidget#w%1Labels {border-bottom: 1px solid rgba(112, 112, 112, 15%);}").arg(prefix));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(40);
    headerLayout->setContentsMargins(0, 0, 0, 5);
    auto *who = new QLabel(prefix == "USL" ? tr("User") : tr("Group"), header);
    who->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    headerLayout->addWidget(who);
    headerLayout->addWidget(new QLabel(tr("Permission"), header));
    layout->addWidget(header);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(40);
    inputRow->setContentsMargins(0, 15, 0, 0);
    input->setParent(frame);
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    permission = named(new QComboBox(frame), "m" + prefix + "Permission");
    permission->addItems({tr("Read-Write"), tr("Read-Only")});
    permission->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    inputRow->addWidget(input);
    inputRow->addWidget(permission);
    layout->addLayout(inputRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 20, 0, 15);
    share = named(new QPushButton(tr("Share"), frame), "m" + prefix + "ShareBtn");
    share->setEnabled(false);
    share->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    buttonRow->addItem(hSpacer());
    buttonRow->addWidget(share);
    buttonRow->addItem(hSpacer());
    layout->addLayout(buttonRow);

    auto *listLabel = new QLabel(tr("Shared To"), frame);
    listLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(listLabel);
    s.contentLayout->addWidget(frame, 0, 0);
    return frame;
}

QWidget *Ui_ShareDialog::buildInternalPage()
{
    mINTpage = named(new QWidget, "mINTpage");
    auto *grid = pageGrid(mINTpage, "mINTpage_layout", 0);
    grid->addLayout(returnRow(mINTpage, "INT", mINTreturnicon, mINTreturn), 0, 0);
    buildSection(usl, mINTpage, "USL", tr("Share to user"), true);
    buildSection(gsl, mINTpage, "GSL", tr("Share to group"), true);
    buildSection(il, mINTpage, "IL", tr("Internal link"), true);
    mUSLpage = usl.page;
    mGSLpage = gsl.page;
    mILpage = il.page;
    mUSLconntent = usl.content;
    mGSLconntent = gsl.content;
    mILconntent = il.content;
    mUSLconntent->setMinimumHeight(300);
    mGSLpage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    mILpage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    username_input_ = named(new QLineEdit, "username_input_");
    username_input_->setPlaceholderText(tr("\"Enter user name or email address\""));
    username_input_->setAccessibleName(tr("User name or email address"));
    mUSLFrame = buildShareFrame(usl, "USL", username_input_, mUSLPermission, mUSLShareBtn);
    groupname_input_ = named(new QComboBox, "groupname_input_");
    groupname_input_->setEditable(true);
    groupname_input_->setAutoFillBackground(true);
    groupname_input_->lineEdit()->setPlaceholderText(tr("Enter the group name"));
    groupname_input_->setAccessibleName(tr("Group name"));
    mGSLFrame = buildShareFrame(gsl, "GSL", groupname_input_, mGSLPermission, mGSLShareBtn);

    il.contentLayout->setHorizontalSpacing(0);
    il.contentLayout->setVerticalSpacing(10);
    lILIternalLink = named(new QLabel(tr("Internal Link:"), mILconntent), "lILIternalLink");
    il.contentLayout->addWidget(lILIternalLink, 0, 0);
    auto *internalRow = named(new QHBoxLayout, "horizontalLayout5");
    internalRow->setSpacing(8);
    internalRow->setContentsMargins(0, 0, 0, 10);
    mILIternalLink = named(new QLineEdit(mILconntent), "mILIternalLink");
    mILIternalLink->setReadOnly(true);
    mILIternalLink->setAccessibleName(lILIternalLink->text());
    mILIternalCopy = named(new QPushButton(mILconntent), "mILIternalCopy");
    mILQR = named(new QRightClickButton(mILconntent), "mILQR");
    mILQR->setIconSize(QSize(24, 24));
    internalRow->addWidget(mILIternalLink);
    internalRow->addWidget(mILIternalCopy);
    internalRow->addWidget(mILQR);
    il.contentLayout->addLayout(internalRow, 1, 0);
    lILDesktopLink = named(new QLabel(tr("Desktop Access Link:"), mILconntent), "lILDesktopLink");
    il.contentLayout->addWidget(lILDesktopLink, 2, 0);
    auto *desktopRow = named(new QHBoxLayout, "horizontalLayout6");
    desktopRow->setSpacing(8);
    mILDesktopLink = named(new QLineEdit(mILconntent), "mILDesktopLink");
    mILDesktopLink->setReadOnly(true);
    mILDesktopLink->setAccessibleName(lILDesktopLink->text());
    mILDesktopCopy = named(new QPushButton(mILconntent), "mILDesktopCopy");
    desktopRow->addWidget(mILDesktopLink);
    desktopRow->addWidget(mILDesktopCopy);
    il.contentLayout->addLayout(desktopRow, 3, 0);

    grid->addWidget(mUSLpage, 3, 0);
    grid->addWidget(mGSLpage, 5, 0);
    grid->addWidget(mILpage, 6, 0);
    grid->addItem(vSpacer(), 7, 0);
    return mINTpage;
}
