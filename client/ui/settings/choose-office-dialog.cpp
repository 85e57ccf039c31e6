/*
 * Offers two tiles, online and local office, above a combo box that holds the default action for
 * later documents. Clicking a tile stores the choice, saves the combo box's mode and accepts;
 * closing through the title widget clears the choice, saves nothing and rejects. The combo box
 * rows, the list of mode names and the stored mode share one numbering from 0 to 2, so their order
 * can only change together.
 */
#include "client/ui/settings/choose-office-dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/services/settings-manager.h"
#include "client/ui/settings/settings-resources.h"
#include "client/utils/style/theme.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

namespace {

// Must match the number of entries in modeNames(); defaultActionIndex() turns an index at or above
// it into 0.
constexpr int kModeCount = 3;

// Draws a combo box's current text centred in its edit field.
class CenteredComboStyle : public QProxyStyle
{
public:
    // Without a base it follows the application's style and owns none.
    CenteredComboStyle() = default;
    ~CenteredComboStyle() override = default;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        // The cast gives null when the option is not a combo box's, so the code below can rely on
        // combo. Every other element is drawn by the base style.
        if (element != CE_ComboBoxLabel || !combo) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The edit field leaves out the arrow's area, so the text is centred in the space beside
        // the arrow and not across the whole box.
        const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        painter->save();
        painter->setPen(combo->palette.color(QPalette::ButtonText));
        painter->drawText(field, Qt::AlignCenter, combo->currentText);
        painter->restore();
    }
};

// The sheet's colour roles are filled in again at each switch of the theme.
void setThemedSheet(QWidget *widget, const QString &sheet)
{
    // Captures the sheet with its placeholders still in it: a filled-in sheet would keep the
    // colours of the theme it was first made under.
    followTheme(widget, [widget, sheet] { widget->setStyleSheet(themedStyleSheet(sheet)); });
}

QLabel *centredLabel(const QString &text, const char *styleSheet, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    setThemedSheet(label, QLatin1String(styleSheet));
    return label;
}

// In the dialog's text colour (the theme's).
QLabel *richLabel(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignLeft);
    label->setWordWrap(true);
    // Read as markup, so plain text that may contain < or & has to be escaped before it is passed
    // in.
    label->setText(html);
    return label;
}

} // namespace

// Any other suffix, the empty one included, gets the text document icon. The comparison is
// case-sensitive, so "XLSX" would end up there too.
QString officeFileIconPath(const QString &suffix)
{
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods"))
        return QStringLiteral(":/images/files_v2/file_ms_excel_office.png");
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx") || suffix == QLatin1String("odp"))
        return QStringLiteral(":/images/files_v2/file_ms_ppt_office.png");
    return QStringLiteral(":/images/files_v2/file_ms_word_office.png");
}

QToolButton *createOfficeChoiceButton(const QString &iconPath, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(64, 64));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(140, 120);
    setThemedSheet(button, QStringLiteral(
        "QToolButton { background: <PrimaryBackgroundColor>; border: 1px solid <BorderColor>; border-radius: 12px; "
        "padding: 14px 8px; color: <AccentTextColor>; font-family: 'EuclidSquare-SemiBold'; font-size: 14px; }"
        "QToolButton:hover { background: <SecondaryBackgroundColor>; border: 1px solid <ZelvoColor>; }"
        "QToolButton:focus { border: 2px solid <PrimaryForegroundColor>; }"));
    return button;
}

