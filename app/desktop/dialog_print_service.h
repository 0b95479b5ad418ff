#pragma once

#include <QPointer>

#include "platform/print_service.h"

class QWidget;

namespace platform {

// The system print dialog and a QPrinter. The dialog opens without a nested
// event loop; while it is open the caller's coroutine waits. A dialog that is
// destroyed with its parent counts as cancelled. Once the user confirmed, the
// document is painted into the printer on a worker thread (paintAside) while
// the window goes on.
class DialogPrintService : public PrintService {
public:
    // `parent` may be null (the dialog is then application-modal); it is
    // watched, never owned.
    explicit DialogPrintService(QWidget *parent = nullptr);
    ~DialogPrintService() override;

    QCoro::Task<bool> print(QString jobName, Paint paint) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace platform
