/*
 * Shows the brand and version in a dialog with an OK button and a button to check for updates. The
 * constructor calls buildForm first, because everything after it works on the widgets made there.
 * The update button is visible only when autoUpdateAvailable says so. Its action is a callback
 * from the caller, so the dialog knows nothing of how the check is done.
 */
#include "client/ui/about/about-dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/utils/brand.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"
#include "zelvora-version.h"

AboutDialog::AboutDialog(UpdateCheck checkForUpdates, QWidget *parent)
    : QDialog(parent), mCheckForUpdates(std::move(checkForUpdates))
{
    buildForm();
    setWindowTitle(tr("About %1").arg(brandName()));
    // Both values go in through one arg call, so a percent sign in the brand is not taken for a
    // marker. The h2 tag makes QLabel show the text as rich text.
    mVersion = tr("<h2>%1 Sync Client %2</h2>").arg(brandName(), QLatin1String(ZELVORA_VERSION));
    mVersionText->setText(mVersion);
    connect(mOKBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(mSubmitBtn, &QPushButton::clicked, this, &AboutDialog::checkUpdate);
    // Hidden by default and shown again at the end only when the build can update itself.
    mSubmitBtn->hide();
    applyRoundedWindowMask(this);
    connect(mTitle, &TitleWidget::closeClicked, this, &QDialog::reject);
    if (autoUpdateAvailable())
        mSubmitBtn->show();
}

void AboutDialog::buildForm()
{
    setObjectName(QStringLiteral("AboutDialog"));
    resize(550, 350);
    // The selectors match object names set below; renaming mVersionText or mSubmitBtn there
    // silently drops its style.
    setStyleSheet(QStringLiteral("QLabel#mVersionText {\n\tfont-size: 14px;\n}\n\n"
                                 "QPushButton#mSubmitBtn {\n\tpadding-left: 18px;\n\tpadding-right: 18px;\n}\n\n"
                                 "QPushButton {\n\tmin-height: 40px;\n\tborder-radius: 22px;\n}"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // The dialog opens at 550 by 350 and cannot be made smaller than its content needs.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    mTitle = new TitleWidget(this, false, false);
    mTitle->setObjectName(QStringLiteral("titlewidget"));
    mTitle->setFixedHeight(56);
    outer->addWidget(mTitle);

    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("container"));
    auto *body = new QVBoxLayout(container);
    body->setObjectName(QStringLiteral("verticalLayout_2"));
    body->setSpacing(0);
    body->setContentsMargins(55, 40, 55, 55);
    auto *top = new QHBoxLayout;
    top->setSpacing(30);
    mLogo = new QLabel(container);
    mLogo->setObjectName(QStringLiteral("label"));
    mLogo->setFixedSize(108, 108);
    // This text is a placeholder that the constructor replaces with the version.
    mVersionText = new QLabel(tr("Current Version"), container);
    mVersionText->setObjectName(QStringLiteral("mVersionText"));
    top->addWidget(mLogo);
    top->addWidget(mVersionText);
    body->addLayout(top);
    body->addItem(new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mSubmitBtn = new QPushButton(tr("Check For Updates"), container);
    mSubmitBtn->setObjectName(QStringLiteral("mSubmitBtn"));
    mOKBtn = new QPushButton(tr("OK"), container);
    mOKBtn->setObjectName(QStringLiteral("mOKBtn"));
    buttons->addWidget(mSubmitBtn);
    buttons->addWidget(mOKBtn);
    buttons->addItem(new QSpacerItem(6, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    body->addLayout(buttons);
    outer->addWidget(container);
}

// The callback may be empty, as it is by default, and calling an empty std::function throws. The
// dialog closes either way.
void AboutDialog::checkUpdate()
{
    // Only asks whether a newer version is out; installing it is the
    // package manager's business.
    if (mCheckForUpdates)
        mCheckForUpdates();
    close();
}
