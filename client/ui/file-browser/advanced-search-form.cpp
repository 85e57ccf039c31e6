#include "client/ui/file-browser/advanced-search-form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/utils/style/font-scale.h"
#include "client/widgets/control-name.h"
#include "client/utils/style/theme.h"

namespace {

// Theme roles in angle brackets, filled in for the current theme. The
// application style sheet leaves date and unit fields to the platform's
// light look, which the dark theme cannot use.
const char kFormStyle[] =
    "QLineEdit, QDateEdit, QComboBox { color: <PrimaryForegroundColor>; background: <SecondaryBackgroundColor>;"
    " border: 1px solid <BorderColor>; border-radius: 8px; min-height: 30px; padding: 0 8px; }"
    "QLineEdit:disabled, QDateEdit:disabled, QComboBox:disabled { color: <SecondaryForegroundColor>; }"
    "QDateEdit::drop-down, QComboBox::drop-down { border: 0; width: 22px; }"
    "QDateEdit::down-arrow, QComboBox::down-arrow {"
    " image: url(:/images/filebrowser/arrow-down<IconThemeName>.svg); width: 10px; height: 6px; }"
    "QComboBox QAbstractItemView { border: 1px solid <BorderColor>; background: <PrimaryBackgroundColor>;"
    " color: <PrimaryForegroundColor>; selection-background-color: <ZelvoLightColor>;"
    " selection-color: <PrimaryForegroundColor>; outline: 0; }"
    "#widget_2 QComboBox { max-width: 56px; border-left: 0; border-top-left-radius: 0px;"
    " border-bottom-left-radius: 0px; }"
    "#widget_2 QLineEdit { border-right: 0; border-top-right-radius: 0px; border-bottom-right-radius: 0px; }"
    "#SearchWidget { background: <SecondaryBackgroundColor>; border-radius: 8px; }"
    "#SearchWidget QLineEdit { border: 0; background: transparent; min-height: 0; padding: 0; }"
    "QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid <BorderColor>; border-radius: 8px;"
    " background: <SecondaryBackgroundColor>; }"
    "QRadioButton::indicator:checked { width: 8px; height: 8px; border: 4px solid <ZelvoColor>;"
    " background: #FFFFFF; }"
    "QRadioButton::indicator:disabled { background: <PrimaryDisabledColor>; }";
// The switch pictures replace the application's check box frame.
const char kSwitchStyle[] =
    "QCheckBox { spacing: 0px; }"
    "QCheckBox::indicator, QCheckBox::indicator:checked, QCheckBox::indicator:disabled {"
    " width: 48px; height: 48px; border: none; background: transparent; }"
    "QCheckBox::indicator:unchecked { image: url(:/images/gui/switch-off.png); }"
    "QCheckBox::indicator:checked { image: url(:/images/gui/switch-on.png); }";
const char kCloseStyle[] = "QPushButton { border: 0px; background: transparent; "
                           "image: url(:/images/filebrowser/search_up.svg); min-width: 16px; min-height: 16px; }";
const char kOptionLabelStyle[] = "QLabel {color: <SecondaryForegroundColor>;}";

QCheckBox *makeSwitch(QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setMinimumSize(48, 48);
    box->setLayoutDirection(Qt::RightToLeft);
    box->setStyleSheet(QLatin1String(kSwitchStyle));
    return box;
}

template <typename Option> Option *makeOption(QWidget *parent, const char *name)
{
    auto *option = new Option(parent);
    option->setObjectName(QLatin1String(name));
    option->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    option->setMinimumSize(36, 36);
    option->setLayoutDirection(Qt::RightToLeft);
    option->setEnabled(false);
    return option;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, bool option)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (option)
        label->setStyleSheet(themedStyleSheet(QLatin1String(kOptionLabelStyle)));
    return label;
}

QHBoxLayout *row(int spacing, const QMargins &margins = QMargins(-1, -1, -1, -1))
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    if (margins != QMargins(-1, -1, -1, -1))
        layout->setContentsMargins(margins);
    return layout;
}

QDateEdit *makeDateEdit(QWidget *parent, const char *name)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setEnabled(false);
    edit->setCalendarWidget(new CalendarWidget(parent));
    return edit;
}

