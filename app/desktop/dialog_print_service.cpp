#include "desktop/dialog_print_service.h"

#include <chrono>

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <QCoroSignal>
#include <QCoroTimer>

namespace platform {
namespace {

// Fires once, with the dialog's result, whether the dialog finishes or is
// destroyed first (its parent closing): awaiting `finished` alone would never
// resume in the second case.
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    explicit DialogOutcome(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { settle(result); });
        connect(dialog, &QObject::destroyed, this, [this] { settle(QDialog::Rejected); });
    }

signals:
    void settled(int result);

private:
    void settle(int result)
    {
        if (m_done)
            return;
        m_done = true;
        emit settled(result);
    }

    bool m_done = false;
};

} // namespace

DialogPrintService::DialogPrintService(QWidget *parent) : m_parent(parent) {}

DialogPrintService::~DialogPrintService() = default;

QCoro::Task<bool> DialogPrintService::print(QString jobName, Paint paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    // Only the dialog's starting point: the user may still pick another format.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);

    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, m_parent.data());
    dialog->setWindowTitle(QStringLiteral("طباعة"));
    DialogOutcome outcome(dialog);
    dialog->open();
    const int result = co_await qCoro(&outcome, &DialogOutcome::settled);
    // We resume inside the dialog's own signal: let it return before the dialog
    // goes, and let it go before the printer it points to.
    const std::chrono::milliseconds noDelay{0};
    co_await QCoro::sleepFor(noDelay);
    delete dialog.data();
    if (result != QDialog::Accepted)
        co_return false;

    // The dialog is gone: the printer is the worker's alone until it returns.
    auto painting = paintAside(printer, std::move(paint));
    co_await std::move(painting);
    co_return true;
}

} // namespace platform

#include "dialog_print_service.moc"
