#pragma once

#include <exception>
#include <optional>
#include <type_traits>

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoroTask>

// Runs a task to its end inside a test and returns its result or rethrows its
// exception. QCoro::waitFor never returns when the task throws, which turns a
// failure into a hung test.
namespace test_support {

namespace detail {
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> &task, std::optional<T> &result, std::exception_ptr &error, bool &done,
                    QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> drive(QCoro::Task<void> &task, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::drive(task, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto driver = detail::drive(task, result, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Gives the event loop the turns that the waits ended by a window or a service
// going need: a dialog's caller resumes one turn after its route went, a
// store's caller on the turn after its job, the callers sharing a load on the
// turn after its first, and what was deleted later goes now. One ended wait may
// hand on to the next, so it takes a few turns. A test calls it once its window
// or rig is gone (cleanup), so that no coroutine frame is still suspended, and
// counted as a leak, when the program ends.
inline void endWaits()
{
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace test_support
