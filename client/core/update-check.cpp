// The applet's side of the update notice schedule: the due test at start
// and every minute, the schedule download and the offer.
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "client/core/applet.h"
#include "client/core/configurator.h"
#include "client/core/program-globals.h"
#include "client/core/update-schedule.h"
#include "client/services/auto-update-service.h"
#include "client/widgets/yes-no-box.h"
#include "zelvora-version.h"

namespace {

constexpr int kUpdateCheckMsec = 60000;

QString updateDbPath()
{
    return QDir(gApplet->configurator()->drovikDir()).filePath(QStringLiteral("autoupdate-cache.db"));
}

void showUpToDateBox()
{
    YesNoBox box(nullptr, true, true);
    box.setYesButtonText(QObject::tr("OK"));
    box.setText(QObject::tr("<p style=\"color:blue\">You are up to date!</p><p style=\"margin-left: 20px\">zelvora "
                            "client %1 is currently the newest version available.</p>")
                    .arg(QLatin1String(ZELVORA_VERSION)));
    box.setIcon(QPixmap(QStringLiteral(":/images/zelvora_taskbar.png")).scaled(50, 50));
    box.exec();
}

void triggerUpdateNotice(bool manual)
{
    if (!recordUpdateOffer(updateDbPath(), QDateTime::currentMSecsSinceEpoch())) {
        if (manual)
            gApplet->warningBox(QObject::tr("failed to open file cache database"));
        return;
    }
    qDebug("update offer recorded");
    AutoUpdateService::instance()->start();
    AutoUpdateService::instance()->checkNow(manual);
}

void evaluateUpdateSchedule(const QJsonObject &schedule, bool manual)
{
    // The current account's user name once the account store exists.
    switch (decideUpdateOffer(schedule, QString())) {
    case UpdateOffer::Offered:
        triggerUpdateNotice(manual);
        break;
    case UpdateOffer::Blocked:
    case UpdateOffer::NoMatch:
        if (manual)
            showUpToDateBox();
        break;
    }
}

} // namespace

void DrovikApplet::checkForUpdates(bool manual)
{
    auto *network = new QNetworkAccessManager(this);
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QLatin1String(kUpdateScheduleUrl))));
    connect(reply, &QNetworkReply::finished, this, [reply, network, manual] {
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << "Error occurred during download:" << reply->errorString();
        } else {
            const QByteArray body = reply->readAll();
            printf("Downloaded JSON data: %s\n", body.constData());
            const QJsonDocument document = QJsonDocument::fromJson(body);
            if (document.isNull())
                printf("Failed to parse JSON.\n");
            else
                evaluateUpdateSchedule(document.object(), manual);
        }
        reply->deleteLater();
        network->deleteLater();
    });
}

void DrovikApplet::armUpdateCheck()
{
    const auto checkWhenDue = [this] {
        if (isUpdateCheckDue(updateDbPath(), QDateTime::currentMSecsSinceEpoch()))
            checkForUpdates(false);
    };
    checkWhenDue();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, checkWhenDue);
    timer->start(kUpdateCheckMsec);
}
