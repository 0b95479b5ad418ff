#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "services/pdf_report.h"

class AppServices;
class QWidget;

namespace pdf_report {

// Builds the report a page prints from what it shows, with the signed-in
// administrator's company title (none when the record has none). None prints
// nothing (the page no longer shows what it would print).
using ReportMaker = std::function<std::optional<PdfReportData>(const std::optional<QString> &companyTitle)>;

// A page's print button: the report `make` builds, with the company of the
// administrator signed in to `services`, goes to the print dialog of their
// print service, and the task completes when the dialog closed. `make` runs
// only while `context` is alive. On the failure road of guarded::run: a
// failure (a missing font) is an error alert while `context` is alive; nothing
// escapes. `services` must outlive the call.
QCoro::Task<> printReport(QWidget *context, AppServices &services, ReportMaker make);

} // namespace pdf_report
