#include "desktop/qt_file_dialogs.h"

#include <memory>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <QCoroSignal>

namespace platform {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using DialogPtr = std::unique_ptr<QFileDialog, DeleteLater>;

// The user's own folder of that kind, else the home folder: never the
// program's working folder.
QString startFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The desktop's own dialog where the platform offers one (Qt falls back to
// its widget dialog, in Arabic, where none is).
DialogPtr makeDialog(const QString &title, QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode,
                     QStandardPaths::StandardLocation start)
{
    DialogPtr dialog(new QFileDialog(nullptr, title));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog, false);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    dialog->setDirectory(startFolder(start));
    return dialog;
}

// Shows the dialog and waits for it to close; the chosen files when accepted.
QCoro::Task<QStringList> run(QFileDialog *dialog)
{
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog->selectedFiles();
}

void setFilter(QFileDialog &dialog, const QStringList &extensions)
{
    if (!extensions.isEmpty())
        dialog.setNameFilter(FileDialogs::nameFilter(extensions));
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString proposedName)
{
    // What is saved here is downloaded or exported: it goes with the downloads.
    auto dialog = makeDialog(title, QFileDialog::AcceptSave, QFileDialog::AnyFile, QStandardPaths::DownloadLocation);
    dialog->selectFile(proposedName);
    const QStringList chosen = co_await run(dialog.get());
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title, QStringList extensions)
{
    auto dialog = makeDialog(title, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QStandardPaths::DocumentsLocation);
    setFilter(*dialog, extensions);
    const QStringList chosen = co_await run(dialog.get());
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(QString title, QStringList extensions)
{
    auto dialog = makeDialog(title, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, QStandardPaths::DocumentsLocation);
    setFilter(*dialog, extensions);
    co_return co_await run(dialog.get());
}

} // namespace platform
