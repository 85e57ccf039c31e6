#include "client/ui/library-setup/wizard-summary.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "client/api/server-repo.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/form-parts.h"

namespace {

QString summaryText(const char *text)
{
    return QCoreApplication::translate("wizard_summary", text);
}

void elideInto(QLabel *label, const QString &text)
{
    label->setText(elideText(text, label->font(), label->width()));
}

void elideInto(QPushButton *button, const QString &text)
{
    button->setText(elideText(text, button->font(), button->width()));
}

} // namespace

void Ui_wizard_summary::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("wizard_summary");
    dialog->resize(450, 1360);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    container = new QWidget(dialog);
    container->setObjectName("container");
    verticalLayout_2 = new QVBoxLayout(container);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(2);
    verticalLayout_2->setContentsMargins(2, 0, 2, 2);
    scrollArea = new QScrollArea(container);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setEnabled(true);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    mainContainer = new QWidget();
    mainContainer->setObjectName("mainContainer");
    mainContainer->setGeometry(QRect(0, 0, 430, 1356));
    verticalLayout_3 = new QVBoxLayout(mainContainer);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setContentsMargins(22, 12, 22, 42);

    mTitle = new QLabel(mainContainer);
    mTitle->setObjectName("mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    verticalLayout_3->addWidget(mTitle);
    label = new QLabel(mainContainer);
    label->setObjectName("label");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet("margin-top:10px;\nfont-size: 17px;\nfont-weight: 500;");
    verticalLayout_3->addWidget(label);
    verticalSpacer_2 = spacer(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_2);

    // The cloud directory box.
    mReposTab_dock = new QWidget(mainContainer);
    mReposTab_dock->setObjectName("mReposTab_dock");
    gridLayout_2 = new QGridLayout(mReposTab_dock);
    gridLayout_2->setObjectName("gridLayout_2");
    gridLayout_2->setContentsMargins(32, 20, 32, 20);
    verticalLayout_5 = new QVBoxLayout();
    verticalLayout_5->setObjectName("verticalLayout_5");
    lCaption1 = new QLabel(mReposTab_dock);
    lCaption1->setObjectName("lCaption1");
    lCaption1->setAlignment(Qt::AlignCenter);
    verticalLayout_5->addWidget(lCaption1);
    Repo = new QWidget(mReposTab_dock);
    Repo->setObjectName("Repo");
    Repo->setMinimumHeight(80);
    Repo->setStyleSheet("QWidget#Repo\n{\n\tborder : 2px solid #D3D4D5;\n\tborder-radius : 16px;\n"
                        "\tbackground-color : #2042d75f;\n}\n\nQLabel\n{\n\tbackground : transparent;\n}");
    horizontalLayout_3 = new QHBoxLayout(Repo);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(20, 0, 0, 0);
    lRepo2 = new QLabel(Repo);
    lRepo2->setObjectName("lRepo2");
    lRepo2->setFixedSize(54, 54);
    lRepo2->setScaledContents(false);
    horizontalLayout_3->addWidget(lRepo2);
    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setSpacing(0);
    {
        const QMargins m = verticalLayout_4->contentsMargins();
        verticalLayout_4->setContentsMargins(6, 20, m.right(), 20);
    }
    lFolderName2 = new WrapLabel(Repo);
    lFolderName2->setObjectName("lFolderName2");
    lFolderName2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lFolderName2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lFolderName2->setWordWrap(true);
    verticalLayout_4->addWidget(lFolderName2);
    lFolderDescription = new QLabel(Repo);
    lFolderDescription->setObjectName("lFolderDescription");
    lFolderDescription->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_4->addWidget(lFolderDescription);
    horizontalLayout_3->addLayout(verticalLayout_4);
    backgroundImage = new QWidget(Repo);
    backgroundImage->setObjectName("backgroundImage");
    backgroundImage->setFixedSize(68, 48);
    gridLayout_4 = new QGridLayout(backgroundImage);
    gridLayout_4->setObjectName("gridLayout_4");
    gridLayout_4->setSpacing(0);
    gridLayout_4->setContentsMargins(0, 5, 5, 0);
    shareIcon = new QLabel(backgroundImage);
    shareIcon->setObjectName("shareIcon");
    shareIcon->setFixedSize(22, 22);
    gridLayout_4->addWidget(shareIcon, 1, 0, Qt::AlignRight | Qt::AlignTop);
    horizontalLayout_3->addWidget(backgroundImage, 0, Qt::AlignTop);
    verticalLayout_5->addWidget(Repo);
    gridLayout_2->addLayout(verticalLayout_5, 0, 1);
    verticalLayout_3->addWidget(mReposTab_dock);

    mLogo2 = new QLabel(mainContainer);
    mLogo2->setObjectName("mLogo2");
    mLogo2->setMinimumSize(0, 59);
    mLogo2->setMaximumSize(16777215, 59);
    mLogo2->setAlignment(Qt::AlignCenter);
    verticalLayout_3->addWidget(mLogo2);

    mAlertText_dock = new QWidget(mainContainer);
    mAlertText_dock->setObjectName("mAlertText_dock");
    horizontalLayout_4 = new QHBoxLayout(mAlertText_dock);
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setSpacing(25);
    horizontalLayout_4->setContentsMargins(50, 14, 50, 14);
    verticalLayout_8 = new QVBoxLayout();
    verticalLayout_8->setObjectName("verticalLayout_8");
    verticalLayout_8->setSpacing(6);
    {
        const QMargins m = verticalLayout_8->contentsMargins();
        verticalLayout_8->setContentsMargins(m.left(), 6, m.right(), 6);
    }
    mAlertText = new QLabel(mAlertText_dock);
    mAlertText->setObjectName("mAlertText");
    mAlertText->setAcceptDrops(false);
    mAlertText->setStyleSheet("QLabel {\n\tline-height: 1.5;\n}\n");
    mAlertText->setTextFormat(Qt::AutoText);
    mAlertText->setAlignment(Qt::AlignCenter);
    mAlertText->setWordWrap(true);
    verticalLayout_8->addWidget(mAlertText);
    horizontalLayout_4->addLayout(verticalLayout_8);
    verticalLayout_3->addWidget(mAlertText_dock);

    mLogo1 = new QLabel(mainContainer);
    mLogo1->setObjectName("mLogo1");
    mLogo1->setMinimumSize(0, 59);
    mLogo1->setMaximumSize(16777215, 59);
    mLogo1->setScaledContents(false);
    mLogo1->setAlignment(Qt::AlignCenter);
    verticalLayout_3->addWidget(mLogo1);

    // The local folder box.
    mFolderName = new QWidget(mainContainer);
    mFolderName->setObjectName("mFolderName");
    mFolderName->setMinimumHeight(130);
    mFolderName->setMaximumSize(16777215, 16777215);
    mFolderName->setStyleSheet("QWidget#mFolderName\n{\n\tbackground-color : transparent;\n}");
    horizontalLayout_5 = new QHBoxLayout(mFolderName);
    horizontalLayout_5->setObjectName("horizontalLayout_5");
    horizontalLayout_5->setSpacing(6);
    horizontalLayout_5->setContentsMargins(32, 20, 32, 20);
    verticalLayout_7 = new QVBoxLayout();
    verticalLayout_7->setObjectName("verticalLayout_7");
    lCaption2 = new QLabel(mFolderName);
    lCaption2->setObjectName("lCaption2");
    lCaption2->setAlignment(Qt::AlignCenter);
    verticalLayout_7->addWidget(lCaption2);
    widget1 = new QWidget(mFolderName);
    widget1->setObjectName("widget1");
    widget1->setMinimumHeight(80);
    widget1->setStyleSheet("QWidget#widget1\n{\nbackground: rgba(66, 215, 95, 20%);\nborder-radius : 16px;\n}");
    horizontalLayout_2 = new QHBoxLayout(widget1);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    {
        const QMargins m = horizontalLayout_2->contentsMargins();
        horizontalLayout_2->setContentsMargins(20, m.top(), 20, m.bottom());
    }
    lRepo3 = new QLabel(widget1);
    lRepo3->setObjectName("lRepo3");
    lRepo3->setFixedSize(54, 54);
    lRepo3->setScaledContents(false);
    horizontalLayout_2->addWidget(lRepo3);
    gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    gridLayout->setVerticalSpacing(6);
    {
        const QMargins m = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(6, 6, m.right(), m.bottom());
    }
    mClearFolderBtn = new QPushButton(widget1);
    mClearFolderBtn->setObjectName("mClearFolderBtn");
    mClearFolderBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout->addWidget(mClearFolderBtn, 1, 0);
    horizontalSpacer_4 = spacer(50, 20, QSizePolicy::Maximum, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer_4, 1, 1);
    lFolderPath = new QLabel(widget1);
    lFolderPath->setObjectName("lFolderPath");
    lFolderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lFolderPath->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(lFolderPath, 2, 0);
    horizontalLayout_2->addLayout(gridLayout);
    verticalLayout_7->addWidget(widget1);
    horizontalLayout_5->addLayout(verticalLayout_7);
    verticalLayout_3->addWidget(mFolderName);

    verticalSpacer = spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_3->addItem(verticalSpacer);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    {
        const QMargins m = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(0, m.top(), 0, m.bottom());
    }
    horizontalSpacer = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    mRestartBtn = new QPushButton(mainContainer);
    mRestartBtn->setObjectName("mRestartBtn");
    horizontalLayout->addWidget(mRestartBtn);
    horizontalSpacer_2 = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_2);
    mSubmitBtn = new QPushButton(mainContainer);
    mSubmitBtn->setObjectName("mSubmitBtn");
    horizontalLayout->addWidget(mSubmitBtn);
    horizontalSpacer_3 = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    verticalLayout_3->addLayout(horizontalLayout);

    scrollArea->setWidget(mainContainer);
    verticalLayout_2->addWidget(scrollArea);
    verticalLayout->addWidget(container);
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_wizard_summary::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(summaryText("Summary"));
    mTitle->setText(summaryText("Summary"));
    label->setText(summaryText("You have selected this configuration"));
    lCaption1->setText(summaryText("Selected cloud directory"));
    lRepo2->setText(QString());
    lFolderName2->setText(summaryText("TextLabel"));
    lFolderDescription->setText(summaryText("TextLabel"));
    shareIcon->setText(QString());
    mLogo2->setText(summaryText("TextLabel"));
    mAlertText->setText(summaryText("Synchronize the local folder \"localFolderPlaceholder\""));
    mLogo1->setText(summaryText("TextLabel"));
    lCaption2->setText(summaryText("Selected Local Folder"));
    lRepo3->setText(QString());
    mClearFolderBtn->setText(summaryText("abcdefghijklmnopqrstu"));
    lFolderPath->setText(QString());
    mRestartBtn->setText(summaryText("Back"));
    mSubmitBtn->setText(summaryText("Confirm"));
}

