#pragma once
// A library action asked for from a library tree, with the library it was
// asked for: the row whose menu, button or selection was used in that very
// view. Whoever carries the action out (the tab's action handler) acts on
// this target and never on a remembered "last selected" library.
#include <QMetaType>

#include "client/api/server-repo.h"
#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"

enum class RepoAction {
    ShowDetails,
    DownloadSync,
    SyncExisting,
    StartWizard,
    SyncNow,
    CancelDownload,
    OpenLocalFolder,
    Unsync,
    ToggleAutoSync,
    ViewOnCloud,
    Share,
    OpenCloudBrowser,
    Delete,
    LeaveShare,
    Resync,
    SetSyncInterval,
    IgnoreMetadataError,
    RecheckMetadata,
    ViewSyncErrors,
};

struct RepoTarget {
    ServerRepo repo;
    LocalRepo local;
    CloneTask cloneTask;
};

Q_DECLARE_METATYPE(RepoTarget)
