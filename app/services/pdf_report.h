#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/panel_error.h"

class QPagedPaintDevice;
namespace platform {
class PrintService;
}

// The one printable shape of the panel: a title block, a box of facts, one
// table and a few totals. Every text is shown as plain text, never as markup.
struct PdfReportData {
    using Pair = std::pair<QString, QString>;   // label, value

    QString title;                   // also the print job's and the PDF's title
    std::optional<QString> header;   // a line above the title (the company)
    std::optional<QString> subtitle; // a line below the title
    QList<Pair> meta;                // the facts box, in order; empty: no box
    QStringList columns;             // headings in reading order; empty: no table
    QList<QStringList> rows;         // one text per column; missing cells print empty, extra ones are dropped
    QList<Pair> totals;              // lines below the table
    QSet<int> numericColumns;        // indexes into columns; out-of-range ones are ignored
};

// The report could not be built: a font asset is missing or unreadable, or the
// PDF writer failed. message() is for the user.
class PdfReportError : public PanelError {
public:
    explicit PdfReportError(QString message);
};

namespace pdf_report {

// Called with the report title after each completed print, never after a
// cancelled one. Set once by the entry point; empty means nobody listens.
extern std::function<void(const QString &title)> onReportPrinted;

// A4 portrait, 28 pt margins, right to left, "n / N" footers. Lays the whole
// document out before painting starts, so a missing font throws
// PdfReportError with nothing painted. Used for the PDF and for the printer
// alike. Safe on any thread (it uses no object of the window's thread), one
// thread per device at a time: the print service runs it on a worker.
void paintReport(const PdfReportData &data, QPagedPaintDevice &device);

// The finished PDF. Throws PdfReportError.
QByteArray buildReportPdf(const PdfReportData &data);

// Opens the print dialog for the report (job name = title) and completes when
// it has closed and the report was painted; calls onReportPrinted after a
// completed print. A failed build prints nothing and its PdfReportError
// reaches the caller. `preparing`, when given, is called on the caller's
// thread, from its event loop, once the painting has begun (the dialog was
// confirmed), never after the task completed. `printService` must outlive the
// task.
QCoro::Task<> printReport(PdfReportData data, platform::PrintService &printService,
                          std::function<void()> preparing = std::function<void()>());

// Prepares one text for the PDF: directional isolates (U+2066-U+2069) go (the
// layout places its own); spaces stay the font's own. Declared here for its
// tests.
QString _nb(const QString &text);

} // namespace pdf_report