QComboBox *makeUnitBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems({QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB")});
    box->setView(new QListView(box));
    if (QWidget *popup = box->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    return box;
}

QLabel *dash(QWidget *parent, const char *name)
{
    auto *label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(designSizedFont(label->font(), 26));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

} // namespace

CalendarWidget::CalendarWidget(QWidget *parent) : QCalendarWidget(parent) {}

void CalendarWidget::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    if (date != selectedDate()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QStringLiteral("#f1f3f4")));
    const int side = qMin(rect.width(), rect.height());
    painter->drawEllipse(QRect(rect.center() - QPoint(side / 2, side / 2), QSize(side, side)));
    painter->setPen(QColor(QStringLiteral("#42D75F")));
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

FileBrowserAdvanceSearch::FileBrowserAdvanceSearch(QWidget *parent) : QWidget(parent)
{
    buildForm();
    const QDateTime now = QDateTime::currentDateTime();
    mDateEditBegin->setDateTime(now.addMonths(-1));
    mDateEditEnd->setDateTime(now);
    connectRules();
}

void FileBrowserAdvanceSearch::buildForm()
{
    setObjectName(QStringLiteral("AdvanceSearch"));
    resize(762, 530);
    setMinimumSize(762, 530);
    const QString style = QLatin1String(kFormStyle);
    setStyleSheet(themedStyleSheet(style));

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(40, 16, 40, 16);
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    outer->addWidget(widget);
    auto *inner = new QVBoxLayout(widget);
    inner->setSpacing(6);
    inner->setContentsMargins(32, 32, 32, 32);

    // The keyword row.
    auto *searchWidget = new QWidget(widget);
    searchWidget->setObjectName(QStringLiteral("SearchWidget"));
    searchWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    searchWidget->setMinimumSize(0, 42);
    searchWidget->setMaximumSize(16777215, 42);
    auto *keyword = new QHBoxLayout(searchWidget);
    keyword->setSpacing(10);
    keyword->setContentsMargins(12, 12, 12, 12);
    lIconHist = new QLabel(searchWidget);
    lIconHist->setObjectName(QStringLiteral("lIconHist"));
    lIconHist->setPixmap(QPixmap(QStringLiteral(":/images/search-icon.png")));
    mSearchText = new QLineEdit(searchWidget);
    mSearchText->setObjectName(QStringLiteral("mSearchText"));
    mSearchHide = new QPushButton(searchWidget);
    mSearchHide->setObjectName(QStringLiteral("mSearchHide"));
    mSearchHide->setMaximumWidth(16);
    mSearchHide->setStyleSheet(QLatin1String(kCloseStyle));
    mSearchText->setAccessibleName(tr("Search files"));
    nameIconControl(mSearchHide, tr("Close the advanced search"));
    keyword->addWidget(lIconHist);
    keyword->addWidget(mSearchText);
    keyword->addWidget(mSearchHide);
    inner->addWidget(searchWidget);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    columns->setContentsMargins(-1, 0, -1, 0);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    inner->addLayout(columns);

    // Left column: location, recent changes, size.
    auto *line = row(18);
    mUseRBLoc = makeSwitch(widget, "mUseRBLoc");
    mUseRBLoc->setAccessibleName(tr("Location"));
    line->addWidget(mUseRBLoc);
    line->addWidget(makeLabel(widget, "label", tr("Location"), false));
    left->addLayout(line);
    const struct {
        QCheckBox **option;
        const char *name;
        const char *label;
        QString text;
        int bottom;
    } locations[] = {{&mRBsearchInAll, "mRBsearchInAll", "label_second_10", tr("Search in all directories"), -1},
                     {&mRBsearchInLib, "mRBsearchInLib", "label_second_9", tr("Search only in the current directory"),
                      -1},
                     {&mRBsearchInFolder, "mRBsearchInFolder", "label_second_8",
                      tr("Search only in the current folder"), 18}};
    for (const auto &location : locations) {
        auto *optionRow = row(18, QMargins(12, -1, -1, location.bottom));
        *location.option = makeOption<QCheckBox>(widget, location.name);
        optionRow->addWidget(*location.option);
        optionRow->addWidget(makeLabel(widget, location.label, location.text, true));
        left->addLayout(optionRow);
    }

    auto *recent = new QWidget(widget);
    recent->setObjectName(QStringLiteral("recent_widget"));
    recent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *recentLayout = new QVBoxLayout(recent);
    recentLayout->setSpacing(0);
    recentLayout->setContentsMargins(0, 0, 0, 11);
    auto *recentSwitch = row(18);
    mUseRBRec = makeSwitch(recent, "mUseRBRec");
    mUseRBRec->setAccessibleName(tr("Recent changes"));
    recentSwitch->addWidget(mUseRBRec);
    recentSwitch->addWidget(makeLabel(recent, "label7", tr("Recent changes"), false));
    recentLayout->addLayout(recentSwitch);
    auto *dates = row(6, QMargins(-1, 0, -1, -1));
    mDateEditBegin = makeDateEdit(recent, "mDateEditBegin");
    mDateEditEnd = makeDateEdit(recent, "mDateEditEnd");
    dates->addWidget(mDateEditBegin);
    dates->addWidget(dash(recent, "label_8"));
    dates->addWidget(mDateEditEnd);
    recentLayout->addLayout(dates);
    left->addWidget(recent);

    auto *sizeSwitch = row(18, QMargins(-1, 18, -1, -1));
    mUseRBSiz = makeSwitch(widget, "mUseRBSiz");
    mUseRBSiz->setAccessibleName(tr("Size"));
    sizeSwitch->addWidget(mUseRBSiz);
    sizeSwitch->addWidget(makeLabel(widget, "label_2", tr("Size"), false));
    left->addLayout(sizeSwitch);
    auto *sizes = new QWidget(widget);
    sizes->setObjectName(QStringLiteral("widget_2"));
    auto *sizeRow = new QHBoxLayout(sizes);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    const auto sizeField = [sizes](const char *container, const char *field, const char *unit, QLineEdit **edit,
                                   QComboBox **box) {
        auto *holder = new QWidget(sizes);
        holder->setObjectName(QLatin1String(container));
        auto *layout = new QHBoxLayout(holder);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        *edit = new QLineEdit(holder);
        (*edit)->setObjectName(QLatin1String(field));
        (*edit)->setValidator(new QIntValidator(0, 1024, holder));
        *box = makeUnitBox(holder, unit);
        layout->addWidget(*edit);
        layout->addWidget(*box);
        holder->setEnabled(false);
        return holder;
    };
    sizeMin = sizeField("sizeMin", "mSizeMin", "mSizeMinUnit", &mSizeMin, &mSizeMinUnit);
    sizeMax = sizeField("sizeMax", "mSizeMax", "mSizeMaxUnit", &mSizeMax, &mSizeMaxUnit);
    sizeRow->addWidget(sizeMin);
    sizeRow->addWidget(dash(sizes, "label_10"));
    sizeRow->addWidget(sizeMax);
    left->addWidget(sizes);
    left->addStretch();

    // Right column: file types and the search button.
    auto *allTypes = row(18, QMargins(-1, -1, -1, 8));
    mUseRBAFT = makeSwitch(widget, "mUseRBAFT");
    mUseRBAFT->setAccessibleName(tr("All file types"));
    mUseRBAFT->setChecked(true);
    allTypes->addWidget(mUseRBAFT);
    allTypes->addWidget(makeLabel(widget, "label_3", tr("All file types"), false));
    right->addLayout(allTypes);
    auto *separator = new QWidget(widget);
    separator->setObjectName(QStringLiteral("widget_line"));
    separator->setMinimumSize(0, 1);
    separator->setMaximumSize(16777215, 1);
    right->addWidget(separator);
    auto *userTypes = row(18, QMargins(-1, 8, -1, -1));
    mUseRBUFT = makeSwitch(widget, "mUseRBUFT");
    mUseRBUFT->setAccessibleName(tr("User file types"));
    userTypes->addWidget(mUseRBUFT);
    userTypes->addWidget(makeLabel(widget, "label_4", tr("User file types"), false));
    right->addLayout(userTypes);

    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    const struct {
        QRadioButton **option;
        const char *name;
        const char *label;
        QString text;
        int row, column;
    } types[] = {{&mRBImage, "mRBImage", "label_second_4", tr("Image"), 0, 0},
                 {&mRBText, "mRBText", "label_second_3", tr("Text file"), 0, 1},
                 {&mRBPDF, "mRBPDF", "label_second_5", tr("PDF"), 1, 0},
                 {&mRBAudio, "mRBAudio", "label_second_2", tr("Audio"), 1, 1},
                 {&mRBVideo, "mRBVideo", "label_second_6", tr("Video"), 2, 0},
                 {&mRBDocs, "mRBDocs", "label_second", tr("Document"), 2, 1},
                 {&mRBMd, "mRBMd", "label_second_7", tr("Markdown"), 3, 0}};
    for (const auto &type : types) {
        auto *cell = row(18);
        // Children of one widget and of no group: Qt keeps at most one of
        // these siblings checked.
        *type.option = makeOption<QRadioButton>(widget, type.name);
        cell->addWidget(*type.option);
        cell->addWidget(makeLabel(widget, type.label, type.text, true));
        grid->addLayout(cell, type.row, type.column);
    }
    right->addLayout(grid);
    right->addStretch();
    auto *buttons = row(6);
    buttons->addStretch();
    mOkBtn = new QPushButton(tr("Search"), widget);
    mOkBtn->setObjectName(QStringLiteral("mOkBtn"));
    buttons->addWidget(mOkBtn);
    right->addLayout(buttons);
}

QList<QRadioButton *> FileBrowserAdvanceSearch::fileTypeOptions() const
{
    return {mRBImage, mRBText, mRBPDF, mRBAudio, mRBVideo, mRBDocs, mRBMd};
}

void FileBrowserAdvanceSearch::connectRules()
{
    connect(mUseRBLoc, &QCheckBox::clicked, this, [this] {
        const bool on = mUseRBLoc->isChecked();
        for (QCheckBox *option : {mRBsearchInAll, mRBsearchInLib, mRBsearchInFolder}) {
            option->setEnabled(on);
            option->setChecked(on && option->isChecked());
        }
    });
    // The three location options act as one choice.
    const QList<QCheckBox *> locations{mRBsearchInAll, mRBsearchInLib, mRBsearchInFolder};
    for (QCheckBox *option : locations) {
        connect(option, &QCheckBox::clicked, this, [option, locations] {
            if (!option->isChecked()) {
                option->setChecked(true);
                return;
            }
            for (QCheckBox *other : locations)
                if (other != option)
                    other->setChecked(false);
        });
    }
    connect(mUseRBRec, &QCheckBox::clicked, this, [this] {
        mDateEditBegin->setEnabled(mUseRBRec->isChecked());
        mDateEditEnd->setEnabled(mUseRBRec->isChecked());
    });
    connect(mUseRBSiz, &QCheckBox::clicked, this, [this] {
        sizeMax->setEnabled(mUseRBSiz->isChecked());
        sizeMin->setEnabled(mUseRBSiz->isChecked());
    });
    const auto setUserTypes = [this](bool user) {
        mUseRBUFT->setChecked(user);
        mUseRBAFT->setChecked(!user);
        for (QRadioButton *option : fileTypeOptions())
            option->setEnabled(user);
    };
    connect(mUseRBAFT, &QCheckBox::clicked, this, [this, setUserTypes] { setUserTypes(!mUseRBAFT->isChecked()); });
    connect(mUseRBUFT, &QCheckBox::clicked, this, [this, setUserTypes] { setUserTypes(mUseRBUFT->isChecked()); });
}

AdvancedSearchForm FileBrowserAdvanceSearch::formState() const
{
    AdvancedSearchForm form;
    form.keyword = mSearchText->text();
    form.useLocation = mUseRBLoc->isChecked();
    form.inAll = mRBsearchInAll->isChecked();
    form.inLibrary = mRBsearchInLib->isChecked();
    form.allFileTypes = mUseRBAFT->isChecked();
    form.text = mRBText->isChecked();
    form.docs = mRBDocs->isChecked();
    form.image = mRBImage->isChecked();
    form.video = mRBVideo->isChecked();
    form.audio = mRBAudio->isChecked();
    form.pdf = mRBPDF->isChecked();
    form.markdown = mRBMd->isChecked();
    form.useRecent = mUseRBRec->isChecked();
    form.begin = mDateEditBegin->date();
    form.end = mDateEditEnd->date();
    form.useSize = mUseRBSiz->isChecked();
    form.sizeMin = mSizeMin->text();
    form.sizeMinUnit = mSizeMinUnit->currentIndex();
    form.sizeMax = mSizeMax->text();
    form.sizeMaxUnit = mSizeMaxUnit->currentIndex();
    return form;
}
