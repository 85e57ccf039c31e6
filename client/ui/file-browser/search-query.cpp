/*
 * Works out plain SearchArguments from a keyword or from the advanced form, and
 * makeSearchRequest() then passes them on to a new FileSearchRequest. Path, time and size fields
 * keep their defaults when the form does not use them.
 */
#include "client/ui/file-browser/search-query.h"

#include <QDateTime>
#include <QTime>

#include "client/api/requests-search.h"

SearchArguments quickSearchArguments(const Account &account, const QString &repoId, const QString &keyword)
{
    SearchArguments arguments;
    arguments.keyword = keyword;
    arguments.nonPro = !account.isPro();
    arguments.library = repoId;
    return arguments;
}

qint64 sizeInBytes(const QString &value, int unit)
{
    // Text that is no int counts as 0. KB is the smallest unit, hence the first factor: "3" with
    // unit 1 gives 3 * 1024 * 1024 = 3145728.
    qint64 bytes = qint64(value.toInt()) * 1024;
    for (int i = 0; i < unit; ++i)
        bytes *= 1024;
    return bytes;
}

SearchArguments advancedSearchArguments(const Account &account, const QString &repoId, const QString &currentPath,
                                        const AdvancedSearchForm &form)
{
    SearchArguments arguments;
    arguments.keyword = form.keyword;
    arguments.nonPro = !account.isPro();
    // inAll asks for "all" libraries, inLibrary for repoId without a path, and neither of them for
    // repoId with currentPath. With useLocation off both flags are ignored.
    arguments.library = form.useLocation && form.inAll ? QStringLiteral("all") : repoId;
    if (form.useLocation && !form.inAll && !form.inLibrary)
        arguments.path = currentPath;
    arguments.fileTypes = form.allFileTypes ? QStringLiteral("all") : QStringLiteral("custom");
    if (!form.allFileTypes) {
        const std::pair<bool, const char *> types[] = {{form.text, "TEXT"},   {form.docs, "DOCUMENT"},
                                                       {form.image, "IMAGE"}, {form.video, "VIDEO"},
                                                       {form.audio, "AUDIO"}, {form.pdf, "PDF"},
                                                       {form.markdown, "MARKDOWN"}};
        // The first chosen option wins, in the order of the table.
        for (const auto &[chosen, name] : types) {
            if (chosen) {
                arguments.fileType = QString::fromLatin1(name);
                break;
            }
        }
    }
    if (form.useRecent) {
        // Both days count in full, in local time, so the same date in begin and end covers that
        // one day.
        arguments.timeFrom = QString::number(QDateTime(form.begin, QTime(0, 0)).toSecsSinceEpoch());
        arguments.timeTo = QString::number(QDateTime(form.end, QTime(23, 59, 59)).toSecsSinceEpoch());
    }
    if (form.useSize) {
        arguments.sizeFrom = QString::number(sizeInBytes(form.sizeMin, form.sizeMinUnit));
        arguments.sizeTo = QString::number(sizeInBytes(form.sizeMax, form.sizeMaxUnit));
    }
    return arguments;
}

FileSearchRequest *makeSearchRequest(const Account &account, const SearchArguments &a)
{
    return new FileSearchRequest(account, a.keyword, a.nonPro ? 1 : 0, a.page, a.perPage, a.library, a.path,
                                 a.fileTypes, a.fileType, a.timeFrom, a.timeTo, a.sizeFrom, a.sizeTo);
}
