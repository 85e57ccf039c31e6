// Renders every common widget in both themes to PNG files in a temporary
// folder (and, when ZELVORA_WIDGET_SHOTS names a folder, there too) and
// checks that each picture holds more than a blank rectangle.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/widgets/load-more-button.h"
#include "client/widgets/loading-view.h"
#include "client/widgets/password-edit.h"
#include "client/widgets/popup.h"
#include "client/widgets/qr-dialog.h"
#include "client/widgets/right-click-button.h"
#include "client/widgets/search-bar.h"
#include "client/widgets/tab-bar.h"
#include "client/widgets/tab-widget.h"
#include "client/widgets/title-widget.h"
#include "client/widgets/yes-no-box.h"
#include "client/widgets/yes-no-cancel-box.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"
#include "widget-test-env.h"

namespace {

// A small stand-in for the application style sheet, with colour placeholders.
const char* kSheet = R"(
QWidget#shotHost, QDialog { background: <PrimaryBackgroundColor>; }
QLabel, QPushButton, QToolButton { color: <TextColor>; }
QLabel#mTitle { color: <PrimaryForegroundColor>; font-size: 14px; }
QLineEdit { background: <SecondaryBackgroundColor>; color: <TextColor>; border: 1px solid <BorderColor>; border-radius: 8px; min-height: 30px; }
QPushButton { background: <PrimaryBackgroundColor>; }
QDialog#QRDialog QPushButton#copyBtn { qproperty-icon: url(:/images/filebrowser/share-dialog/black_copy<IconThemeName>.svg); }
LoadMoreButton { background: <PrimaryBackgroundColor>; }
QToolButton#loadMoreBtn { color: <ZelvoColor>; border: 0; font-size: 13px; }
)";

// Looks at every second pixel in both directions, a quarter of the picture, which is enough to
// tell a drawn widget from a blank one. A 120 x 40 image gives 60 x 20 = 1200 samples.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Puts a widget on a padded background so that it shows as in a window.
QWidget* host(QWidget* child, const QSize& size)
{
    // The frame has no parent, so the caller owns it. Adding the child to the layout makes it a
    // child of the frame, and deleting the frame deletes both.
    auto* frame = new QWidget;
    // The style sheet selects its background rule by this name. Under another name the frame would
    // not get the theme's background.
    frame->setObjectName(QStringLiteral("shotHost"));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(frame);
    // With 16 px on each side, a 320 x 380 frame leaves 288 x 348 for the child.
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(child);
    frame->resize(size);
    return frame;
}

} // namespace

class TestWidgetShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shots_data();
    void shots();

private:
    void save(QWidget* widget, const QString& name);

    ThemeScope mTheme;
    // The folder and the pictures in it are removed when this object is destroyed.
    QTemporaryDir mDir;
    // Empty when the environment variable is not set, and then save() writes no second copy.
    QString mKeepDir;
};

void TestWidgetShots::initTestCase()
{
    QVERIFY(mDir.isValid());
    mKeepDir = qEnvironmentVariable("ZELVORA_WIDGET_SHOTS");
    // mkpath() creates missing parent folders and also succeeds if the folder is already there, so
    // runs can share one.
    if (!mKeepDir.isEmpty())
        QVERIFY(QDir().mkpath(mKeepDir));
}

// Shows the widget, grabs it, writes the picture and then checks the texts. The widget still
// belongs to the caller and is left shown.
void TestWidgetShots::save(QWidget* widget, const QString& name)
{
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    // Runs the event loop for 20 ms, so that layout and paint events still queued after the first
    // exposure are handled before the grab.
    QTest::qWait(20);
    const QImage image = widget->grab().toImage();
    // A blank rectangle has one colour, and four or more are asked for. The picture's name is the
    // failure message, since a single test row saves many pictures.
    QVERIFY2(distinctColours(image) > 3, qPrintable(name));
    const QString file = name + ".png";
    // Written before the text check, so that a picture with unreadable text can still be looked at
    // in the kept folder.
    QVERIFY(image.save(mDir.filePath(file)));
    if (!mKeepDir.isEmpty())
        QVERIFY(image.save(QDir(mKeepDir).filePath(file)));
    // The texts found are joined into one message, so a single run names them together.
    const QStringList unreadable = text_contrast::unreadableTexts(widget);
    QVERIFY2(unreadable.isEmpty(), qPrintable(name + ": " + unreadable.join("; ")));
}

void TestWidgetShots::shots_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << 0;
    QTest::newRow("dark") << 1;
}

