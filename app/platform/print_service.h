#pragma once

#include <functional>
#include <memory>

#include <QString>

#include <QCoroTask>

class QPagedPaintDevice;

namespace platform {

// Hands a document to the system's printing. The caller describes the document
// as a routine that paints it onto the device it is given.
class PrintService {
public:
    // Lays the whole document out on `device` (which it may configure before
    // painting). May run more than once per job; what it throws reaches the
    // caller of print().
    using Paint = std::function<void(QPagedPaintDevice &device)>;

    PrintService() = default;
    PrintService(const PrintService &) = delete;
    PrintService &operator=(const PrintService &) = delete;
    virtual ~PrintService();

    // Completes with true once the user confirmed and the document was painted,
    // false when the user cancelled (nothing was painted then).
    virtual QCoro::Task<bool> print(QString jobName, Paint paint) = 0;
};

// The process's print service: the system's print dialog once the host's
// printing plug-in installed it; null before that (and in tests).
std::shared_ptr<PrintService> installedPrintService();
void installPrintService(std::shared_ptr<PrintService> service);

} // namespace platform
