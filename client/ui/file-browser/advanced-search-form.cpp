/*
 * Builds the advanced search form and its calendar popup, keeps the form's switches consistent and
 * copies its state out. The constructor runs in a fixed order: the widgets are created, the dates
 * preset, and then the click rules connected. The rules live in the lambdas of connectRules, which
 * enable, disable and untick controls as the user clicks. Nothing is searched here; formState
 * takes a snapshot of the controls for whoever runs the search.
 */
#include "client/ui/file-browser/advanced-search-form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>

#include "client/utils/style/font-scale.h"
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
    "#sizeRange QComboBox { max-width: 56px; border-left: 0; border-top-left-radius: 0px;"
    " border-bottom-left-radius: 0px; }"
    "#sizeRange QLineEdit { border-right: 0; border-top-right-radius: 0px; border-bottom-right-radius: 0px; }"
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
// Has no theme role in it, so it is set as it stands, without themedStyleSheet.
const char kCloseStyle[] = "QPushButton { border: 0px; background: transparent; "
                           "image: url(:/images/filebrowser/search_up.svg); min-width: 16px; min-height: 16px; }";
// Holds a theme role, so it must go through themedStyleSheet before a label gets it; Qt cannot
// parse the angle brackets.
const char kOptionLabelStyle[] = "QLabel {color: <SecondaryForegroundColor>;}";

void useFramelessUnitPopup(QComboBox *box)
{
    // The view is replaced before its window is asked for: window() is then the popup container
    // around the new list, and the flags below have to land on that container, not on the list.
    box->setView(new QListView(box));
    if (QWidget *popup = box->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

} // namespace

CalendarWidget::CalendarWidget(QWidget *parent) : QCalendarWidget(parent)
{
    // Qt draws the weekend in a fixed pure red, about 3:1 on the dark
    // theme's calendar: the theme's red reads on the fields of both.
    followTheme(this, [this] {
        // The weekend depends on the widget's locale: with Monday to Friday as workdays, Saturday
        // and Sunday are recoloured; with Sunday to Thursday, Friday and Saturday are.
        const QList<Qt::DayOfWeek> workdays = locale().weekdays();
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
            if (workdays.contains(Qt::DayOfWeek(day)))
                continue;
            // Starts from the day's present format so that only its foreground changes.
            QTextCharFormat format = weekdayTextFormat(Qt::DayOfWeek(day));
            format.setForeground(themeColor(ErrorColor));
            setWeekdayTextFormat(Qt::DayOfWeek(day), format);
        }
    });
}

