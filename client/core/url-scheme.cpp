/*
 * Registers the link handler through two GLib key files. installUrlSchemeHandler writes the
 * desktop entry first and only then lets setDefaultHandler name it in mimeapps.list, so the
 * default is not pointed at an entry that failed to be written. entryName serves both steps,
 * because the name in the list must match the entry's file name.
 */
#include "client/core/url-scheme.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <glib.h>

#include "client/utils/brand.h"
#include "platform/autostart.h"

namespace {

const char kGroup[] = "Desktop Entry";
const char kMimeType[] = "x-scheme-handler/drovik";

QString entryName()
{
    return QStringLiteral("%1-url-handler.desktop").arg(getBrand());
}

bool writeKeyFile(GKeyFile *file, const QString &path, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    gsize length = 0;
    char *data = g_key_file_to_data(file, &length, nullptr);
    // The consistent mode replaces the file by a rename, so a crash leaves the old content or the
    // new, not half of one.
    const bool ok = g_file_set_contents_full(path.toUtf8().constData(), data, gssize(length),
                                             G_FILE_SET_CONTENTS_CONSISTENT, mode, nullptr);
    g_free(data);
    return ok;
}

// Keeps the user's other associations as they are.
bool setDefaultHandler()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QStringLiteral("mimeapps.list"));
    GKeyFile *file = g_key_file_new();
    // A missing file is fine: the key file stays empty and a new list is written from it.
    g_key_file_load_from_file(file, path.toUtf8().constData(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(file, "Default Applications", kMimeType, entryName().toUtf8().constData());
    const bool ok = writeKeyFile(file, path, 0644);
    g_key_file_unref(file);
    return ok;
}

} // namespace

QString urlSchemeDesktopFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("applications/") + entryName());
}

int installUrlSchemeHandler(const QString &executable)
{
    // A relative path would depend on the folder the link's opener runs in.
    if (!QDir::isAbsolutePath(executable))
        return -1;
    char *exec = drov_autostart_exec_line(executable.toUtf8().constData());
    // %u is the desktop entry code for a single URL, which arrives as the argument of -f.
    const QByteArray command = QByteArray(exec) + " -f %u";
    g_free(exec);

    GKeyFile *file = g_key_file_new();
    g_key_file_set_string(file, kGroup, "Type", "Application");
    g_key_file_set_string(file, kGroup, "Name", QStringLiteral("%1 Client").arg(getBrand()).toUtf8().constData());
    g_key_file_set_string(file, kGroup, "Exec", command.constData());
    g_key_file_set_string(file, kGroup, "MimeType", (QByteArray(kMimeType) + ";").constData());
    // Keeps the entry out of the menus while it still serves links.
    g_key_file_set_boolean(file, kGroup, "NoDisplay", TRUE);
    g_key_file_set_boolean(file, kGroup, "Terminal", FALSE);
    const bool ok = writeKeyFile(file, urlSchemeDesktopFile(), 0644);
    g_key_file_unref(file);
    if (!ok || !setDefaultHandler()) {
        qWarning("failed to register the drovik URL scheme");
        return -1;
    }
    return 0;
}
