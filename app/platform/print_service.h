#pragma once

#include <functional>
#include <memory>

#include <QString>

#include <QCoroTask>

class QPagedPaintDevice;

namespace platform {

// Hands a document to the system's printing. The caller describes the document
// as a routine that paints it onto the device it is given.
//
// A long document takes seconds to lay out and paint, so the painting runs on
// a worker thread while the window goes on (paintAside below): Qt paints on a
// QPrinter or a QPdfWriter from any thread, one thread per device at a time,
// and lays text out there with the shared font database. The print dialog
// itself, and the device it configures, stay on the window's thread; the
// device is handed to the worker only once the dialog is gone, and taken back
// when the painting returned.
class PrintService {
public:
    // Lays the whole document out on `device` (which it may configure before
    // painting). Runs on a worker thread, so it touches nothing that belongs to
    // the window's thread (no widget, no pixmap, no object it shares with
    // it unguarded). May run more than once per job; what it throws reaches
    // the caller of print().
    using Paint = std::function<void(QPagedPaintDevice &device)>;

    PrintService() = default;
    PrintService(const PrintService &) = delete;
    PrintService &operator=(const PrintService &) = delete;
    virtual ~PrintService();

    // Completes with true once the user confirmed and the document was painted,
    // false when the user cancelled (nothing was painted then).
    virtual QCoro::Task<bool> print(QString jobName, Paint paint) = 0;
};

// Runs `paint` on `device` on a worker thread and completes on the caller's
// thread once it returned, rethrowing what it threw. `device` must outlive
// the task, and nobody else paints on it meanwhile.
QCoro::Task<> paintAside(QPagedPaintDevice &device, PrintService::Paint paint);

// The process's print service: the system's print dialog once the host's
// printing plug-in installed it; null before that (and in tests).
std::shared_ptr<PrintService> installedPrintService();
void installPrintService(std::shared_ptr<PrintService> service);

} // namespace platform