// Draws the selected day entirely by itself and leaves the other days to Qt. The base class is not
// called for the selected day, as it would paint its own selection mark.
void CalendarWidget::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    if (date != selectedDate()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // A round mark in the theme's green on the ground of the other days,
    // its number in the text colour that reads on that green.
    painter->save();
    painter->fillRect(rect, palette().brush(QPalette::Base));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(themeColor(ZelvoColor));
    // The shorter side keeps the mark a circle inside an oblong cell: a cell of 40 by 30 gets a
    // disc 30 across, starting 15 left of and above the centre.
    const int side = qMin(rect.width(), rect.height());
    painter->drawEllipse(QRect(rect.center() - QPoint(side / 2, side / 2), QSize(side, side)));
    // The pen was switched off to draw the disc without an outline; text is drawn with the pen, so
    // it needs one again.
    painter->setPen(themeColor(ZelvoTextColor));
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

FileBrowserAdvanceSearch::FileBrowserAdvanceSearch(QWidget *parent) : QWidget(parent)
{
    buildForm();
    // One reading of the clock serves both ends of the range. addMonths keeps to valid dates: from
    // 31 March it goes back to the last day of February.
    const QDateTime now = QDateTime::currentDateTime();
    mDateEditBegin->setDateTime(now.addMonths(-1));
    mDateEditEnd->setDateTime(now);
    connectRules();
}

// The form (advanced-search-form.ui) and what a form cannot hold: the
// theme's colours, the design-sized dashes, the fields' validators and the
// popups of the unit and date fields.
void FileBrowserAdvanceSearch::buildForm()
{
    // Creates the child widgets that the rest of this method, the constructor and connectRules
    // use, so nothing may touch them earlier.
    setupUi(this);
    setStyleSheet(themedStyleSheet(QLatin1String(kFormStyle)));
    for (QCheckBox *box : {mUseRBLoc, mUseRBRec, mUseRBSiz, mUseRBAFT, mUseRBUFT})
        box->setStyleSheet(QLatin1String(kSwitchStyle));
    mSearchHide->setStyleSheet(QLatin1String(kCloseStyle));
    for (QLabel *label : {inAllLabel, inLibraryLabel, inFolderLabel, imageLabel, textLabel, pdfLabel, audioLabel,
                          videoLabel, docsLabel, markdownLabel})
        label->setStyleSheet(themedStyleSheet(QLatin1String(kOptionLabelStyle)));
    for (QLabel *dash : {dateDash, sizeDash})
        dash->setFont(designSizedFont(dash->font(), 26));
    // Each field gets a calendar of its own. QDateEdit accepts one only while its calendarPopup
    // property is on, so the form has to set that.
    for (QDateEdit *edit : {mDateEditBegin, mDateEditEnd})
        edit->setCalendarWidget(new CalendarWidget(edit->parentWidget()));
    // Whole numbers from 0 to 1024, with the unit chosen beside them. An empty field can still
    // occur, and formState then passes on an empty text.
    for (QLineEdit *edit : {mSizeMin, mSizeMax})
        edit->setValidator(new QIntValidator(0, 1024, edit->parentWidget()));
    for (QComboBox *box : {mSizeMinUnit, mSizeMaxUnit})
        useFramelessUnitPopup(box);
}

// The one list of the single file types; a new type has to be added here to be enabled and
// disabled with the others, and to formState to be reported.
QList<QRadioButton *> FileBrowserAdvanceSearch::fileTypeOptions() const
{
    return {mRBImage, mRBText, mRBPDF, mRBAudio, mRBVideo, mRBDocs, mRBMd};
}

// Everything hangs on clicked, which setChecked does not emit. The handlers can therefore set one
// another's boxes without setting off further handlers, but code that sets a switch itself must
// also bring the dependent controls into line.
void FileBrowserAdvanceSearch::connectRules()
{
    connect(mUseRBLoc, &QCheckBox::clicked, this, [this] {
        const bool on = mUseRBLoc->isChecked();
        for (QCheckBox *option : {mRBsearchInAll, mRBsearchInLib, mRBsearchInFolder}) {
            option->setEnabled(on);
            // Switching the location off unticks all three options. Switching it on again only
            // enables them, and none is ticked until the user clicks one.
            option->setChecked(on && option->isChecked());
        }
    });
    // The three location options act as one choice.
    const QList<QCheckBox *> locations{mRBsearchInAll, mRBsearchInLib, mRBsearchInFolder};
    for (QCheckBox *option : locations) {
        // The list is captured by value because the local one is gone by the time of a click.
        connect(option, &QCheckBox::clicked, this, [option, locations] {
            // clicked arrives after the box has toggled, so unticked here means that the chosen
            // option was clicked again. It is ticked back, since a click may move the choice but
            // not empty it.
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
        // sizeMax and sizeMin are other widgets than the fields mSizeMax and mSizeMin, which
        // formState reads; the names are easy to mix up.
        sizeMax->setEnabled(mUseRBSiz->isChecked());
        sizeMin->setEnabled(mUseRBSiz->isChecked());
    });
    // Keeps the two switches opposite. Example: "all types" is on and is clicked, so it is now
    // off; user becomes true, the other switch goes on and the single types are enabled. Disabling
    // them leaves their ticks as they were.
    const auto setUserTypes = [this](bool user) {
        mUseRBUFT->setChecked(user);
        mUseRBAFT->setChecked(!user);
        for (QRadioButton *option : fileTypeOptions())
            option->setEnabled(user);
    };
    connect(mUseRBAFT, &QCheckBox::clicked, this, [this, setUserTypes] { setUserTypes(!mUseRBAFT->isChecked()); });
    connect(mUseRBUFT, &QCheckBox::clicked, this, [this, setUserTypes] { setUserTypes(mUseRBUFT->isChecked()); });
}

// Copies the controls as they stand, disabled ones included: dates, sizes and type ticks are
// filled in even when their switch is off. A reader must look at useRecent, useSize and
// allFileTypes first.
AdvancedSearchForm FileBrowserAdvanceSearch::formState() const
{
    AdvancedSearchForm form;
    form.keyword = mSearchText->text();
    form.useLocation = mUseRBLoc->isChecked();
    form.inAll = mRBsearchInAll->isChecked();
    // The folder option has no field of its own: with useLocation set, it shows as inAll and
    // inLibrary both false, just as when no option is ticked.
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
    // Only the day is taken; the time of day that the constructor set along with it is dropped.
    form.begin = mDateEditBegin->date();
    form.end = mDateEditEnd->date();
    form.useSize = mUseRBSiz->isChecked();
    form.sizeMin = mSizeMin->text();
    form.sizeMinUnit = mSizeMinUnit->currentIndex();
    form.sizeMax = mSizeMax->text();
    form.sizeMaxUnit = mSizeMaxUnit->currentIndex();
    return form;
}
