/*
 * Lets a page run one print at a time and shows that print on the page's buttons. The shared state
 * is a PrintHold, a child object of the page that is created on first use, so buttons bound
 * earlier and prints started later meet in the same object. printReport takes the hold, builds and
 * prints the report inside guarded::run, and a scope guard gives the buttons back however the
 * coroutine ends.
 */
#include "widgets/forms/report_print.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include "platform/print_service.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "widgets/overlays/guarded.h"

namespace pdf_report {
namespace {

// The prints of one page: whether one runs, and the buttons that show it. A
// child of the page, found again by every print of it.
class PrintHold : public QObject {
    Q_OBJECT
public:
    static PrintHold &of(QWidget *context)
    {
        // Direct children only, so a page nested inside this one keeps a hold of its own.
        auto *hold = context->findChild<PrintHold *>(QString(), Qt::FindDirectChildrenOnly);
        return hold ? *hold : *new PrintHold(context);
    }

    bool running() const { return m_running; }

    void add(QAbstractButton *button)
    {
        m_buttons.removeIf([](const QPointer<QAbstractButton> &shown) { return shown.isNull(); });
        if (!m_buttons.contains(button))
            m_buttons.append(button);
        // A button drawn again in the middle of a print must not come up enabled.
        if (m_running)
            hold(button);
    }

    void begin()
    {
        m_running = true;
        for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
            if (button)
                hold(button);
        }
    }

    void preparing()
    {
        // After end() the saved labels are gone, so a late call would leave the preparing text on
        // the buttons with nothing to undo it.
        if (!m_running)
            return;
        for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
            if (button)
                button->setText(QString::fromUtf16(preparingLabel));
        }
    }

    void end()
    {
        m_running = false;
        for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons)) {
            // No saved label means the button was not held, so its text and state are left alone.
            if (!button || !button->property(labelProperty).isValid())
                continue;
            button->setText(button->property(labelProperty).toString());
            button->setEnabled(button->property(enabledProperty).toBool());
            // Setting an invalid QVariant removes the dynamic property, so the next print saves
            // the button's state afresh.
            button->setProperty(labelProperty, QVariant());
            button->setProperty(enabledProperty, QVariant());
        }
    }

private:
    static constexpr char labelProperty[] = "printHoldLabel";
    static constexpr char enabledProperty[] = "printHoldEnabled";

    explicit PrintHold(QWidget *context) : QObject(context) {}

    // What the button was is kept on the button, so that it is given back
    // as it was however often it is held.
    static void hold(QAbstractButton *button)
    {
        // Only the first hold saves. A second one would record the button as disabled, and end()
        // would then leave it so.
        if (!button->property(labelProperty).isValid()) {
            button->setProperty(labelProperty, button->text());
            button->setProperty(enabledProperty, button->isEnabled());
        }
        button->setEnabled(false);
    }

    bool m_running = false;
    QList<QPointer<QAbstractButton>> m_buttons;
};

} // namespace

QCoro::Task<> printReport(QWidget *context, AppServices &services, ReportMaker make)
{
    // Nothing suspends between this check and begin(), so a second call on the same thread cannot
    // slip in between.
    if (!context || PrintHold::of(context).running())
        co_return;
    // The hold is deleted with its page, which can happen while the print is still awaited, hence
    // the guarded pointer here and in the lambdas below.
    QPointer<PrintHold> hold(&PrintHold::of(context));
    hold->begin();
    const auto release = qScopeGuard([hold] {
        if (hold)
            hold->end();
    });
    QPointer<QWidget> where(context);
    auto task = [where, hold, &services, make = std::move(make)]() -> QCoro::Task<> {
        if (!where || !make)
            co_return;
        platform::PrintService &service = services.printService();
        const std::optional<Admin> &admin = services.auth().admin();
        const std::optional<QString> company = admin ? admin->companyTitle : std::nullopt;
        // Called with the hold already taken; an empty result ends the task, and the scope guard
        // frees the buttons.
        std::optional<PdfReportData> report = make(company);
        if (!report)
            co_return;
        std::function<void()> preparing = [hold] {
            if (hold)
                hold->preparing();
        };
        auto printing = printReport(std::move(*report), service, std::move(preparing));
        co_await std::move(printing);
    };
    const guarded::Options options;
    auto running = guarded::run(context, std::move(task), options);
    co_await std::move(running);
}

void bindPrintButton(QAbstractButton *button, QWidget *context, std::function<QCoro::Task<>()> print)
{
    if (!button || !context)
        return;
    PrintHold::of(context).add(button);
    QPointer<QWidget> page(context);
    // With the page as receiver the connection ends when the page does. The running check also
    // keeps `print` from repeating whatever it does before it reaches printReport.
    QObject::connect(button, &QAbstractButton::clicked, context, [page, print] {
        if (page && print && !PrintHold::of(page).running())
            print();
    });
}

} // namespace pdf_report

#include "report_print.moc"
