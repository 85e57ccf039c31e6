#pragma once
// The confirmation page of the set-up flows: the library, the local
// folder and one sentence on what will happen between them.
#include <QDialog>
#include <QPixmap>
#include <QStringList>

class ServerRepo;
class Ui_wizard_summary;

class wizard_summary : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Download = 0, Upload = 1, Synchronize = 2 };

    // `repo` (may be null) chooses the share icon of the library.
    wizard_summary(QWidget *parent, QPixmap repoPicture, const QString &cloudName,
                   const QString &cloudDetail, const QString &localName, int kind,
                   const QString &localPath, const ServerRepo *repo);
    ~wizard_summary() override;

    // The share icon's resource name for a library ("" for none).
    static QString shareIconName(const ServerRepo *repo);
    // The sentence of the kind, names escaped for rich text.
    static QString sentence(int kind, const QString &localName, const QString &cloudName);
    // How a new library folder is named in the sentence: with the folder it
    // is made in ("SyncHere/Demo"), so the user sees where the files go.
    static QString newFolderName(const QString &path);
    // The arrow pictures above and below the sentence: down from the cloud
    // for a download, up to it for an upload, one of each for a sync.
    static QStringList arrowImages(int kind);

signals:
    void confirm();
public slots:
    void doSubmit();
protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
private:
    void leaveStack();
    void elideTexts();

    Ui_wizard_summary *ui;
    QString mLocalPath;
    QString mLocalName;
    QString mCloudName;
};
