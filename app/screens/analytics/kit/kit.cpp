/*
 * Reads report JSON into labels, tones and numbers, and opens the details dialog and invoice
 * pages. The payment and visit functions compare through textForm(), so null needs no separate
 * branch. openDetails() runs showDetails() under guarded::start for callers that do not wait,
 * while showDetails() itself suspends until the dialog's route has closed. openInvoice() pushes a
 * page only once the id has passed the record check.
 */
#include "screens/analytics/kit/kit.h"

#include <cmath>
#include <limits>

#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include "models/json_read.h"
#include "screens/analytics/kit/details_dialog.h"
#include "widgets/charts/chart_legend.h"
#include "widgets/frames/open_page.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/alert_kind.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/overlays/modal.h"

using namespace Qt::Literals::StringLiterals;

namespace analytics::kit {

namespace {

// The text a value compares by: null as "null", so that the text "null" and
// an absent value read alike.
QString textForm(const Json &value)
{
    return value.is_null() ? u"null"_s : JsonRead::text(value);
}

} // namespace

QString textOr(const Json &row, const QString &path, const QString &absent)
{
    return column::firstText(row, {path}, absent);
}

QString paymentLabel(const Json &value)
{
    // The comparison is exact, so "Cash" matches none of the names and falls through to the last
    // line, which shows the value's own text.
    const QString text = textForm(value);
    if (text == u"cash") return u"نقدي"_s;
    if (text == u"credit") return u"آجل"_s;
    if (text == u"debt") return u"مديونية"_s;
    if (text == u"transfer") return u"تحويل"_s;
    if (text == u"check") return u"شيك"_s;
    if (text == u"null") return u"—"_s;
    return JsonRead::shownText(value, u"—"_s);
}

QString visitStatusLabel(const Json &value)
{
    const QString text = textForm(value);
    if (text == u"positive") return u"تم البيع"_s;
    if (text == u"negative") return u"لا يحتاج"_s;
    if (text == u"closed") return u"المحل مغلق"_s;
    // Unlike a payment method, an unknown status is not shown as its text; null ends here too.
    return u"—"_s;
}

// Tests the same three statuses as visitStatusLabel(); a new one has to be added to both, or its
// chip stays neutral.
Tone visitTone(const Json &value)
{
    const QString text = textForm(value);
    if (text == u"positive") return Tone::positive;
    if (text == u"negative") return Tone::critical;
    if (text == u"closed") return Tone::pending;
    return Tone::neutral;
}

QList<double> numbers(const Json &value)
{
    QList<double> result;
    if (!value.is_array())
        return result;
    result.reserve(qsizetype(value.size()));
    for (const Json &item : value) {
        const double number = JsonRead::numberOf(item).get<double>();
        // An infinite or NaN item becomes 0 instead of being skipped, so each value keeps its
        // index and still lines up with its label: [3, "2.5", "x"] gives 3, 2.5, 0.
        result << (std::isfinite(number) ? number : 0.0);
    }
    return result;
}

QWidget *_legend(const QList<ChartSeries> &series)
{
    QList<LegendEntry> entries;
    for (const ChartSeries &one : series)
        entries.append({one.color, one.name});
    auto *legend = new ChartLegend(entries);
    legend->setObjectName(u"chartLegend"_s);
    return legend;
}

QList<int> years(const QDate &today)
{
    QList<int> result;
    // For a day in 2025 this gives 2025 down to 2020.
    for (int back = 0; back < 6; ++back)
        result << today.year() - back;
    return result;
}

QCoro::Task<> showDetails(QWidget *context, QWidget *body, QString title)
{
    auto *dialog = new DetailsDialog(title, body);
    OverlayRoute *route = modal::open(context, dialog,
                                      {.name = u"details-route"_s,
                                       .maxWidth = DetailsDialog::maxWidth,
                                       .initialFocus = dialog->closeButton(),
                                       .barrierLabel = QString::fromUtf16(DetailsDialog::closeTip)});
    // Without a route no dialog is on screen, so there is no closing to wait for.
    if (!route)
        co_return;
    // Escape or a click outside closes the route without the dialog's button, so the dialog is
    // told here and can emit its own closed(). Naming the dialog as receiver drops the connection
    // if it is destroyed first.
    QObject::connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->close(); });
    auto closed = modal::waitClosed(route);
    co_await closed;
}

void openDetails(QWidget *context, QWidget *body, QString title)
{
    if (!context) {
        // This function owns body from the call on, so each path that never reaches the dialog has
        // to delete it.
        delete body;
        return;
    }
    // The context is watched through a QPointer because it may be gone by the time the task runs.
    guarded::start(context, [where = QPointer<QWidget>(context), body, title]() -> QCoro::Task<> {
        if (!where) {
            delete body;
            co_return;
        }
        // These locals live in the coroutine's frame; the captures belong to the lambda object,
        // which a suspended coroutine does not keep alive.
        QWidget *from = where.data();
        QString heading = title;
        co_await showDetails(from, body, heading);
    });
}

void openInvoice(QWidget *context, const Json &id, std::function<QWidget *(qint64 invoiceId)> details)
{
    if (!context || !details)
        return;
    const std::optional<RecordId> invoiceId = recordIdOrAlert(context, id);
    if (!invoiceId)
        return;
    // The page maker holds its own copy of the id as a plain integer, so it does not depend on the
    // caller's JSON row.
    openPage(context, [details = std::move(details), invoiceId = invoiceId->value()] { return details(invoiceId); });
}

} // namespace analytics::kit
