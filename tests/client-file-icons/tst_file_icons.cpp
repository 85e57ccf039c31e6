// Every icon path that fileIconPath and folderIconPath can return is an
// embedded image with something drawn on it.

#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QTest>

#include "client/utils/file-types.h"
#include "client/utils/mime-table.h"
#include "client/utils/style/utils-resources.h"
#include "tests/support/qt-test-main.h"

namespace {

// Gathers the resource paths that the two icon functions return, compares them with a fixed list,
// loads each in plain and doubled size, and paints them side by side. The tests call
// reachablePaths() afresh, so a new table extension is picked up by itself, but a new icon also
// needs a line in the expected list. initTestCase() has to register the resources before an image
// is loaded.
constexpr int kIconSide = 48;

// Every path the views can get: one per table extension, no extension, an
// extension outside the table, and the folder.
QStringList reachablePaths()
{
    // Extensions can share an icon, so a set keeps each path once. Its order is arbitrary, hence
    // the sorted list below.
    QSet<QString> paths{fileIconPath(QStringLiteral("README")), fileIconPath(QStringLiteral("x.nosuchtype")),
                        folderIconPath()};
    for (const QString& extension : mimeTypeTable().keys())
        paths.insert(fileIconPath(QStringLiteral("x.") + extension));
    QStringList sorted(paths.begin(), paths.end());
    sorted.sort();
    return sorted;
}

// Compares whole pixel values, alpha included: a one-colour image gives 1 and a null image 0.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class TestFileIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyReachablePathIsKnown();
    void everyIconLoads();
    void contactSheet();
};

void TestFileIcons::initTestCase()
{
    ensureUtilsResources();
}

void TestFileIcons::everyReachablePathIsKnown()
{
    const QString dir = QStringLiteral(":/images/files_v2/");
    QStringList expected{dir + "folder.png", dir + "file.png", dir + "file_unknown.png"};
    // Eight types and the three names above make eleven paths; a missing or an extra one fails the
    // comparison.
    for (const char* type : {"pdf", "image", "audio", "video", "ms_word", "ms_ppt", "ms_excel", "zip"})
        expected << dir + "file_" + type + ".png";
    expected.sort();
    QCOMPARE(reachablePaths(), expected);
}

void TestFileIcons::everyIconLoads()
{
    for (const QString& path : reachablePaths()) {
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QCOMPARE(pixmap.size(), QSize(kIconSide, kIconSide));
        QVERIFY2(distinctColours(pixmap.toImage()) > 8, qPrintable(path));

        QString doubled = path;
        doubled.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
        QCOMPARE(QPixmap(doubled).size(), QSize(2 * kIconSide, 2 * kIconSide));

        const QIcon icon(path);
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QVERIFY(!icon.pixmap(24, 24).isNull());
    }
}

void TestFileIcons::contactSheet()
{
    // All icons on one picture, the @2x images and the list size, to look at.
    const QStringList paths = reachablePaths();
    // 112 pixels: 96 of room and 16 of margin. Below the cell, the list icon takes 24 of the 40
    // extra rows and the name the last 14.
    const int cell = 2 * kIconSide + 16;
    QImage sheet(cell * paths.size(), cell + 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < paths.size(); i++) {
        QString doubled = paths[i];
        doubled.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
        painter.drawPixmap(i * cell + 8, 8, QPixmap(doubled));
        painter.drawPixmap(i * cell + 8 + kIconSide - 12, cell, QIcon(paths[i]).pixmap(24));
        painter.drawText(QRect(i * cell, cell + 26, cell, 14), Qt::AlignCenter,
                         QFileInfo(paths[i]).baseName().remove(QStringLiteral("file_")));
    }
    painter.end();
    QVERIFY(distinctColours(sheet) > 50);
    // Without this variable nothing is written to disk.
    const QString keep = qEnvironmentVariable("ZELVORA_ICON_SHEET");
    if (!keep.isEmpty()) {
        QVERIFY(QDir().mkpath(keep));
        QVERIFY(sheet.save(QDir(keep).filePath(QStringLiteral("icons.png"))));
    }
}

ZELVORA_TEST_MAIN(TestFileIcons)
#include "tst_file_icons.moc"
