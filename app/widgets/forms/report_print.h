#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "services/pdf_report.h"

class AppServices;
class QAbstractButton;
class QWidget;

namespace pdf_report {

// Builds the report a page prints from what it shows, with the signed-in
// administrator's company title (none when the record has none). None prints
// nothing (the page no longer shows what it would print).
using ReportMaker = std::function<std::optional<PdfReportData>(const std::optional<QString> &companyTitle)>;

// What a print button reads while its report is being painted.
inline constexpr char16_t preparingLabel[] = u"جارٍ تحضير الطباعة…";

// A page's print: the report `make` builds, with the company of the
// administrator signed in to `services`, goes to the print dialog of their
// print service, and the task completes when the dialog closed and the report
// was painted (on a worker: the window goes on meanwhile). `make` runs only
// while `context` is alive. On the failure road of guarded::run: a failure (a
// missing font) is an error alert while `context` is alive; nothing escapes.
//
// One print per page at a time: while one of `context` runs, a further call
// starts nothing and completes at once. The page's print buttons (see
// bindPrintButton) are disabled for that time and read preparingLabel while
// the report is painted. `services` must outlive the call.
QCoro::Task<> printReport(QWidget *context, AppServices &services, ReportMaker make);

// Makes `button` a print button of `context`: every click runs `print` (the
// page's step that calls printReport), and the button shows the page's print
// while it runs, as above. The page may still enable or disable the button
// between prints; a print ends by giving the button back the state it had
// when the print began.
void bindPrintButton(QAbstractButton *button, QWidget *context, std::function<QCoro::Task<>()> print);

} // namespace pdf_report
