#pragma once
// A dialog shown modally over a window is that window's child, and the
// window may close, and be deleted with its children, while the dialog
// waits in its own event loop (an account switch, a re-login). A dialog on
// the stack would then be deleted twice; these are made with new, followed
// while they wait, and deleted after.
#include <QDialog>
#include <QPointer>
#include <optional>
#include <type_traits>

// Runs `dialog` (made with new) modally and deletes it. The answer is what
// `read(dialog, result)` makes of it before that; nullopt when the dialog
// went with its window meanwhile (nothing of it is read then).
template <typename Dialog, typename Read>
std::optional<std::invoke_result_t<Read, Dialog &, int>> execOwned(Dialog *dialog, Read &&read)
{
    const QPointer<Dialog> alive(dialog);
    const int result = dialog->exec();
    if (!alive)
        return std::nullopt;
    auto answer = read(*dialog, result);
    delete dialog;
    return answer;
}

// The same for a dialog that only tells: false when it went with its window.
inline bool execOwned(QDialog *dialog)
{
    return execOwned(dialog, [](QDialog &, int) { return true; }).has_value();
}
