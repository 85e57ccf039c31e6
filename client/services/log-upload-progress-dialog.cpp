/*
 * Shows a busy bar at first, then the bytes sent out of the total.
 */
#include "client/services/log-upload-progress-dialog.h"

#include <climits>

#include "client/utils/display-texts.h"

LogUploadProgressDialog::LogUploadProgressDialog()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(tr("Compressing"));
    setCancelButtonText(tr("Cancel"));
    setMinimumDuration(0);
    // With minimum and maximum both 0 the bar is a busy indicator, as no total is known yet.
    setRange(0, 0);
    show();
    raise();
    activateWindow();
}

void LogUploadProgressDialog::setProgress(qint64 processed, qint64 total)
{
    if (total < (qint64(1) << 31)) {
        if (maximum() != total)
            setMaximum(int(total));
        setValue(int(processed));
    } else {
        if (maximum() != INT_MAX)
            setMaximum(INT_MAX);
        // INT_MAX stands for the total: 1 GiB of 4 GiB gives 536870911, a quarter of the range.
        setValue(int(double(processed) * INT_MAX / double(total)));
    }
    setLabelText(tr("%1 of %2").arg(readableFileSize(processed), readableFileSize(total)));
}
