// Time to build a report of 2,000 rows and 6 columns, against the same table
// laid out by a bare QTextDocument and printed to a QPdfWriter in the same run.
// Usage: pdf_bench [rows] [file.pdf to keep the report]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    app_assets::registerFonts();
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const PdfReportData data = report(rows);

    // One warm-up run of each, so that font loading is not counted.
    pdf_report::buildReportPdf(report(20));
    bareDocument(report(20));

    QElapsedTimer timer;
    timer.start();
    const QByteArray ours = pdf_report::buildReportPdf(data);
    const qint64 reportMs = timer.elapsed();
    timer.restart();
    const QByteArray bare = bareDocument(data);
    const qint64 bareMs = timer.elapsed();

    std::printf("report of %d rows x 6 columns: %lld ms (%lld bytes)\n", rows, static_cast<long long>(reportMs),
                static_cast<long long>(ours.size()));
    std::printf("bare QTextDocument to QPdfWriter: %lld ms (%lld bytes)\n", static_cast<long long>(bareMs),
                static_cast<long long>(bare.size()));
    std::printf("ratio: %.2f\n", bareMs > 0 ? double(reportMs) / double(bareMs) : 0.0);
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (out.open(QIODevice::WriteOnly))
            out.write(ours);
    }
    return 0;
}
