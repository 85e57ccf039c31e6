/*
 * Asks the server for activity, history, commit changes, starred items and images, and emits the
 * answers as typed values. The JSON requests parse the body into a JsonHolder and, apart from
 * avatars, leave the conversion to the record classes. Avatars can take two exchanges:
 * GetAvatarRequest first gets JSON with a time and a URL, then runs a FetchImageRequest as its
 * child, so it must live until that one has answered.
 */
#include "client/api/requests-activities.h"

#include "client/utils/json-utils.h"

GetEventsRequest::GetEventsRequest(const Account &account, int start, int repoHistory, const QString &repoId)
    : DrovikApiRequest(account.getAbsoluteUrl(repoHistory ? pathWithSegment("api/v2.1/repos/%1/history/", repoId)
                                                          : QStringLiteral("api2/events/")),
                       METHOD_GET, account.token),
      mRepoHistory(repoHistory != 0), mRepoId(repoId)
{
    // History is asked for without query parameters; start is not used.
    if (mRepoHistory)
        return;
    // Later pages send only the offset, which is the moreOffset of the page before: 25 gives
    // start=25. The first page, with start 0, sends repo_id, page=1 and per_page=10 instead.
    if (start > 0) {
        setUrlParam(QStringLiteral("start"), QString::number(start));
        return;
    }
    setUrlParam(QStringLiteral("repo_id"), repoId);
    setUrlParam(QStringLiteral("page"), QString::number(start + 1));
    setUrlParam(QStringLiteral("per_page"), QStringLiteral("10"));
}

void GetEventsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetEventsRequest: ", error);
    // The member that holds the list depends on the path asked. A reply that is not an object
    // gives nullptr here.
    const json_t *list = json_object_get(json.get(), mRepoHistory ? "data" : "events");
    const auto events = DrovEvent::listFromJSON(list, mRepoHistory ? DrovEvent::HISTORY : DrovEvent::EVENTS);
    // more_offset is read only when "more" is true, so {"more":false,"more_offset":25} still
    // reports -1.
    int moreOffset = -1;
    if (json_is_true(json_object_get(json.get(), "more")))
        moreOffset = int(JsonWrapper(json.get()).getLong("more_offset"));
    emit success(events, moreOffset);
}

// The third argument, the page size, is not sent; pages are asked for by number alone.
GetEventsRequestV2::GetEventsRequestV2(const Account &account, int page, int, int avatarSize)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/activities/")), METHOD_GET, account.token)
{
    setUrlParam(QStringLiteral("page"), QString::number(page));
    setUrlParam(QStringLiteral("avatar_size"), QString::number(avatarSize));
}

void GetEventsRequestV2::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetEventsRequestV2: ", error);
    emit success(DrovEvent::listFromJSON(json_object_get(json.get(), "events"), DrovEvent::ACTIVITIES));
}

GetCommitDetailsRequest::GetCommitDetailsRequest(const Account &account, const QString &repoId,
                                                 const QString &commitId)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repo_history_changes/%1/", repoId)), METHOD_GET,
                       account.token)
{
    setUrlParam(QStringLiteral("commit_id"), commitId);
}

void GetCommitDetailsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetCommitDetailsRequest: ", error);
    emit success(CommitDetails::fromJSON(json.get()));
}

GetStarredFilesRequest::GetStarredFilesRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/starredfiles/")), METHOD_GET, account.token)
{
}

void GetStarredFilesRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetStarredFilesRequest: ", error);
    // The whole reply is the list here, whereas V2 finds it under a member; false here and true
    // there go with the two reply forms.
    emit success(StarredItem::listFromJSON(json.get(), false));
}

GetStarredFilesRequestV2::GetStarredFilesRequestV2(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/starred-items/")), METHOD_GET, account.token)
{
}

void GetStarredFilesRequestV2::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetStarredItemsRequest: ", error);
    emit success(StarredItem::listFromJSON(json_object_get(json.get(), "starred_item_list"), true));
}

// Takes a full URL and no account, so no token is set for the image's host.
FetchImageRequest::FetchImageRequest(const QString &imgUrl)
    : DrovikApiRequest(QUrl(imgUrl, QUrl::TolerantMode), METHOD_GET)
{
}

void FetchImageRequest::requestSuccess(QNetworkReply &reply)
{
    const QImage image = QImage::fromData(reply.readAll());
    if (image.isNull()) {
        qWarning("FetchImageRequest: invalid image data\n");
        // No HTTP error occurred; the 400 stands for data that Qt cannot decode as an image.
        emit failed(ApiError::fromHttpError(400));
        return;
    }
    emit success(image);
}

// For the text "a/b" and size 48 the path is api2/avatars/user/a%2Fb/resized/48/.
GetAvatarRequest::GetAvatarRequest(const Account &account, const QString &email, qint64 mtime, int size)
    : DrovikApiRequest(
          account.getAbsoluteUrl(pathWithSegment("api2/avatars/user/%1/resized/", email) + QString::number(size) +
                                 QLatin1Char('/')),
          METHOD_GET, account.token),
      mEmail(email), mAccount(account), mMtime(mtime)
{
}

void GetAvatarRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetAvatarRequest: ", error);
    // Both values are borrowed from the holder and valid only while it lives.
    const json_t *url = json_object_get(json.get(), "url");
    const json_t *mtime = json_object_get(json.get(), "mtime");
    if (mtime) {
        const qint64 value = json_integer_value(mtime);
        // A caller without a copy passes -1, which the first test keeps from matching. With a copy
        // of time 100 and a reply of 100, the null image goes out and no second request is made.
        if (mMtime >= 0 && mMtime == value) {
            emit success(QImage());
            return;
        }
        // Set before the image is fetched, so mtime() already gives the new time when success
        // arrives.
        mMtime = value;
    } else {
        // A missing time is not an error: the image is still fetched and mMtime keeps the caller's
        // value.
        qWarning("GetAvatarRequest: no 'mtime' value in response\n");
    }
    // Checked after the time, since a current copy needs no URL.
    if (!json_is_string(url)) {
        qWarning("GetAvatarRequest: no 'url' value in response\n");
        failJson();
        return;
    }
    // Decoding may leave raw spaces, which the tolerant parsing in FetchImageRequest encodes
    // again.
    const QString imageUrl = QUrl::fromPercentEncoding(json_string_value(url));
    mImageRequest = new FetchImageRequest(imageUrl);
    // As a child it is deleted together with this request.
    mImageRequest->setParent(this);
    // Both signals are passed straight on, so the caller deals with one request only.
    connect(mImageRequest, &FetchImageRequest::failed, this, &GetAvatarRequest::failed);
    connect(mImageRequest, &FetchImageRequest::success, this, &GetAvatarRequest::success);
    mImageRequest->send();
}
