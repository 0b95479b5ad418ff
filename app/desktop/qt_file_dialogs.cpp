#include "desktop/qt_file_dialogs.h"

#include <memory>

#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QSplitter>
#include <QFileInfo>
#include <QListView>
#include <QScrollBar>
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

// Qt's own dialog, where the desktop has none, in a right-to-left window: the
// file types read "الملفات المسموح بها (*.jpg *.png)" only when their patterns are
// one left-to-right run, and the places panel is cut at its default share. The
// marks go into the shown text only: the dialog filters by the list it was given.
void tidyWidgetDialog(QFileDialog &dialog)
{
    if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count(); ++i) {
            const QString text = types->itemText(i);
            const qsizetype open = text.lastIndexOf(u'(');
            if (open < 0 || !text.endsWith(u')') || text.at(open + 1) == QChar(0x2066))
                continue;
            types->setItemText(i, text.left(open + 1) + QChar(0x2066) + text.mid(open + 1, text.size() - open - 2)
                                      + QChar(0x2069) + u')');
        }
    }
    auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    auto *places = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    if (splitter && places && splitter->count() == 2) {
        // As wide as its longest place, up to a third of the dialog.
        const int longest = places->sizeHintForColumn(0) + 2 * places->frameWidth()
            + places->verticalScrollBar()->sizeHint().width() + 8;
        const int whole = std::min(std::max(longest, places->sizeHint().width()), std::max(dialog.width(), 600) / 3);
        const int total = std::max(splitter->width(), dialog.width());
        splitter->setSizes({whole, std::max(0, total - whole)});
    }
}

// Shows the dialog and waits for it to close; the chosen files when accepted.
QCoro::Task<QStringList> run(QFileDialog *dialog)
{
    dialog->open();
    tidyWidgetDialog(*dialog);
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
