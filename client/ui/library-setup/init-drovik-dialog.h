#pragma once
// The first-run data folder: made in the home folder without asking, next
// to the brand folder. Nothing but warning boxes is ever shown.
#include <QObject>

class InitDrovikDialog : public QObject
{
    Q_OBJECT
public:
    explicit InitDrovikDialog(QObject *parent = nullptr);

    // The folder the brand and data folders are made in: the home folder.
    static QString defaultParentFolder();

signals:
    void drovikDirSet(const QString &);

public slots:
    // Makes the folders; on success emits drovikDirSet once with the data
    // folder's path, on failure shows one warning and emits nothing.
    void onOkClicked();
};
