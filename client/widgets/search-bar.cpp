/*
 * Lays a hint label, a search icon and a clear button over a line edit. Every text change, typed
 * or made by the clear button, reaches onTextChanged, which shows either the hint or the clear
 * button. No layout manages these children, so resizeEvent places them by hand.
 */
#include "client/widgets/search-bar.h"

#include <QLabel>
#include <QToolButton>

#include "client/widgets/control-name.h"
#include "client/widgets/widget-resources.h"

SearchBar::SearchBar(QWidget* parent)
    : QLineEdit(parent), mPlaceholder(new QLabel(this)), mSearchIcon(new QLabel(this)),
      mClearButton(new QToolButton(this))
{
    ensureWidgetResources();
    // The style sheet below selects the field by this name, so the two must change together.
    setObjectName(QStringLiteral("mSearchBar"));
    // Its colour is the theme's secondary text (the application's sheet).
    mPlaceholder->setObjectName(QStringLiteral("mPlaceholder"));
    setClearButtonEnabled(false);

    mSearchIcon->setPixmap(QPixmap(QStringLiteral(":/images/search-icon.png")));
    mSearchIcon->setStyleSheet(QStringLiteral("QLabel{ width: 32px; height: 32px; }"));

    mClearButton->setIcon(QIcon(QStringLiteral(":/images/cancel.png")));
    nameIconControl(mClearButton, tr("Clear the search"));
    mClearButton->setIconSize(QSize(mClearIconSize, mClearIconSize));
    mClearButton->setCursor(Qt::ArrowCursor);
    mClearButton->setStyleSheet(QStringLiteral("QToolButton { border: 0px; margin-left:5px;}"));
    // The field starts empty, and textChanged is not sent until the text first changes.
    mClearButton->hide();

    connect(mClearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(this, &QLineEdit::textChanged, this, &SearchBar::onTextChanged);
    setStyleSheet(QStringLiteral(" QLineEdit#mSearchBar { height: 32px;border: 0px;border-radius: 8px; "
                                 "padding-left: 32px; } "));
}

SearchBar::~SearchBar() = default;

// Hides the QLineEdit method of the same name, which is not virtual: a call through a QLineEdit
// pointer sets Qt's built-in placeholder instead.
void SearchBar::setPlaceholderText(const QString& text)
{
    mPlaceholder->setText(text);
    // The hint is a label of its own: it also names the field for screen
    // readers, unless the owner gave a name.
    if (accessibleName().isEmpty())
        setAccessibleName(text);
    mPlaceholder->show();
}

void SearchBar::onTextChanged(const QString& text)
{
    mClearButton->setVisible(!text.isEmpty());
    mPlaceholder->setVisible(text.isEmpty());
}

void SearchBar::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
}

void SearchBar::resizeEvent(QResizeEvent*)
{
    const QRect r = rect();
    // In a field of 300 x 32, right() is 299 and bottom() is 31, so the button goes to x = 299 -
    // 27 = 272 and y = 8.
    mClearButton->move(r.right() - (mClearIconSize + 12), (r.bottom() - mClearIconSize) / 2);
    // Inside the left padding, centred on the text line.
    mSearchIcon->adjustSize();
    mSearchIcon->move(8, (r.height() - mSearchIcon->height()) / 2);
    mPlaceholder->move(40, (r.bottom() - mPlaceholder->height()) / 2);
    mPlaceholder->resize(150, mPlaceholder->height());
}
