/*
 * Turns the signed-in administrator's sections into paths and runs the warm-up over them.
 */
#include "providers/app_services.h"

#include "core/app_sections.h"
#include "providers/auth_controller.h"

QCoro::Task<WarmReport> AppServices::warmNow(Progress onProgress)
{
    const auto admin = auth().admin();
    if (!admin)
        co_return WarmReport{};
    // Worked out once, before the wait: a sign-out during the run does not change the list.
    QStringList paths = app_sections::warmPathsFor(*admin);
    co_return co_await warmup().run(std::move(paths), std::move(onProgress));
}
