#pragma once

#include <QCoroTask>

#include "await_task.h"
#include "services/api_exception.h"

namespace test_support {

// The ApiException the task ends with; one of status -1 saying "no failure"
// when it ends without one, so that a check on the status or message fails.
template<typename T>
ApiException failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ApiException &error) {
        return error;
    }
    return ApiException(-1, QStringLiteral("no failure"));
}

} // namespace test_support
