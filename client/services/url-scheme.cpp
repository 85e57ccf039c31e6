/*
 * Registers a client run from outside its install folder as the handler of drovik links.
 * installUrlSchemeHandler writes a desktop entry and then has setDefaultHandler name that entry in
 * the user's mimeapps.list. For an installed program it only clears away a leftover entry. Both
 * steps take the file name from entryName, because the desktop finds the entry by that name.
 */
#include "client/services/url-scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <glib.h>

#include "client/utils/brand.h"
#include "platform/autostart.h"
#include "platform/file-replace.h"
#include "platform/ini-edit.h"
#include "zelvora-build-config.h"

namespace {

const char kGroup[] = "Desktop Entry";
const char kMimeType[] = "x-scheme-handler/drovik";

QString entryName()
{
    return QStringLiteral("%1-url-handler.desktop").arg(getBrand());
}

// Creates the folder first, since GLib does not. The CONSISTENT flag makes GLib write a temporary
// file and rename it, so a reader sees the old entry or the new one, not half of it.
bool writeKeyFile(GKeyFile *file, const QString &path, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    gsize length = 0;
    char *data = g_key_file_to_data(file, &length, nullptr);
    const bool ok = g_file_set_contents_full(path.toUtf8().constData(), data, gssize(length),
                                             G_FILE_SET_CONTENTS_CONSISTENT, mode, nullptr);
    g_free(data);
    return ok;
}

// A folder's path with its links resolved when it exists.
QString resolvedDir(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, hence the fallback to the cleaned
    // path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString mimeAppsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("mimeapps.list"));
}

// Changes the one line of our scheme and keeps every other byte: the file
// is the user's (often kept by a dotfile manager, through a link), and one
// we cannot parse is left alone rather than cut short.
bool setDefaultHandler()
{
    const QByteArray path = QFile::encodeName(mimeAppsPath());
    std::string text;
    char *data = nullptr;
    gsize length = 0;
    GError *error = nullptr;
    if (g_file_get_contents(path.constData(), &data, &length, &error)) {
        text.assign(data, length);
        // A missing mimeapps.list is no failure: text stays empty and the file is created below.
        // Any other read error stops here, as going on would replace content that could not be
        // read.
        g_free(data);
    } else if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        qWarning("not registering the drovik URL scheme in %s: %s", path.constData(), error->message);
        g_error_free(error);
        return false;
    }
    // Frees the "no such file" error and resets the pointer, which GLib requires to be null before
    // it is passed on again.
    g_clear_error(&error);
    if (!drov_ini_parses(text, &error)) {
        qWarning("not registering the drovik URL scheme: %s does not parse (%s); it is left as it is",
                 path.constData(), error->message);
        g_error_free(error);
        return false;
    }
    drov_ini_set(text, "Default Applications", kMimeType, entryName().toStdString());
    QDir().mkpath(QFileInfo(mimeAppsPath()).absolutePath());
    if (drov_file_replace_contents(path.constData(), text, 0644, TRUE, &error) < 0) {
        qWarning("not registering the drovik URL scheme: %s", error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

} // namespace

QString urlSchemeDesktopFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("applications/") + entryName());
}

// Compares folders, not program names, with links resolved on both sides. If the install folder is
// /usr/bin and /bin links to it, a program started from /bin counts as installed.
bool urlSchemeInstalledWith(const QString &executable)
{
    return QDir::isAbsolutePath(executable)
        && resolvedDir(QFileInfo(executable).absolutePath()) == resolvedDir(QStringLiteral(ZELVORA_INSTALL_BINDIR));
}

int installUrlSchemeHandler(const QString &executable)
{
    if (!QDir::isAbsolutePath(executable))
        return -1;
    if (urlSchemeInstalledWith(executable)) {
        // A failed removal is only logged; the result is still 0.
        if (QFile::exists(urlSchemeDesktopFile()) && !QFile::remove(urlSchemeDesktopFile()))
            qWarning("failed to remove %s", qUtf8Printable(urlSchemeDesktopFile()));
        qDebug("drovik links go to the installed desktop entry %s.desktop", ZELVORA_APP_ID);
        return 0;
    }
    char *exec = drov_autostart_exec_line(executable.toUtf8().constData());
    // The desktop replaces %u with the clicked link, so the client receives it after -f. The
    // QByteArray holds its own copy, which lets exec be freed next.
    const QByteArray command = QByteArray(exec) + " -f %u";
    g_free(exec);

    GKeyFile *file = g_key_file_new();
    g_key_file_set_string(file, kGroup, "Type", "Application");
    g_key_file_set_string(file, kGroup, "Name", QStringLiteral("%1 Client").arg(brandName()).toUtf8().constData());
    g_key_file_set_string(file, kGroup, "Exec", command.constData());
    // MimeType is a list in desktop entries, and each item ends with a semicolon.
    g_key_file_set_string(file, kGroup, "MimeType", (QByteArray(kMimeType) + ";").constData());
    // Keeps the entry out of the application menus while it still handles links.
    g_key_file_set_boolean(file, kGroup, "NoDisplay", TRUE);
    g_key_file_set_boolean(file, kGroup, "Terminal", FALSE);
    const bool ok = writeKeyFile(file, urlSchemeDesktopFile(), 0644);
    g_key_file_unref(file);
    // The entry comes first: if writing it fails, mimeapps.list is not touched and does not point
    // to a missing entry.
    if (!ok || !setDefaultHandler()) {
        qWarning("failed to register the drovik URL scheme");
        return -1;
    }
    return 0;
}
