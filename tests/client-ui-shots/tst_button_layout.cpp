// A button that shows an icon and a text keeps the two apart and inside its
// rounded border, at the desktop's font and at a large one: the buttons of
// Qt's file dialogs as the client opens them (files to upload, a folder)
// and of a question box, under the application's style sheet. The icon is
// a magenta square and the text blue, so the picture shows where each went.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "../client-ui-windows/ui-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

QRect boundsOf(const QImage &image, const std::function<bool(QColor)> &matches)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (matches(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// What is wrong with the button's icon and text, or nothing.
QString checkIconAndText(QPushButton *button)
{
    QPixmap square(button->iconSize());
    square.fill(QColor(255, 0, 255));
    QIcon icon(square);
    icon.addPixmap(square, QIcon::Disabled); // a disabled button's too
    button->setIcon(icon);
    button->setStyleSheet(QStringLiteral("color: #0000ff;"));
    QTest::qWait(20);
    const QImage picture = button->grab().toImage();
    const QRect drawn = boundsOf(picture, [](QColor c) { return c.red() > 230 && c.blue() > 230 && c.green() < 40; });
    const QRect text = boundsOf(picture, [](QColor c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; });
    const QString name = button->text();
    if (drawn.isEmpty() || text.isEmpty())
        return name + QStringLiteral(": icon or text not drawn");
    if (drawn.intersects(text))
        return QStringLiteral("%1: icon %2,%3 %4x%5 overlaps its text from x %6")
            .arg(name).arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height()).arg(text.x());
    // Not in the rounded ends: a half height in from each side.
    const int end = button->height() / 2 - button->iconSize().height() / 2;
    if (drawn.left() < end || text.right() > button->width() - end)
        return QStringLiteral("%1: icon or text reaches into the rounded end (%2..%3 of %4)")
            .arg(name).arg(drawn.left()).arg(text.right()).arg(button->width());
    return QString();
}

QStringList checkButtons(QWidget *window)
{
    QStringList wrong;
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {QStringLiteral("not shown")};
    for (QDialogButtonBox *box : window->findChildren<QDialogButtonBox *>())
        for (QAbstractButton *button : box->buttons())
            if (auto *push = qobject_cast<QPushButton *>(button); push && push->isVisible())
                if (const QString problem = checkIconAndText(push); !problem.isEmpty())
                    wrong << problem;
    return wrong;
}

} // namespace

class TestButtonLayout : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    QFont desktopFont;

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        desktopFont = QApplication::font();
    }
    void cleanupTestCase() { delete env; }
    void cleanup()
    {
        QApplication::setFont(desktopFont);
        env->applet()->loadQss();
    }

    void iconsClearTheirTexts_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("window");
        for (const qreal scale : {1.0, 2.0})
            for (int window = 0; window < 3; ++window)
                QTest::addRow("%s, %s", window == 0 ? "upload" : window == 1 ? "folder" : "question",
                              scale > 1 ? "large font" : "desktop font")
                    << scale << window;
    }
    void iconsClearTheirTexts()
    {
        QFETCH(qreal, scale);
        QFETCH(int, window);
        QFont font = desktopFont;
        font.setPointSizeF(desktopFont.pointSizeF() * scale);
        QApplication::setFont(font);
        env->applet()->loadQss();
        QStringList wrong;
        if (window < 2) {
            QFileDialog dialog(nullptr, QStringLiteral("Select a file to upload"), env->home());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            if (window == 1)
                dialog.setFileMode(QFileDialog::Directory);
            wrong = checkButtons(&dialog);
        } else {
            QMessageBox box(QMessageBox::Question, QStringLiteral("zelvora"), QStringLiteral("Delete the folder?"),
                            QMessageBox::Yes | QMessageBox::No);
            wrong = checkButtons(&box);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

ZELVORA_TEST_MAIN(TestButtonLayout)
#include "tst_button_layout.moc"
