#include "platform/print_service.h"

namespace platform {

PrintService::~PrintService() = default;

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
