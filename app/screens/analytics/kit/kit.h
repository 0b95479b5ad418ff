#pragma once

#include <functional>
#include <optional>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "screens/analytics/kit/chart_series.h"
#include "widgets/controls/tone.h"
#include "widgets/record_rules.h"

class QWidget;

// The small readers and labels every report shares.
namespace analytics::kit {

// The text at the dotted `path` of a row, `absent` when it is missing or null;
// a list or an object reads as no text (a cell never shows JSON).
QString textOr(const Json &row, const QString &path, const QString &absent = QStringLiteral("—"));

// The Arabic name of a payment method, compared on the value's text form:
// null and the text "null" give "—", an unknown value its text unchanged.
QString paymentLabel(const Json &value);
// The outcome of a visit and its chip tone; anything unknown is "—", neutral.
QString visitStatusLabel(const Json &value);
Tone visitTone(const Json &value);

// One double per item of a list (numbers as they are, anything else read from
// its text as a plain decimal number, 0 when it is none); no list gives none.
// Never a non-finite value.
QList<double> numbers(const Json &value);

// The legend row of the bar and line charts: a swatch and the name of each
// series, wrapping. The caller owns the widget.
QWidget *_legend(const QList<ChartSeries> &series);

// The years a year picker offers: the year of `today` and the five before it,
// newest first.
QList<int> years(const QDate &today);

// Opens `body` under `title` in the details dialog on the window's overlay
// layer (taking ownership of body) and completes when the dialog closes: its
// close button, Escape or a click outside. With no window to show it in, the
// body is deleted and the task completes at once. Never blocks.
QCoro::Task<> showDetails(QWidget *context, QWidget *body, QString title);
// The same for a tap that does not wait for the dialog: it opens while the
// context still exists (else the body is deleted), and a failure shows its
// alert (guarded::start). Nothing escapes.
void openDetails(QWidget *context, QWidget *body, QString title);

// What a tap on an invoice row of any report does: with a record id (RecordId)
// it pushes the page `details` makes for it; with any other id it opens nothing
// and says so in an alert (RecordId::invalidMessage).
void openInvoice(QWidget *context, const Json &id, std::function<QWidget *(qint64 invoiceId)> details);

} // namespace analytics::kit
