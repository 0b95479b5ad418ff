#pragma once

#include "platform/file_dialogs.h"

namespace platform {

// QFileDialog, application-modal, shown with open() and awaited through its
// finished signal. The dialog has no parent, so closing a window while it is
// open cannot delete it under the waiting coroutine.
class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName) override;
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override;
    QCoro::Task<QStringList> openFiles(QString title, QStringList extensions) override;
};

} // namespace platform
