#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "services/api_exception.h"
#include "widgets/overlays/alert_kind.h"

// The one road of a failure that a click, a timer or a signal started: run the
// task, end the busy state on every way out, and show what failed as an alert
// while the context is alive. Nothing escapes.
namespace guarded {

struct Failure {
    QString message;
    AlertKind kind = AlertKind::error;
};

struct Options {
    // Called with true before the task starts and with false after it ended,
    // whatever the outcome; the false call is skipped once the context is gone.
    std::function<void(bool busy)> busy{};
    // A network failure shows this text as a warning instead of the exception's.
    std::optional<QString> offlineMessage{};
    // Takes a server refusal over (field errors under their fields, say): true
    // when it showed the refusal itself, so no alert follows. Runs only while the
    // context is alive.
    std::function<bool(const ApiException &error)> refused{};
};

// The alert for a failure: a PanelError's message (a network failure with the
// offline text when one is given), anything else the unexpected-error text.
Failure failureOf(const std::exception_ptr &error, const std::optional<QString> &offlineMessage = std::nullopt);

// Shows the failure's alert in the context's window.
void show(QWidget *context, const Failure &failure);

namespace detail {
bool handle(QPointer<QWidget> context, const std::exception_ptr &error, const Options &options);
void setBusy(const QPointer<QWidget> &context, const Options &options, bool busy, bool always);
} // namespace detail

// Runs `task()` (a callable returning QCoro::Task<T>). The result when it
// succeeded; none after a failure, whose alert is then on screen.
template<typename Make>
auto run(QWidget *context, Make task, Options options = {})
    -> QCoro::Task<std::conditional_t<std::is_void_v<typename std::invoke_result_t<Make>::value_type>, bool,
                                      std::optional<typename std::invoke_result_t<Make>::value_type>>>
{
    using T = typename std::invoke_result_t<Make>::value_type;
    QPointer<QWidget> screen(context);
    detail::setBusy(screen, options, true, true);
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await task();
        } catch (...) {
            error = std::current_exception();
        }
        detail::setBusy(screen, options, false, false);
        if (error)
            detail::handle(screen, error, options);
        co_return !error;
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await task());
        } catch (...) {
            error = std::current_exception();
        }
        detail::setBusy(screen, options, false, false);
        if (error)
            detail::handle(screen, error, options);
        co_return result;
    }
}

// As run, for a caller that does not wait: the task is started and left to end.
template<typename Make>
void start(QWidget *context, Make task, Options options = {})
{
    run(context, std::move(task), std::move(options));
}

} // namespace guarded