QString wizard_summary::shareIconName(const ServerRepo *repo)
{
    if (!repo)
        return "share-own";
    if (repo->isPersonalRepo())
        return (repo->isSubfolder() || repo->isVirtual) ? QString() : QStringLiteral("share-own");
    if (repo->isSharedRepo())
        return "share-me";
    if (repo->isGroupRepo()) {
        if (repo->groupId == 0)
            return QString();
        return repo->permission == QLatin1String("rw") ? QStringLiteral("share-own")
                                                        : QStringLiteral("share-group");
    }
    return QString();
}

QString wizard_summary::sentence(int kind, const QString &localName, const QString &cloudName)
{
    // Folder and library names are the user's and the server's: never markup.
    const QString local = localName.toHtmlEscaped();
    const QString cloud = cloudName.toHtmlEscaped();
    switch (kind) {
    case Download:
        return summaryText("<p style=\"line-height: 1.3;\">Download cloud directory \"%1\" and create and "
                   "synchronize it as the local folder \"%2\"</p>")
            .arg(cloud, local);
    case Upload:
        return summaryText("<p style=\"line-height: 1.3;\">Upload local folder \"%1\" to cloud directory \"%2\"</p>")
            .arg(local, cloud);
    default:
        return summaryText("<p style=\"line-height: 1.3;\">Synchronize local folder \"%1\" with cloud "
                   "directory \"%2\"</p>")
            .arg(local, cloud);
    }
}

