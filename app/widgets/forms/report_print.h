#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "services/pdf_report.h"

class QWidget;

namespace pdf_report {

// Builds the report a page prints from what it shows, with the signed-in
// administrator's company title (none when the record has none). None prints
// nothing (the page no longer shows what it would print).
using ReportMaker = std::function<std::optional<PdfReportData>(const std::optional<QString> &companyTitle)>;

// A page's print button: the report `make` builds goes to the print dialog of
// the panel's print service, and the task completes when the dialog closed.
// `make` runs only while `context` is alive. On the failure road of
// guarded::run: a failure (outside the panel, a missing font) is an error
// alert while `context` is alive; nothing escapes.
QCoro::Task<> printReport(QWidget *context, ReportMaker make);

} // namespace pdf_report
