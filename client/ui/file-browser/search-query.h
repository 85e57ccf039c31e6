#pragma once
// The arguments of the browser's server searches: the quick search of the
// search bar and the advanced search of the form, worked out from plain
// values so that the rules can be checked without a window.
#include <QDate>
#include <QString>

#include "client/api/account.h"

class FileSearchRequest;

// The state of the advanced form's controls.
struct AdvancedSearchForm {
    QString keyword;
    bool useLocation = false;
    bool inAll = false;     // "Search in all directories"
    bool inLibrary = false; // "Search only in the current directory"
    bool allFileTypes = true;
    // The file-type options; at most one is chosen.
    bool text = false, docs = false, image = false, video = false, audio = false, pdf = false, markdown = false;
    bool useRecent = false;
    QDate begin;
    QDate end;
    bool useSize = false;
    QString sizeMin;
    int sizeMinUnit = 0; // 0 KB, 1 MB, 2 GB, 3 TB
    QString sizeMax;
    int sizeMaxUnit = 0;
};

struct SearchArguments {
    QString keyword;
    bool nonPro = true;
    int page = 1;
    int perPage = 10000;
    QString library;
    QString path;
    QString fileTypes;
    QString fileType;
    QString timeFrom;
    QString timeTo;
    QString sizeFrom;
    QString sizeTo;

    bool operator==(const SearchArguments &other) const = default;
};

SearchArguments quickSearchArguments(const Account &account, const QString &repoId, const QString &keyword);
SearchArguments advancedSearchArguments(const Account &account, const QString &repoId, const QString &currentPath,
                                        const AdvancedSearchForm &form);
// value KB, MB, GB or TB (unit 0 to 3) in bytes; an empty value is 0.
qint64 sizeInBytes(const QString &value, int unit);

// The server request for the arguments; not sent.
FileSearchRequest *makeSearchRequest(const Account &account, const SearchArguments &arguments);