void TestWidgetShots::shots()
{
    QFETCH(int, theme);
    // The theme goes first because applyColors fills the placeholders of the sheet from the
    // current colours. Both come before the widgets, so these are built with the right look.
    mTheme.colors()->setTheme(theme);
    qApp->setStyleSheet(mTheme.colors()->applyColors(QString::fromLatin1(kSheet)));
    // Both rows save the same set of names, and the suffix keeps the dark pictures from
    // overwriting the light ones, as with title-bar-light.png and title-bar-dark.png.
    const QString suffix = theme ? QStringLiteral("-dark") : QStringLiteral("-light");

    {
        // Each group has its own block, so its window is destroyed before the next one is shown.
        QWidget window;
        window.setObjectName(QStringLiteral("shotHost"));
        window.setAttribute(Qt::WA_StyledBackground);
        window.resize(520, 120);
        auto* bar = new TitleWidget(&window, true, true);
        bar->setFixedHeight(56);
        // The window has no layout, so the bar has to be given the window's width of 520 by hand.
        bar->resize(520, 56);
        bar->setTitle(QStringLiteral("Settings"));
        save(&window, "title-bar" + suffix);
    }
    {
        YesNoBox notice(nullptr, true, true);
        // The icon comes from the current style, so no picture file is needed for it.
        notice.setIcon(notice.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(50, 50));
        notice.setYesButtonText(QStringLiteral("OK"));
        notice.setText(QStringLiteral("The library has been downloaded."));
        save(&notice, "yes-no-box-notice" + suffix);
    }
    {
        YesNoBox question(nullptr, false, false);
        question.setText(QStringLiteral("Do you really want to unsync the library \"Photos 2024\"? The local "
                                        "files stay where they are; the library keeps its history on the "
                                        "server and can be synced again at any time."));
        save(&question, "yes-no-box-question" + suffix);
    }
    {
        YesNoCancelBox box(nullptr);
        box.setText(QStringLiteral("Save the changed file before closing?"));
        save(&box, "yes-no-cancel-box" + suffix);
    }
    {
        QRDialog dialog(nullptr);
        dialog.setQRImage(checkerImage(160, 16));
        save(&dialog, "qr-dialog" + suffix);
    }
    {
        PopUp popup(nullptr);
        popup.setPopupText(QStringLiteral("The share link has been copied to the clipboard"));
        // save() uses a plain show(), so the opacity is set here to its full value.
        popup.setPopupOpacity(1.0f);
        save(&popup, "popup" + suffix);
    }
    {
        QWidget panel;
        panel.setObjectName(QStringLiteral("shotHost"));
        panel.setAttribute(Qt::WA_StyledBackground);
        auto* bar = new DrovikTabBar(&panel);
        bar->setExpanding(true);
        auto* tabs = new DrovikTabWidget(&panel, bar);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        // The pages are above the bar here, the other way round from the panel in the tab tests.
        layout->addWidget(tabs);
        layout->addWidget(bar);
        const QStringList icons = {":/images/close.svg", ":/images/maximize.svg", ":/images/zelvora.png",
                                   ":/images/gui/password_on.svg", ":/images/search-icon.png"};
        for (int i = 0; i < 5; i++)
            tabs->addTab(new QLabel(QStringLiteral("Page %1").arg(i)), QStringLiteral("Tab %1").arg(i), icons[i],
                         icons[i]);
        bar->setTabHeight(80);
        panel.resize(500, 200);
        // Uses the panel's width of 500, and is called after the five tabs exist, since the width
        // is divided among them.
        tabs->adjustTabsWidth(500);
        tabs->setCurrentIndex(3);
        save(&panel, "tab-bar" + suffix);
    }
    {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* search = new SearchBar;
        search->setPlaceholderText(QStringLiteral("Search files"));
        // A bar with text shows its clear button where the empty bar above shows its placeholder,
        // so the picture covers both states.
        auto* typed = new SearchBar;
        typed->setText(QStringLiteral("holiday"));
        auto* masked = new PasswordEdit;
        masked->setText(QStringLiteral("secret"));
        auto* shown = new PasswordEdit;
        shown->setText(QStringLiteral("secret"));
        // Called directly instead of clicking the eye, as the field is not on screen yet. It
        // switches the field from masked to readable text.
        shown->view_clicked();
        auto* more = new LoadMoreButton;
        auto* loading = new LoadMoreButton;
        // click() also works on a button not yet shown, and it turns this second row into its
        // spinner.
        loading->button()->click();
        auto* right = new QRightClickButton;
        right->setText(QStringLiteral("Right-click me"));
        // The list needs one common element type, and the compiler does not find QWidget* from the
        // different classes by itself, hence the casts.
        for (QWidget* w : {static_cast<QWidget*>(search), static_cast<QWidget*>(typed), static_cast<QWidget*>(masked),
                           static_cast<QWidget*>(shown), static_cast<QWidget*>(more), static_cast<QWidget*>(loading),
                           static_cast<QWidget*>(right)})
            layout->addWidget(w);
        // The column becomes a child of the frame, so this one pointer frees every widget in the
        // picture at the end of the block.
        std::unique_ptr<QWidget> frame(host(column, QSize(320, 380)));
        save(frame.get(), "small-widgets" + suffix);
    }
    // The style sheet belongs to the application and the theme to the fixture. Both outlive this
    // row, so they are reset for the next one.
    qApp->setStyleSheet(QString());
    mTheme.colors()->setTheme(0);
}

ZELVORA_TEST_MAIN(TestWidgetShots)
#include "tst_widget_shots.moc"
