#pragma once
// The first-run folders, made without asking: the data folder (the XDG
// one) and the brand folder in the home folder, where libraries go. Nothing
// but warning boxes is ever shown.
#include <QObject>

#include "client/utils/user-prompts.h"

class InitDrovikDialog : public QObject
{
    Q_OBJECT
public:
    explicit InitDrovikDialog(UserPrompts &prompts = userPrompts(), QObject *parent = nullptr);

    // The folder the brand folder is made in: the home folder.
    static QString defaultParentFolder();

signals:
    void drovikDirSet(const QString &);

public slots:
    // Makes the folders; on success emits drovikDirSet once with the data
    // folder's path, on failure shows one warning and emits nothing.
    void onOkClicked();

private:
    UserPrompts &mPrompts;
};
