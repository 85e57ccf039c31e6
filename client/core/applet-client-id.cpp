// The client id of this installation: the "id" file in the data directory,
// taken over from plexor.conf or generated on the first run.
#include "client/core/applet.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

namespace {

// 40 lowercase hexadecimal characters from the system's random source, so
// that two installations never share an id.
QString generateClientId()
{
    QByteArray bytes(20, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

bool isValidClientId(const QString &id)
{
    return id.size() == 40;
}

} // namespace

QString DrovikApplet::getUniqueClientId()
{
    if (!mClientId.isEmpty())
        return mClientId;
    const QString path = QDir(mDataDir).filePath(QStringLiteral("id"));
    QString id;
    if (QFile::exists(path)) {
        id = readIdFile(path);
    } else {
        qWarning("id file not found, creating it");
        id = legacyClientId();
        if (!id.isEmpty()) {
            qWarning("use existing zelvora_config id %s", qUtf8Printable(id));
        } else {
            id = generateClientId();
            qWarning("generated new device id %s", qUtf8Printable(id));
        }
        if (!writeIdFile(path, id))
            return QString();
    }
    mClientId = id;
    return mClientId;
}

QString DrovikApplet::readIdFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorAndExit(tr("failed to access %1").arg(path));
        return QString();
    }
    const QString id = QString::fromUtf8(file.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (isValidClientId(id)) {
        qWarning("read id from id file");
        return id;
    }
    // A damaged id file would otherwise stop the client at every start.
    const QString fresh = generateClientId();
    qWarning("id file %s is empty or malformed, replaced by new device id %s", qUtf8Printable(path),
             qUtf8Printable(fresh));
    return writeIdFile(path, fresh) ? fresh : QString();
}

QString DrovikApplet::legacyClientId() const
{
    const QString path = QDir(mConfigDir).filePath(QStringLiteral("plexor.conf"));
    if (!QFile::exists(path))
        return QString();
    // QSettings reads a key outside any group and one in [General] alike.
    QSettings conf(path, QSettings::IniFormat);
    const QString id = conf.value(QStringLiteral("ID")).toString().trimmed();
    return isValidClientId(id) ? id : QString();
}

bool DrovikApplet::writeIdFile(const QString &path, const QString &id)
{
    // Written whole or not at all, so a crash never leaves a half id behind.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(id.toUtf8()) == id.toUtf8().size() && file.commit())
        return true;
    errorAndExit(tr("failed to save client id"));
    return false;
}
