#pragma once
// A library as the server lists it for the logged-in user. A plain value
// below the API and the daemon link, as the command channels carry it too.
#include <QIcon>
#include <QMap>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <vector>

#include <jansson.h>

class ServerRepo
{
public:
    QString id;
    QString name;
    QString description;
    qint64 mtime = 0;
    qint64 size = 0;
    QString root;
    QString headCommitId;
    bool encrypted = false;
    bool readonly = false;
    bool isFolder = false;
    bool isVirtual = false;
    QString parentRepoId;
    QString parentPath;
    QString type;
    QString ownerName;
    QString owner;
    QString permission;
    QString groupName;
    int groupId = 0;

    static ServerRepo fromJSON(const json_t *json);
    // Every element of an array; anything else gives an empty list.
    static std::vector<ServerRepo> listFromJSON(const json_t *json);
    // Library id to whether it is a folder, from the web library list.
    static QMap<QString, bool> listFolderInfoFromJSON(const json_t *json);

    bool isValid() const { return !id.isEmpty(); }
    bool isPersonalRepo() const { return type == QLatin1String("repo"); }
    bool isGroupRepo() const { return type == QLatin1String("grepo"); }
    bool isSharedRepo() const { return type == QLatin1String("srepo"); }
    bool isSubfolder() const { return !parentRepoId.isEmpty() && !parentPath.isEmpty(); }

    // The resource path of the icon that fits the flags.
    QString iconPath() const;
    QIcon getIcon() const { return QIcon(iconPath()); }
    QPixmap getPixmap(int size) const { return getIcon().pixmap(size, size, QIcon::Normal, QIcon::Off); }
};

Q_DECLARE_METATYPE(ServerRepo)
