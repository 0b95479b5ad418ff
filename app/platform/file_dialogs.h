#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace platform {

// The system's open and save dialogs. Each call completes later, without a nested
// event loop; a cancelled dialog gives none (or an empty list), never an error.
// Extensions come without dots; an empty list offers every file.
class FileDialogs {
public:
    FileDialogs() = default;
    FileDialogs(const FileDialogs &) = delete;
    FileDialogs &operator=(const FileDialogs &) = delete;
    virtual ~FileDialogs() = default;

    // `proposedName` is filled in as the file name; the user may pick any type.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName) = 0;
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) = 0;
    // The chosen paths in the dialog's order.
    virtual QCoro::Task<QStringList> openFiles(QString title, QStringList extensions) = 0;

    // The name filter of a dialog: every extension in its lower- and upper-case
    // form, since the dialogs on Linux match case-sensitively.
    static QString nameFilter(const QStringList &extensions);
    // The filters a dialog offers: that one first, then, when it allows more
    // than one kind of file, one filter per kind under its short name ("صور
    // JPEG" for jpg and jpeg). The dialogs show the names only, never the
    // patterns, which are cut in a right-to-left box.
    static QStringList nameFilters(const QStringList &extensions);
};

} // namespace platform