QString wizard_summary::newFolderName(const QString &path)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? parts.value(0) : parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

QStringList wizard_summary::arrowImages(int kind)
{
    const QString down = QStringLiteral(":/images/wizard/down-arrow.png");
    const QString up = QStringLiteral(":/images/wizard/up-arrow.png");
    switch (kind) {
    case Download: return {down, down};
    case Upload: return {up, up};
    default: return {down, up};
    }
}

wizard_summary::wizard_summary(QWidget *parent, QPixmap repoPicture, const QString &cloudName,
                               const QString &cloudDetail, const QString &localName, int kind,
                               const QString &localPath, const ServerRepo *repo)
    : QDialog(parent), ui(new Ui_wizard_summary), mLocalPath(localPath), mLocalName(localName),
      mCloudName(cloudName)
{
    ui->setupUi(this);
    const QStringList arrows = arrowImages(kind);
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    const QSize box(40, ui->mLogo1->maximumHeight());
    // mLogo2 sits under the cloud directory, mLogo1 above the local folder.
    for (auto [label, image] : {std::pair{ui->mLogo2, arrows.value(0)}, std::pair{ui->mLogo1, arrows.value(1)}}) {
        QPixmap pixmap(image);
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    ui->lRepo2->setPixmap(repoPicture);
    ui->lRepo3->setPixmap(QIcon(":/images/files_v2/folder.png").pixmap(40));

    ui->lFolderPath->setToolTip(localPath);
    ui->lFolderName2->setToolTip(cloudName);
    ui->lFolderDescription->setText(cloudDetail);
    ui->mClearFolderBtn->setToolTip(localPath);
    elideTexts();
    ui->mAlertText->setText(sentence(kind, localName, cloudName));

    connect(ui->mRestartBtn, &QPushButton::clicked, this, &wizard_summary::leaveStack);
    connect(ui->mSubmitBtn, &QPushButton::clicked, this, &wizard_summary::doSubmit);

    const QString icon = shareIconName(repo);
    if (!icon.isEmpty())
        ui->shareIcon->setPixmap(QIcon(QString(":/images/filebrowser/%1.svg").arg(icon)).pixmap(20, 20));
}

wizard_summary::~wizard_summary()
{
    delete ui;
}

void wizard_summary::elideTexts()
{
    elideInto(ui->lFolderName2, mCloudName);
    elideInto(ui->mClearFolderBtn, mLocalName);
    elideInto(ui->lFolderPath, mLocalPath);
}

void wizard_summary::leaveStack()
{
    leavePageStack(this);
    done(100);
}

void wizard_summary::doSubmit()
{
    leaveStack();
    emit confirm();
}

void wizard_summary::keyPressEvent(QKeyEvent *event)
{
    if (isMainButtonKey(event))
        doSubmit();
}

void wizard_summary::resizeEvent(QResizeEvent *event)
{
    elideTexts();
    applyScrollBarHandleStyle(ui->scrollArea->verticalScrollBar());
    QDialog::resizeEvent(event);
}

void wizard_summary::showEvent(QShowEvent *event)
{
    elideTexts();
    applyScrollBarHandleStyle(ui->scrollArea->verticalScrollBar());
    QDialog::showEvent(event);
}
