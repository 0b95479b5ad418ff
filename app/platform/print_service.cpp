#include "platform/print_service.h"

namespace platform {

PrintService::~PrintService() = default;

} // namespace platform
