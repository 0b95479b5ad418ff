#include "desktop/qt_file_dialogs.h"

#include <memory>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QSplitter>
#include <QFileInfo>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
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

// The text of a cell between isolates: in a right-to-left view a size reads
// "KiB 20.08" and a time or a Latin file name has its parts turned about. Each
// keeps the direction of its first letter (a number or a time left to right).
class IsolatedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return text.isEmpty() ? text : QChar(0x2068) + text + QChar(0x2069);
    }
};

// The folder box paints its path itself, cut in the middle: in a right-to-left
// box "/tmp/…/home" reads "tm…ome/". The same, as one left-to-right run.
class PathBoxPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        option.iconSize = box->iconSize();
        option.currentIcon = box->itemIcon(box->currentIndex());
        option.subControls = QStyle::SC_All;
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const int room = field.width() - option.iconSize.width() - 4;
        option.currentText = QChar(0x2066) + option.fontMetrics.elidedText(box->currentText(), Qt::ElideMiddle, room)
                             + QChar(0x2069);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

// Qt's own dialog, where the desktop has none, in a right-to-left window: the
// file types show their names only (their patterns would be cut), paths,
// sizes and times read in their own direction, and the places panel is not
// cut at its default share.
void tidyWidgetDialog(QFileDialog &dialog)
{
    if (auto *folder = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
        folder->installEventFilter(new PathBoxPainter(folder));
        folder->setItemDelegate(new IsolatedTextDelegate(folder));
    }
    for (auto *view : dialog.findChildren<QAbstractItemView *>()) {
        const QString name = view->objectName();
        if (name == u"treeView" || name == u"listView")
            view->setItemDelegate(new IsolatedTextDelegate(view));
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
    if (extensions.isEmpty())
        return;
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(FileDialogs::nameFilters(extensions));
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