ChooseOfficeDialog::ChooseOfficeDialog(const QString &filePath, SettingsManager *settings, QWidget *parent)
    : QDialog(parent), mFilePath(filePath), mSettings(settings)
{
    ensureSettingsResources();
    setWindowTitle(tr("Open an office document"));
    // The choice is read after the dialog has closed, so closing must not delete the object.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto *title = new TitleWidget(this, false, false);
    title->setMinimumSize(0, 56);
    title->setTitle(QString());
    // Looked up by object name; a title widget without such a child is left as it is.
    if (QWidget *logo = title->findChild<QWidget *>(QStringLiteral("logo")))
        logo->hide();
    connect(title, &TitleWidget::closeClicked, this, &ChooseOfficeDialog::onClose);
    mainLayout->addWidget(title);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(30, 4, 30, 24);
    content->setSpacing(12);
    content->addWidget(centredLabel(tr("How would you like to open the file?"),
                                    "QLabel { color: <AccentTextColor>; font-family: 'EuclidSquare-SemiBold'; "
                                    "font-size: 18px; }",
                                    this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->setContentsMargins(20, 8, 20, 8);
    buttons->addStretch(1);
    const QStringList modes = modeNames();
    QToolButton *online = createOfficeChoiceButton(QStringLiteral(":/images/svg/ic_onlyoffice.svg"),
                                                   modes.at(1), this);
    connect(online, &QToolButton::clicked, this, &ChooseOfficeDialog::onChooseOnline);
    buttons->addWidget(online);
    // Takes what follows the last dot: "/docs/Plan.XLSX" gives "xlsx". Without a dot, section()
    // would return the whole path, hence the test. A dot in a folder name alone, as in
    // "/a.b/plan", gives "b/plan", which falls to the default icon.
    const QString suffix = mFilePath.contains(QLatin1Char('.')) ? mFilePath.section(QLatin1Char('.'), -1).toLower()
                                                                 : QString();
    QToolButton *local = createOfficeChoiceButton(officeFileIconPath(suffix), modes.at(2), this);
    connect(local, &QToolButton::clicked, this, &ChooseOfficeDialog::onChooseLocal);
    // Two choices of one weight: the same width, whichever name is longer.
    int tileWidth = 0;
    for (QToolButton *tile : {online, local}) {
        // Applies the sheet's font and padding now instead of at the first show, so the size hint
        // measures the tile as it will be drawn.
        tile->ensurePolished();
        tileWidth = qMax(tileWidth, tile->sizeHint().width());
    }
    // Replaces the minimum width of 140 set when the tile was made. Size hints of 150 and 210, for
    // example, give both tiles at least 210.
    for (QToolButton *tile : {online, local})
        tile->setMinimumWidth(tileWidth);
    buttons->addWidget(local);
    buttons->addStretch(1);
    content->addLayout(buttons);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    setThemedSheet(rule, QStringLiteral("QFrame { color: <BorderColor>; }"));
    content->addWidget(rule);
    content->addWidget(centredLabel(
        tr("Choose your preferred default action"),
        "QLabel {  font-family: 'EuclidSquare-SemiBold';  font-size: 14px;  margin-top: 6px;}", this));
    // All three lines go in through one arg() call, so a percent sequence inside a translated text
    // cannot be taken for a later placeholder.
    content->addWidget(richLabel(
        QStringLiteral("<p style=\"margin-top:0px; margin-bottom:8px;\">%1</p>"
                       "<p style=\"margin-top:0px; margin-bottom:8px;\">%2</p>"
                       "<p style=\"margin-top:0px; margin-bottom:0px;\">%3</p>")
            .arg(tr("- %1: choose when you open a document").arg(modes.at(0)),
                 tr("- %1: open it in the server's online office").arg(modes.at(1)),
                 tr("- %1: open it with your office program").arg(modes.at(2))),
        this));
    // Escaping comes first; the other way round, the <br> tags would be escaped as well and appear
    // as text.
    const QString note = tr("Note:\nThe choice can be changed later at any time in the settings (Advanced).")
                             .toHtmlEscaped()
                             .replace(QLatin1String("\n"), QLatin1String("<br>"));
    content->addWidget(richLabel(
        QStringLiteral("<p style=\"line-height: 180%%; margin-top: 6px;\">%1</p>").arg(note), this));

    // Creates mDefaultActionBox, so it has to run before the box is added to its row.
    setUpDefaultActionBox();
    auto *boxRow = new QHBoxLayout;
    boxRow->addStretch(1);
    boxRow->addWidget(mDefaultActionBox);
    boxRow->addStretch(1);
    content->addLayout(boxRow);
    mainLayout->addLayout(content);

    setMinimumWidth(440);
    // The size hint covers everything only now that all content is in the layout; the mask and the
    // centring then work on the resized dialog.
    resize(sizeHint());
    applyRoundedWindowMask(this);
    centerOnPrimaryScreen(this);
}

ChooseOfficeDialog::~ChooseOfficeDialog() = default;

QStringList ChooseOfficeDialog::modeNames()
{
    return {tr("Ask each time"), tr("Online office"), tr("Office on this computer")};
}

void ChooseOfficeDialog::setUpDefaultActionBox()
{
    mDefaultActionBox = new QComboBox(this);
    mDefaultActionBox->setView(new QListView(mDefaultActionBox));
    // The view's window is the separate popup that drops down. Frameless and translucent, it does
    // not paint a square background behind the list's rounded corners.
    QWidget *popup = mDefaultActionBox->view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    mDefaultActionBox->addItems(modeNames());
    // Comes after addItems(), since an empty box has no row to select. A stored mode outside 0 to
    // 2 leaves no current row (-1), which defaultActionIndex() reads as 0.
    mDefaultActionBox->setCurrentIndex(mSettings ? mSettings->getOfficeOpenMode() : 0);
    // A child of the dialog made after the box: it goes after the box.
    auto *style = new CenteredComboStyle;
    // QWidget::setStyle() takes no ownership, so without a parent the style would never be
    // deleted.
    style->setParent(this);
    mDefaultActionBox->setStyle(style);
    // Centres the rows of the popup; the style above deals only with the text of the closed box.
    if (auto *model = qobject_cast<QStandardItemModel *>(mDefaultActionBox->model()))
        for (int row = 0; row < model->rowCount(); ++row)
            model->item(row)->setTextAlignment(Qt::AlignCenter);
    setThemedSheet(mDefaultActionBox, QStringLiteral(
        "QComboBox { background: <SecondaryBackgroundColor>; color: <PrimaryForegroundColor>; border-radius: 14px; "
        "padding: 6px 28px 6px 14px; font-family: 'EuclidSquare-SemiBold'; }"
        "QComboBox::drop-down { border: 0; width: 18px; }"
        "QComboBox::down-arrow { image: url(:/images/gui/settings/arrow-down<IconThemeName>.svg); width: 10px; "
        "height: 6px; }"
        "QComboBox QAbstractItemView { color: <PrimaryForegroundColor>; background: <PrimaryBackgroundColor>; "
        "border: 1px solid <BorderColor>; border-radius: 8px; "
        "selection-background-color: <SecondaryBackgroundColor>; selection-color: <AccentTextColor>; }"));
}

// A missing box and a box without a current row both count as 0, so the result is a valid mode in
// every case.
int ChooseOfficeDialog::defaultActionIndex() const
{
    const int index = mDefaultActionBox ? mDefaultActionBox->currentIndex() : 0;
    return index >= 0 && index < kModeCount ? index : 0;
}

// Saves the combo box's mode, not the tile that was clicked. Clicking the online tile while the
// box says "Ask each time" opens this document online but stores 0, so the next document asks
// again.
void ChooseOfficeDialog::saveDefaultAction()
{
    if (mSettings)
        mSettings->setOfficeOpenMode(defaultActionIndex());
}

void ChooseOfficeDialog::onClose()
{
    // Clears a choice left from an earlier run of the same dialog object.
    mChoice = 0;
    reject();
}

void ChooseOfficeDialog::onChooseOnline()
{
    // Set before accept(), which ends a modal run and lets the caller go on to read choice().
    mChoice = 1;
    saveDefaultAction();
    accept();
}

void ChooseOfficeDialog::onChooseLocal()
{
    mChoice = 2;
    saveDefaultAction();
    accept();
}
