// Time to build a report of 2,000 rows and 6 columns, against two bare
// baselines in the same run, each printed to a QPdfWriter: the same table laid
// out by a bare QTextDocument, and a bare QPainter that draws the same cells,
// right to left with their borders, page after page. Each figure is the median
// of the rounds (3 unless given), the three measured in turn in every round.
// The report must cost no more than the bare document, and at most 1.5 times
// the bare painter.
// Usage: pdf_bench [rows] [file.pdf to keep the report] [rounds]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "platform/app_assets.h"
#include "services/pdf_report.h"

using namespace Qt::StringLiterals;

namespace {

PdfReportData report(int rows)
{
    PdfReportData data;
    data.header = u"شركة النور للتوزيع"_s;
    data.title = u"كشف حركة المخزون"_s;
    data.subtitle = u"من 2024-01-01 إلى 2024-12-31"_s;
    data.meta = {{u"المستودع"_s, u"الرئيسي"_s}, {u"المندوب"_s, u"سالم العتيبي"_s}, {u"الحالة"_s, u"مرحّل"_s}};
    data.columns = {u"#"_s, u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"السعر"_s, u"الإجمالي"_s};
    data.numericColumns = {0, 3, 4, 5};
    for (int i = 1; i <= rows; ++i) {
        data.rows.append({QString::number(i), u"صنف تجريبي رقم %1"_s.arg(i), u"كرتونة"_s, QString::number(i % 97 + 1),
                          u"%1.50"_s.arg(i % 40 + 3), u"%1.00"_s.arg((i % 97 + 1) * (i % 40 + 3))});
    }
    data.totals = {{u"الإجمالي"_s, u"1,234,567.00"_s}, {u"عدد الأصناف"_s, QString::number(rows)}};
    return data;
}

QByteArray bareDocument(const PdfReportData &data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QTextDocument doc;
    QFont font(app_assets::fontFamily());
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    QTextTable *table = cursor.insertTable(int(data.rows.size()) + 1, int(data.columns.size()));
    for (int c = 0; c < data.columns.size(); ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(data.columns[c]);
    for (int r = 0; r < data.rows.size(); ++r) {
        for (int c = 0; c < data.columns.size(); ++c)
            table->cellAt(r + 1, c).firstCursorPosition().insertText(data.rows[r][c]);
    }
    doc.print(&writer);
    return bytes;
}

// The same cells drawn one by one: an A4 page with the report's margins, six
// equal columns, each cell's border and its text right to left, a new page
// when the next row does not fit.
QByteArray barePainter(const PdfReportData &data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(28, 28, 28, 28),
                                     QPageLayout::Point));
    QPainter painter(&writer);
    QFont font(app_assets::fontFamily());
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.setLayoutDirection(Qt::RightToLeft);
    const qreal dot = writer.logicalDpiY() / 72.0;
    QPen border(QColor(0xBD, 0xBD, 0xBD));
    border.setWidthF(0.5 * dot);
    const int columns = int(data.columns.size());
    const qreal width = writer.width() / qreal(columns);
    const qreal padding = 5 * dot;
    const qreal height = QFontMetricsF(font, &writer).height() + 2 * padding;
    qreal y = 0;
    for (const QStringList &row : data.rows) {
        if (y + height > writer.height()) {
            writer.newPage();
            y = 0;
        }
        for (int c = 0; c < columns; ++c) {
            const QRectF cell((columns - c - 1) * width, y, width, height);
            painter.setPen(border);
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(padding, padding, -padding, -padding), Qt::AlignRight | Qt::AlignVCenter,
                             row.value(c));
        }
        y += height;
    }
    painter.end();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    app_assets::registerFonts();
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const PdfReportData data = report(rows);

    const int rounds = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 3;

    // One warm-up run of each, so that font loading is not counted.
    pdf_report::buildReportPdf(report(20));
    bareDocument(report(20));
    barePainter(report(20));

    QByteArray ours, bare, painted;
    std::vector<double> reportMs, bareMs, painterMs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        ours = pdf_report::buildReportPdf(data);
        reportMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        bare = bareDocument(data);
        bareMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        painted = barePainter(data);
        painterMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ourTime = median(reportMs);
    const double documentTime = median(bareMs);
    const double painterTime = median(painterMs);
    const double toDocument = documentTime > 0 ? ourTime / documentTime : 0;
    const double toPainter = painterTime > 0 ? ourTime / painterTime : 0;
    constexpr double documentBound = 1.0;
    constexpr double painterBound = 1.5;

    std::printf("report of %d rows x 6 columns: %.0f ms (%lld bytes), median of %d\n", rows, ourTime,
                static_cast<long long>(ours.size()), rounds);
    std::printf("bare QTextDocument to QPdfWriter: %.0f ms (%lld bytes)\n", documentTime,
                static_cast<long long>(bare.size()));
    std::printf("bare QPainter to QPdfWriter: %.0f ms (%lld bytes)\n", painterTime,
                static_cast<long long>(painted.size()));
    std::printf("ratio to the bare QTextDocument: %.2f (bound %.2f)%s\n", toDocument, documentBound,
                toDocument > documentBound ? " OUT OF BOUNDS" : "");
    std::printf("ratio to the bare QPainter: %.2f (bound %.2f)%s\n", toPainter, painterBound,
                toPainter > painterBound ? " OUT OF BOUNDS" : "");
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (out.open(QIODevice::WriteOnly))
            out.write(ours);
    }
    return 0;
}
