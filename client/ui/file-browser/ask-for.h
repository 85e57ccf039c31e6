#pragma once
// What a browser window asks in an event loop of its own (a question, a
// name, a file chooser, a warning) may outlast the window: it can be
// closed, and deleted with everything it owns, before the answer comes (an
// account switch, a re-login). The code that asked then touches nothing of
// its own: it goes on only with an answer given to an owner still there.
#include <QObject>
#include <QPointer>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `ask` for `owner`: its answer, or nullopt when `owner` was deleted
// meanwhile. An `ask` that answers nothing gives whether `owner` is still
// there.
template <typename Ask>
[[nodiscard]] auto askFor(const QObject *owner, Ask &&ask)
{
    using Answer = std::invoke_result_t<Ask>;
    const QPointer<const QObject> alive(owner);
    if constexpr (std::is_void_v<Answer>) {
        std::forward<Ask>(ask)();
        return !alive.isNull();
    } else {
        Answer answer = std::forward<Ask>(ask)();
        return alive ? std::optional<Answer>(std::move(answer)) : std::nullopt;
    }
}
