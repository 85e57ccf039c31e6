#pragma once
// The log upload's progress window: non-modal, deleted when closed, shown
// at once with the title "Compressing" and a "Cancel" button.
#include <QProgressDialog>

class LogUploadProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    LogUploadProgressDialog();
    // Sizes above 2 GiB run on a scaled range.
    void setProgress(qint64 processed, qint64 total);
};
