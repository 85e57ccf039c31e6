// The applet's side of the update notice schedule: the due test every
// minute, the schedule download and the offer. Updates come from the
// distribution: only a build with ZELVORA_UPDATE_CHECK asks the maker's
// server, only once the user has turned the check on, and never at start.
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "client/core/applet.h"
#include "client/core/update-schedule.h"
#include "client/services/auto-update-service.h"
#include "client/services/configurator.h"
#include "client/utils/program-globals.h"
#include "client/widgets/yes-no-box.h"
#include "zelvora-build-config.h"
#include "zelvora-version.h"

namespace {

constexpr int kUpdateCheckMsec = 60000;

// The user's choice; asked at each tick, so turning it off stops the
// checks at once.
bool updateCheckWanted()
{
    return ZELVORA_UPDATE_CHECK && AutoUpdateService::instance()->autoUpdateEnabled();
}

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
    if (!ZELVORA_UPDATE_CHECK) {
        qInfo("this build has no update check: updates come from the distribution's packages");
        return;
    }
    auto *network = new QNetworkAccessManager(this);
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QLatin1String(kUpdateScheduleUrl))));
    connect(reply, &QNetworkReply::finished, this, [reply, network, manual] {
        if (reply->error() != QNetworkReply::NoError) {
            qWarning("update schedule: %s", qUtf8Printable(reply->errorString()));
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
            if (document.isNull())
                qWarning("update schedule: not JSON");
            else
                evaluateUpdateSchedule(document.object(), manual);
        }
        reply->deleteLater();
        network->deleteLater();
    });
}

void DrovikApplet::armUpdateCheck()
{
    if (!ZELVORA_UPDATE_CHECK)
        return;
    const auto checkWhenDue = [this] {
        if (updateCheckWanted() && isUpdateCheckDue(updateDbPath(), QDateTime::currentMSecsSinceEpoch()))
            checkForUpdates(false);
    };
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, checkWhenDue);
    timer->start(kUpdateCheckMsec);
}
