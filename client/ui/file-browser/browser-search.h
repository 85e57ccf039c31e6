#pragma once
// The searches of a browser window, without its widgets: the quick search
// of the search bar's keyword, sent once the typing pauses, and the
// advanced search of the form, in the library shown. One request is out at
// a time; a new one replaces it. The window renders what the signals tell.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "client/api/requests-search.h"

class FileBrowserController;
class QTimer;
class QWidget;
class UserPrompts;
struct AdvancedSearchForm;
struct SearchArguments;

class BrowserSearch : public QObject
{
    Q_OBJECT
public:
    // place: the account and library searched. promptParent: the window
    // the failure's warning belongs to (may be null).
    BrowserSearch(const FileBrowserController &place, UserPrompts &prompts, QWidget *promptParent,
                  QObject *parent = nullptr);
    ~BrowserSearch() override;

public slots:
    // The keyword as typed: searched once the typing has paused; one too
    // short to search ends the search (cleared).
    void setKeyword(const QString &keyword);
    // Searches the keyword again, at once.
    void searchAgain();
    // The form's search, unless its keyword is empty or is being typed.
    void searchForm(const AdvancedSearchForm &form);

signals:
    // The keyword is too short to search: the listing is shown again.
    void cleared();
    // A request is out; quick: the search bar's, else the form's.
    void started(bool quick);
    void found(const std::vector<FileSearchResult> &results);
    // The user has been told why.
    void failed();

private:
    void searchIfPaused();
    bool typingPaused() const;
    void send(const SearchArguments &arguments, bool quick);

    const FileBrowserController &place_;
    UserPrompts &prompts_;
    QPointer<QWidget> prompt_parent_;
    QString keyword_;
    // When the keyword was last edited and a quick search waits; 0 none.
    qint64 edit_time_ = 0;
    QTimer *timer_ = nullptr;
    QPointer<FileSearchRequest> request_;
};
