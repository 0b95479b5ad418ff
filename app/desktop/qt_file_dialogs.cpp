#include "desktop/qt_file_dialogs.h"

#include <memory>

#include <QFileDialog>
#include <QStandardPaths>

#include <QCoroSignal>

namespace platform {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using DialogPtr = std::unique_ptr<QFileDialog, DeleteLater>;

DialogPtr makeDialog(const QString &title, QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode)
{
    DialogPtr dialog(new QFileDialog(nullptr, title));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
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
    auto dialog = makeDialog(title, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->selectFile(proposedName);
    const QStringList chosen = co_await run(dialog.get());
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title, QStringList extensions)
{
    auto dialog = makeDialog(title, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    setFilter(*dialog, extensions);
    const QStringList chosen = co_await run(dialog.get());
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(QString title, QStringList extensions)
{
    auto dialog = makeDialog(title, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    setFilter(*dialog, extensions);
    co_return co_await run(dialog.get());
}

} // namespace platform
