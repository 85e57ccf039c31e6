// The office view: an office document opened online, in a web view at the
// address its OfficeLink got. Without Qt WebEngine the document opens in
// the user's web browser instead.
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#ifdef ZELVORA_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include "client/services/service-hooks.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/office-link.h"
#include "client/ui/window-prompts.h"

void FileBrowserDialog::setOfficeViewMode(bool on)
{
    if (!on)
        office_return_page_ = -1;
    status_bar_->setVisible(!on);
    for (QAction *action : nav_toolbar_->actions())
        if (nav_toolbar_->widgetForAction(action) != backward_button_)
            action->setVisible(!on);
}

void FileBrowserDialog::createOfficeLink()
{
    office_link_ = new OfficeLink(controller_->account(), this);
    connect(office_link_, &OfficeLink::ready, this, &FileBrowserDialog::showOfficePage);
    connect(office_link_, &OfficeLink::failed, this, [this](const ApiError &error) {
        if (office_return_page_ != -1)
            stack_->setCurrentIndex(office_return_page_);
        setOfficeViewMode(false);
        prompts().message(tr("Failed to login: %1").arg(error.toString()));
    });
}

void FileBrowserDialog::openOfficeInWeb(const ServerRepo &repo, const QString &path, int returnPage)
{
    office_return_page_ = returnPage;
    setOfficeViewMode(true);
    stack_->setCurrentIndex(LOADING_VIEW);
    office_link_->request(repo, path);
}

void FileBrowserDialog::onOfficeViewLoaded(bool ok)
{
    if (office_return_page_ == -1)
        return;
    if (ok) {
        stack_->setCurrentIndex(OFFICE_VIEW);
        return;
    }
    stack_->setCurrentIndex(office_return_page_);
    setOfficeViewMode(false);
    prompts().message(tr("Retry"));
}

void FileBrowserDialog::showOfficePage(const QUrl &url)
{
#ifdef ZELVORA_HAVE_WEBENGINE
    if (!office_page_) {
        // Made on first use: most windows never show an office document.
        // The profile has no storage name, so it keeps nothing on disk.
        office_profile_ = new QWebEngineProfile(this);
        office_page_ = new QWebEnginePage(office_profile_);
        auto *view = new QWebEngineView(this);
        view->setPage(office_page_);
        connect(view, &QWebEngineView::loadFinished, this, &FileBrowserDialog::onOfficeViewLoaded);
        QWidget *placeholder = office_view_;
        stack_->insertWidget(OFFICE_VIEW, view);
        stack_->removeWidget(placeholder);
        placeholder->deleteLater();
        office_view_ = view;
    }
    office_page_->load(url);
#else
    stack_->setCurrentIndex(office_return_page_);
    setOfficeViewMode(false);
    if (serviceHooks().desktop->openUrl(url))
        prompts().message(tr("The document opens in your web browser."), this);
    else
        prompts().warning(tr("Unable to open the document in your web browser."), this);
#endif
}

void FileBrowserDialog::releaseOfficeView()
{
#ifdef ZELVORA_HAVE_WEBENGINE
    if (!office_page_)
        return;
    // The view before its page, the page before its profile.
    delete office_view_;
    office_view_ = nullptr;
    delete office_page_;
    office_page_ = nullptr;
    delete office_profile_;
    office_profile_ = nullptr;
#endif
}
