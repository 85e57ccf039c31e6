// Copying a dropped file into a library folder: the target is replaced in
// one step, and a copy that fails leaves the target and the folder as they
// were.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "client/ui/repos/local-file-copy.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestLocalFileCopy : public QObject
{
    Q_OBJECT

private slots:
    void copiesAndReplaces();
    void failedCopyKeepsTheTarget();
};

void TestLocalFileCopy::copiesAndReplaces()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.txt");
    writeFile(source, QByteArray(3 << 20, 'x') + "end");
    QDir(dir.path()).mkdir("lib");
    const QString target = dir.filePath("lib/source.txt");
    QCOMPARE(copyFileReplacing(source, target), QString());
    QCOMPARE(readFile(target), readFile(source));

    writeFile(source, "new");
    QCOMPARE(copyFileReplacing(source, target), QString());
    QCOMPARE(readFile(target), QByteArray("new"));
    QCOMPARE(QDir(dir.filePath("lib")).entryList(QDir::Files | QDir::Hidden), QStringList({"source.txt"}));
}

void TestLocalFileCopy::failedCopyKeepsTheTarget()
{
    QTemporaryDir dir;
    const QString lib = dir.filePath("lib");
    QDir().mkpath(lib);
    const QString target = lib + "/notes.txt";
    writeFile(target, "original");
    const QString source = dir.filePath("notes.txt");
    writeFile(source, "replacement");

    // A source that cannot be read (memory of this process at address 0),
    // and, where permissions apply, a folder that cannot be written.
    QString error = copyFileReplacing("/proc/self/mem", target);
    QVERIFY(!error.isEmpty());
    if (geteuid() != 0) {
        QFile::setPermissions(lib, QFile::ReadOwner | QFile::ExeOwner);
        error = copyFileReplacing(source, target);
        QVERIFY2(error.contains(lib), qPrintable(error));
        QFile::setPermissions(lib, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QCOMPARE(readFile(target), QByteArray("original"));
    QCOMPARE(QDir(lib).entryList(QDir::Files | QDir::Hidden), QStringList({"notes.txt"}));
}

ZELVORA_TEST_GUILESS_MAIN(TestLocalFileCopy)
#include "tst_local_file_copy.moc"
