#pragma once
// What the applet gives the API client of the services (api-hooks.h): the
// network manager's proxy and retry, the customization service's HTTP
// cache, the server and network status services' reports, and the names in
// the library list.
#include "client/api/api-hooks.h"

class AppletApiServices : public ApiNetworkServices, public LibraryNames
{
public:
    void setUpManager(QNetworkAccessManager *manager) override;
    bool shouldRetry(QNetworkReply::NetworkError error) override;
    void serverAnswered(const QUrl &url) override;
    void serverUnreachable(const QUrl &url, QNetworkReply::NetworkError error) override;
    QString libraryName(const QString &repoId) const override;
};
