#include "platform/print_service.h"

#include <exception>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace platform {

PrintService::~PrintService() = default;

QCoro::Task<> paintAside(QPagedPaintDevice &device, PrintService::Paint paint)
{
    // QtConcurrent hands on only QException; the painting's own errors (a
    // missing font) travel as they were thrown.
    QFuture<std::exception_ptr> work = QtConcurrent::run([&device, paint = std::move(paint)]() -> std::exception_ptr {
        try {
            paint(device);
        } catch (...) {
            return std::current_exception();
        }
        return {};
    });
    const std::exception_ptr error = co_await work;
    if (error)
        std::rethrow_exception(error);
}

namespace {
std::shared_ptr<PrintService> &installed()
{
    static std::shared_ptr<PrintService> service;
    return service;
}
} // namespace

std::shared_ptr<PrintService> installedPrintService() { return installed(); }

void installPrintService(std::shared_ptr<PrintService> service) { installed() = std::move(service); }

} // namespace platform
