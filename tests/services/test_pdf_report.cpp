#include <algorithm>

#include <QScopeGuard>
#include <QtTest>

#include "await_task.h"
#include "pdf_inspect.h"
#include "recording_print_service.h"
#include "services/pdf_report.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

Q_DECLARE_METATYPE(PdfReportData)

namespace {

constexpr qreal pageWidth = 595.28;
constexpr qreal pageHeight = 841.89;
constexpr qreal margin = 28;
const QRgb lineGrey = 0xBDBDBD;
const QRgb headingFill = 0xEEEEEE;

QString n(const QString &text)
{
    return pdf_inspect::normalised(text);
}

// pdftotext breaks Arabic words where a letter does not join the next one, so
// Arabic is compared without white space.
bool holds(const QString &extracted, const QString &expected)
{
    QString haystack = extracted;
    QString needle = n(expected);
    haystack.remove(u' ');
    needle.remove(u' ');
    return haystack.contains(needle);
}

// Pages are rendered at 4 pixels a point, enough to see quarter-point lines.
constexpr int scale = 4;

QImage renderPage(const QByteArray &pdf, int page = 1)
{
    return pdf_inspect::render(pdf, page, 72 * scale);
}

// The x positions, in points, of the table's vertical lines across its heading row.
QList<qreal> columnLines(const QImage &page)
{
    int headingRow = -1;
    for (int y = 0; y < page.height() && headingRow < 0; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if ((page.pixel(x, y) & 0xffffff) == headingFill) {
                headingRow = y + 2 * scale;
                break;
            }
        }
    }
    QList<qreal> lines;
    if (headingRow < 0)
        return lines;
    int start = -1;
    for (int x = 0; x <= page.width(); ++x) {
        const bool grey = x < page.width() && (page.pixel(x, headingRow) & 0xffffff) == lineGrey;
        if (grey && start < 0)
            start = x;
        if (!grey && start >= 0) {
            lines.append((start + x) / 2.0 / scale);
            start = -1;
        }
    }
    return lines;
}

// A stock receipt as the screens would describe it.
PdfReportData sampleReport()
{
    PdfReportData data;
    data.header = u"شركة النور للتوزيع"_s;
    data.title = u"سند استلام مخزون"_s;
    data.subtitle = u"المستودع الرئيسي — الرياض"_s;
    data.meta = {{u"التاريخ"_s, u"\u20662024-05-01\u2069"_s},
                 {u"المستودع"_s, u"الرئيسي"_s},
                 {u"المورد"_s, u"Acme Trading"_s},
                 {u"الحالة"_s, u"مرحّل"_s},
                 {u"ملاحظات"_s, u"تسليم عاجل قبل نهاية الأسبوع"_s}};
    data.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"التكلفة"_s};
    data.numericColumns = {2, 3};
    data.rows = {{u"أرز بسمتي"_s, u"كيس"_s, u"40"_s, u"1,200.00"_s},
                 {u"زيت دوار الشمس"_s, u"كرتونة"_s, u"12"_s, u"864.50"_s},
                 {u"سكر أبيض"_s, u"كيس"_s, u"25"_s, u"437.5"_s},
                 {u"Tea Bags 100"_s, u"علبة"_s, u"60"_s, u"300"_s}};
    data.totals = {{u"الإجمالي"_s, u"2,802.00"_s}, {u"عدد الأصناف"_s, u"4"_s}};
    return data;
}

// Three columns, all texts numeric, so that pdftotext reads each cell as one word.
PdfReportData numberedRows(int count)
{
    PdfReportData data;
    data.title = u"كشف"_s;
    data.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s};
    data.numericColumns = {2};
    for (int i = 1; i <= count; ++i)
        data.rows.append({u"R%1"_s.arg(i), u"U%1"_s.arg(i), QString::number(i * 10)});
    data.totals = {{u"الإجمالي"_s, u"T999"_s}};
    return data;
}

// A purchase invoice long enough to break over pages: multi-word Arabic item
// names, amounts, and totals under the table.
PdfReportData longInvoice()
{
    PdfReportData data;
    data.header = u"شركة النور للتوزيع"_s;
    data.title = u"فاتورة شراء PI-2026-0425"_s;
    data.subtitle = u"المورد: مؤسسة الخليج للتجارة"_s;
    data.meta = {{u"التاريخ"_s, u"\u20662026-04-25\u2069"_s}, {u"الشروط"_s, u"آجل"_s}, {u"الحالة"_s, u"مرحّلة"_s}};
    data.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"السعر"_s, u"الخصم"_s, u"الإجمالي"_s};
    data.numericColumns = {2, 3, 4, 5};
    for (int i = 1; i <= 70; ++i)
        data.rows.append({u"زيت دوار الشمس عبوة كبيرة %1"_s.arg(i), u"كرتونة"_s, QString::number(i),
                          u"12.50"_s, u"0.00"_s, u"%1.50"_s.arg(i * 12)});
    data.totals = {{u"المجموع"_s, u"905"_s}, {u"الإجمالي"_s, u"1,040.75"_s}};
    return data;
}

// Set KORVANE_TEST_OUTPUT to a folder to keep a report and its pages (150 dpi)
// for a person to look at.
void keepForLooking(const QByteArray &pdf, const QString &name)
{
    const QString look = qEnvironmentVariable("KORVANE_TEST_OUTPUT");
    if (look.isEmpty())
        return;
    QDir().mkpath(look);
    QFile out(look + u"/"_s + name + u".pdf"_s);
    if (out.open(QIODevice::WriteOnly))
        out.write(pdf);
    for (int page = 1; page <= pdf_inspect::pageCount(pdf); ++page)
        pdf_inspect::render(pdf, page, 150, true).save(look + u"/%1-%2.png"_s.arg(name).arg(page));
}

QList<pdf_inspect::Word> wordsOf(const QList<pdf_inspect::Word> &words, const QString &text)
{
    QList<pdf_inspect::Word> found;
    std::copy_if(words.cbegin(), words.cend(), std::back_inserter(found),
                 [&](const pdf_inspect::Word &word) { return word.text == text; });
    return found;
}

} // namespace

class TestPdfReport : public QObject {
    Q_OBJECT
private slots:
    void nbPreparesText_data();
    void nbPreparesText();
    void readsAsRightToLeftArabicReport();
    void firstColumnStandsAtTheRight();
    void numericColumnsAlignLeft();
    void wordGapsAreTheFonts_data();
    void wordGapsAreTheFonts();
    void arabicWordsStandOneSpaceApart();
    void headingRowRepeatsAndFootersCountPages();
    void totalsFollowTheLastRow();
    void totalsStandTheirGapBelowTheTable_data();
    void totalsStandTheirGapBelowTheTable();
    void embedsOnlyTheTwoPlexFaces();
    void noLineIsWrittenTwice_data();
    void noLineIsWrittenTwice();
    void cellTallerThanAPageIsWrittenOnce();
    void longNoteIsWrittenOnceOverFivePageBreaks();
    void totalsReadLabelColonValue_data();
    void totalsReadLabelColonValue();
    void titleOpensThePageWithoutHeader();
    void boxAndTableOnlyWhenGiven_data();
    void boxAndTableOnlyWhenGiven();
    void factsBoxFlowsOverPages();
    void textIsNeverMarkup();
    void badInputLaysOut_data();
    void badInputLaysOut();
    void cancelledPrintCallsNoHook();
    void completedPrintCallsHookOnce();
};

void TestPdfReport::nbPreparesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a space stays the font's") << u"a b"_s << u"a b"_s;
    QTest::newRow("every space stays") << u" x  "_s << u" x  "_s;
    QTest::newRow("isolates go, spaces stay") << u"فاتورة شراء \u2068PI-1\u2069"_s << u"فاتورة شراء PI-1"_s;
    QTest::newRow("isolated date") << u"\u20662024-05-01\u2069"_s << u"2024-05-01"_s;
    QTest::newRow("all four isolate marks") << u"\u2066\u2067\u2068\u2069م"_s << u"م"_s;
    QTest::newRow("other marks stay") << u"\u200fم"_s << u"\u200fم"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPdfReport::nbPreparesText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(pdf_report::_nb(text), expected);
}

void TestPdfReport::readsAsRightToLeftArabicReport()
{
    const QByteArray pdf = pdf_report::buildReportPdf(sampleReport());
    // Set to a folder to look at the report (PDF and page image) by eye.
    const QString look = qEnvironmentVariable("KORVANE_TEST_OUTPUT");
    if (!look.isEmpty()) {
        QFile out(look + u"/report.pdf"_s);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        pdf_inspect::render(pdf, 1, 110, true).save(look + u"/report-1.png"_s);
    }
    QCOMPARE(pdf_inspect::pageCount(pdf), 1);
    QCOMPARE(pdf_inspect::title(pdf), u"سند استلام مخزون"_s);
    const QString page = pdf_inspect::text(pdf, 1);
    for (const QString &expected : {u"شركة النور للتوزيع"_s, u"سند استلام مخزون"_s, u"التاريخ"_s, u"Acme Trading"_s,
                                    u"زيت دوار الشمس"_s, u"الإجمالي"_s, u"2,802.00"_s, u"1,200.00"_s})
        QVERIFY2(holds(page, expected), qPrintable(expected + u" in "_s + page));
    // The date keeps its own left-to-right order after the Arabic label (a
    // value is isolated by its first strong letter); its digits are text.
    QVERIFY2(page.contains(u"2024-05-01"_s), qPrintable(page));
    QVERIFY(!page.contains(u"01-05-2024"_s));
    QVERIFY(page.endsWith(u"1 / 1"_s));
    // The header, title and subtitle stand at the right margin.
    const QRectF titleBand(pageWidth / 2, margin, pageWidth / 2 - margin + 1, 60);
    const QString band = pdf_inspect::text(pdf, 1, titleBand);
    QVERIFY2(holds(band, u"شركة النور للتوزيع"_s) && holds(band, u"سند استلام مخزون"_s), qPrintable(band));

}

void TestPdfReport::firstColumnStandsAtTheRight()
{
    PdfReportData data;
    data.title = u"مستند"_s;
    data.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s};
    data.numericColumns = {2};
    data.rows = {{u"قلم"_s, u"علبة"_s, u"5"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);

    // Four lines: the table's outer edges and two between the columns, which
    // share the width between the margins.
    const QList<qreal> lines = columnLines(renderPage(pdf));
    QCOMPARE(lines.size(), 4);
    QVERIFY(qAbs(lines.first() - margin) < 1);
    QVERIFY(qAbs(lines.last() - (pageWidth - margin)) < 1);
    auto column = [&](int index) {
        return pdf_inspect::text(pdf, 1, QRectF(lines[index], 0, lines[index + 1] - lines[index], pageHeight));
    };
    QVERIFY2(holds(column(2), u"الصنف قلم"_s), qPrintable(column(2)));
    QVERIFY2(holds(column(1), u"الوحدة علبة"_s), qPrintable(column(1)));
    QVERIFY2(holds(column(0), u"الكمية 5"_s), qPrintable(column(0)));
}

void TestPdfReport::numericColumnsAlignLeft()
{
    // Every cell is a number, so alignment alone decides where each one sits.
    PdfReportData data;
    data.title = u"مستند"_s;
    data.columns = {u"11"_s, u"22"_s, u"33"_s};
    data.numericColumns = {2};
    data.rows = {{u"7"_s, u"8"_s, u"9"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const auto words = pdf_inspect::words(pdf);
    auto only = [&](const QString &text) {
        const auto found = wordsOf(words, text);
        return found.size() == 1 ? found.first().box : QRectF();
    };
    const qreal padding = 5;
    // First column, right-aligned against the right edge.
    QVERIFY(qAbs(only(u"11"_s).right() - (pageWidth - margin - padding)) < 2);
    QVERIFY(qAbs(only(u"7"_s).right() - (pageWidth - margin - padding)) < 2);
    // The numeric column stands at the left edge, heading included, left-aligned.
    QVERIFY(qAbs(only(u"33"_s).left() - (margin + padding)) < 2);
    QVERIFY(qAbs(only(u"9"_s).left() - (margin + padding)) < 2);
    // The middle column is right-aligned: its heading and cell end together,
    // to the left of the first column.
    QVERIFY(qAbs(only(u"22"_s).right() - only(u"8"_s).right()) < 0.5);
    QVERIFY(only(u"22"_s).right() < only(u"11"_s).left());
    QVERIFY(only(u"22"_s).left() > only(u"33"_s).right());
}

void TestPdfReport::wordGapsAreTheFonts_data()
{
    // Where two words stand, at that place's size. The gap is measured between
    // Latin words, which pdftotext reads as whole words.
    QTest::addColumn<QString>("place");
    QTest::addColumn<qreal>("size");
    QTest::newRow("header") << u"header"_s << 12.0;
    QTest::newRow("title") << u"title"_s << 18.0;
    QTest::newRow("subtitle") << u"subtitle"_s << 10.0;
    QTest::newRow("fact value") << u"fact"_s << 10.0;
    QTest::newRow("heading") << u"heading"_s << 9.0;
    QTest::newRow("cell") << u"cell"_s << 9.0;
    QTest::newRow("total value") << u"total"_s << 10.0;
}

void TestPdfReport::wordGapsAreTheFonts()
{
    QFETCH(QString, place);
    QFETCH(qreal, size);
    PdfReportData data;
    data.title = u"مستند"_s;
    data.columns = {u"الصنف"_s};
    data.rows = {{u"صنف"_s}};
    const QString words = u"ab cd"_s;
    if (place == u"header")
        data.header = words;
    else if (place == u"title")
        data.title = words;
    else if (place == u"subtitle")
        data.subtitle = words;
    else if (place == u"fact")
        data.meta = {{u"المورد"_s, words}};
    else if (place == u"heading")
        data.columns = {words};
    else if (place == u"cell")
        data.rows = {{words}};
    else
        data.totals = {{u"الإجمالي"_s, words}};
    const auto found = pdf_inspect::words(pdf_report::buildReportPdf(data));
    const auto ab = wordsOf(found, u"ab"_s);
    const auto cd = wordsOf(found, u"cd"_s);
    QCOMPARE(ab.size(), 1);
    QCOMPARE(cd.size(), 1);
    // The face's own space is about a quarter of an em; two en spaces, as an
    // earlier layout put, are a whole em and read as a gap in the sentence.
    const qreal gap = cd.first().box.left() - ab.first().box.right();
    QVERIFY2(gap > 0.15 * size && gap < 0.35 * size, qPrintable(QString::number(gap / size) + u" em"_s));
}

void TestPdfReport::arabicWordsStandOneSpaceApart()
{
    PdfReportData data = longInvoice();
    data.rows = data.rows.mid(0, 1);
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    keepForLooking(pdf, u"invoice-title"_s);
    // pdftotext gives the title's letters as boxes; between "فاتورة",
    // "شراء" and the number are the only gaps, each the face's space at 18 pt.
    const auto found = pdf_inspect::words(pdf);
    const QRectF number = wordsOf(found, u"PI-2026-0425"_s).value(0).box;
    QVERIFY(!number.isNull());
    QList<QRectF> line;
    for (const auto &word : found) {
        if (word.page == 1 && qAbs(word.box.center().y() - number.center().y()) < 2)
            line.append(word.box);
    }
    std::sort(line.begin(), line.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    QList<qreal> gaps;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const qreal gap = line[i].left() - line[i - 1].right();
        if (gap > 0.5)
            gaps.append(gap);
    }
    QCOMPARE(gaps.size(), 2);
    for (const qreal gap : gaps)
        QVERIFY2(gap > 0.15 * 18 && gap < 0.35 * 18, qPrintable(QString::number(gap)));
    // In the text layer the title reads as its words, one space apart.
    const QString text = pdf_inspect::text(pdf, 1, QRectF(0, number.top() - 1, pageWidth, number.height() + 2));
    QCOMPARE(text, n(u"فاتورة شراء PI-2026-0425"_s));
}

void TestPdfReport::headingRowRepeatsAndFootersCountPages()
{
    const QByteArray pdf = pdf_report::buildReportPdf(numberedRows(80));
    QCOMPARE(pdf_inspect::pageCount(pdf), 3);
    const auto words = pdf_inspect::words(pdf);
    for (int page = 1; page <= 3; ++page) {
        const QString footer = pdf_inspect::text(pdf, page, QRectF(0, pageHeight - margin - 20, pageWidth, 20));
        QCOMPARE(footer, u"%1 / 3"_s.arg(page));
        // Centred on the page.
        const QRectF slash = wordsOf(words, u"/"_s).value(page - 1).box;
        QVERIFY(qAbs(slash.center().x() - pageWidth / 2) < 2);
    }
    // The heading row stands at the top of every page, before the rows of that page.
    for (int page = 1; page <= 3; ++page) {
        QList<pdf_inspect::Word> onPage;
        std::copy_if(words.cbegin(), words.cend(), std::back_inserter(onPage),
                     [&](const pdf_inspect::Word &word) { return word.page == page; });
        const QString top = pdf_inspect::text(pdf, page, QRectF(0, margin, pageWidth, page == 1 ? 70 : 25));
        QVERIFY2(holds(top, u"الصنف"_s) && holds(top, u"الوحدة"_s) && holds(top, u"الكمية"_s), qPrintable(top));
        QString all = pdf_inspect::text(pdf, page);
        all.remove(u' ');
        QCOMPARE(all.count(n(u"الوحدة"_s)), 1);
    }
    // No row is lost or doubled across the breaks.
    for (int i = 1; i <= 80; ++i)
        QCOMPARE(wordsOf(words, u"R%1"_s.arg(i)).size(), 1);
}

void TestPdfReport::totalsFollowTheLastRow()
{
    const QByteArray pdf = pdf_report::buildReportPdf(numberedRows(80));
    const auto words = pdf_inspect::words(pdf);
    const auto last = wordsOf(words, u"R80"_s);
    const auto total = wordsOf(words, u"T999"_s);
    QCOMPARE(last.size(), 1);
    QCOMPARE(total.size(), 1);
    QCOMPARE(total.first().page, last.first().page);
    QVERIFY(total.first().box.top() > last.first().box.bottom());
    // The label at the right edge, its value after it, to its left.
    QVERIFY(total.first().box.right() < pageWidth - margin - 20);
    const QRectF line(0, total.first().box.top() - 2, pageWidth, total.first().box.height() + 4);
    const QString text = pdf_inspect::text(pdf, total.first().page, line);
    QVERIFY2(holds(text, u"الإجمالي"_s), qPrintable(text));
}

void TestPdfReport::totalsStandTheirGapBelowTheTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("a short table") << 3;
    QTest::newRow("the table's last page") << 80;
}

// Between the table's last line and the first total stand the report's 10 pt
// gap and the total's own 2 pt: 12 pt from the border to the top of the line.
void TestPdfReport::totalsStandTheirGapBelowTheTable()
{
    QFETCH(int, rows);
    PdfReportData data = numberedRows(rows);
    data.title = u"TITLE"_s;
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const auto total = wordsOf(pdf_inspect::words(pdf), u"T999"_s);
    QCOMPARE(total.size(), 1);
    const QImage page = renderPage(pdf, total.first().page);
    // The table's bottom border: the lowest grey line above the total.
    const int column = int((margin + 4) * scale);
    int border = -1;
    for (int y = int(total.first().box.top() * scale) - 1; y > 0 && border < 0; --y) {
        if ((page.pixel(column, y) & 0xffffff) == lineGrey)
            border = y;
    }
    QVERIFY(border > 0);
    // A word's box starts below its line's top by the face's leading, in
    // proportion to its size: read it off the 18 pt title, which stands 4 pt
    // below the top margin.
    const auto title = wordsOf(pdf_inspect::words(pdf), u"TITLE"_s);
    QCOMPARE(title.size(), 1);
    const qreal leadingAt10 = (title.first().box.top() - margin - 4) * 10 / 18;
    const qreal gap = total.first().box.top() - leadingAt10 - qreal(border + 1) / scale;
    QVERIFY2(qAbs(gap - 12) < 1, qPrintable(u"%1 pt"_s.arg(gap)));
}

void TestPdfReport::embedsOnlyTheTwoPlexFaces()
{
    PdfReportData data = sampleReport();
    // Characters the faces lack must not pull in a system font.
    data.rows.append({u"٣٤٥ ✓ €"_s, u"\u2002\u2003"_s, u"中文"_s, u"😀"_s});
    const auto fonts = pdf_inspect::fonts(pdf_report::buildReportPdf(data));
    QStringList names;
    for (const auto &font : fonts) {
        QVERIFY2(font.embedded, qPrintable(font.name));
        names.append(font.name);
    }
    names.sort();
    QCOMPARE(names, (QStringList{u"IBMPlexSansArabic-Bold"_s, u"IBMPlexSansArabic-Regular"_s}));
}

void TestPdfReport::noLineIsWrittenTwice_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("totals");
    QTest::addColumn<bool>("wrapping");
    QTest::newRow("one-line rows, many totals") << 90 << 60 << false;
    QTest::newRow("rows of one to nine lines") << 150 << 3 << true;
    QTest::newRow("wrapped rows and totals over a break") << 150 << 60 << true;
}

void TestPdfReport::noLineIsWrittenTwice()
{
    QFETCH(int, rows);
    QFETCH(int, totals);
    QFETCH(bool, wrapping);
    PdfReportData data;
    data.title = u"كشف"_s;
    data.columns = {u"البيان"_s, u"الرصيد"_s};
    data.numericColumns = {1};
    // Each row begins with W<i> and ends with E<i>; its balance is B<i>.
    for (int i = 1; i <= rows; ++i)
        data.rows.append({u"W%1 "_s.arg(i) + u"وصف طويل يلتف "_s.repeated(wrapping ? i % 9 : 0) + u"E%1"_s.arg(i),
                          u"B%1"_s.arg(i)});
    for (int i = 1; i <= totals; ++i)
        data.totals.append({u"بند"_s, u"T%1"_s.arg(i)});
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    keepForLooking(pdf, u"wrapped"_s);
    QVERIFY(pdf_inspect::pageCount(pdf) >= 3);
    const auto words = pdf_inspect::words(pdf);
    auto once = [&](const QString &text) {
        const auto found = wordsOf(words, text);
        return found.size() == 1 ? found.first().page : 0;
    };
    for (int i = 1; i <= rows; ++i) {
        const int page = once(u"W%1"_s.arg(i));
        QVERIFY2(page > 0, qPrintable(u"W%1"_s.arg(i)));
        // A row that fits on a page is not broken over two.
        QCOMPARE(once(u"E%1"_s.arg(i)), page);
        QCOMPARE(once(u"B%1"_s.arg(i)), page);
    }
    for (int i = 1; i <= totals; ++i)
        QVERIFY2(once(u"T%1"_s.arg(i)) > 0, qPrintable(u"T%1"_s.arg(i)));
    // Nothing is written outside the page's body, above the top margin.
    for (const auto &word : words)
        QVERIFY2(word.box.top() >= margin - 1, qPrintable(word.text));
}

// A cell of more lines than a page holds runs on to the next page: every word
// is written once, in order, none above the page's top margin.
void TestPdfReport::cellTallerThanAPageIsWrittenOnce()
{
    PdfReportData data;
    data.title = u"كشف"_s;
    data.columns = {u"البيان"_s, u"الرصيد"_s};
    data.numericColumns = {1};
    QStringList words;
    for (int i = 1; i <= 1500; ++i)
        words << u"K%1"_s.arg(i);
    data.rows = {{u"R1"_s, u"1"_s}, {words.join(u' '), u"2"_s}, {u"R3"_s, u"3"_s}};
    data.totals = {{u"الإجمالي"_s, u"T999"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    keepForLooking(pdf, u"tall-cell"_s);
    QVERIFY(pdf_inspect::pageCount(pdf) >= 2);
    const auto found = pdf_inspect::words(pdf);
    QList<int> order;
    for (const auto &word : found) {
        QVERIFY2(word.box.top() >= margin - 1, qPrintable(word.text));
        if (word.text.startsWith(u'K'))
            order.append(word.text.mid(1).toInt());
    }
    QList<int> once = order;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    QCOMPARE(once.size(), 1500);
    QCOMPARE(order.size(), 1500);
    QCOMPARE(wordsOf(found, u"R3"_s).size(), 1);
    QCOMPARE(wordsOf(found, u"T999"_s).size(), 1);
}

// A note of item codes running over six pages: at every page break the text
// layer holds each code once, in reading order, and the note's lines keep one
// pitch, with no blank line where a page begins.
void TestPdfReport::longNoteIsWrittenOnceOverFivePageBreaks()
{
    PdfReportData data;
    data.title = u"ملاحظات الجرد"_s;
    data.columns = {u"الملاحظة"_s, u"الكمية"_s};
    data.numericColumns = {1};
    constexpr int codes = 2600;
    QStringList note;
    for (int i = 1; i <= codes; ++i)
        note << u"صنف"_s << u"ITM-%1"_s.arg(i, 4, 10, QChar(u'0'));
    data.rows = {{u"افتتاح"_s, u"1"_s}, {note.join(u' '), u"2"_s}, {u"ختام"_s, u"3"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    keepForLooking(pdf, u"long-note"_s);
    const int pages = pdf_inspect::pageCount(pdf);
    QVERIFY2(pages >= 6, qPrintable(QString::number(pages)));

    struct Code {
        int page;
        qreal top;
        qreal left;
        int number;
    };
    QList<Code> found;
    for (const auto &word : pdf_inspect::words(pdf)) {
        QVERIFY2(word.box.top() >= margin - 1, qPrintable(word.text));
        if (word.text.startsWith(u"ITM-"_s))
            found.append({word.page, word.box.top(), word.box.left(), word.text.mid(4).toInt()});
    }
    QCOMPARE(found.size(), codes);
    // Reading order: page by page, line by line, right to left in a line.
    std::sort(found.begin(), found.end(), [](const Code &a, const Code &b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (qAbs(a.top - b.top) > 1)
            return a.top < b.top;
        return a.left > b.left;
    });
    for (int i = 0; i < codes; ++i)
        QCOMPARE(found[i].number, i + 1);

    QMap<int, QList<qreal>> lines;
    for (const Code &code : std::as_const(found)) {
        QList<qreal> &tops = lines[code.page];
        if (tops.isEmpty() || code.top - tops.last() > 1)
            tops.append(code.top);
    }
    QCOMPARE(lines.lastKey(), pages);
    const qreal pitch = lines.first().value(1) - lines.first().value(0);
    QVERIFY(pitch > 9 && pitch < 20);
    const qreal firstOnPage = lines[2].first();
    for (auto page = lines.cbegin(); page != lines.cend(); ++page) {
        if (page.key() > 2)
            QVERIFY2(qAbs(page->first() - firstOnPage) < 0.5, qPrintable(u"page %1"_s.arg(page.key())));
        for (qsizetype l = 1; l < page->size(); ++l)
            QVERIFY2(qAbs(page->at(l) - page->at(l - 1) - pitch) < 0.5,
                     qPrintable(u"page %1, line %2"_s.arg(page.key()).arg(l)));
    }
}

void TestPdfReport::totalsReadLabelColonValue_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::newRow("sum") << u"المجموع"_s << u"905"_s;
    QTest::newRow("grouped amount") << u"الإجمالي"_s << u"1,040.75"_s;
    QTest::newRow("negative balance") << u"رصيد آخر المدة"_s << u"-320.5"_s;
    QTest::newRow("isolated value") << u"المتبقي"_s << u"\u2066880\u2069"_s;
}

void TestPdfReport::totalsReadLabelColonValue()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    PdfReportData data;
    data.title = u"مستند"_s;
    data.totals = {{label, value}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const auto words = pdf_inspect::words(pdf);
    const QString shown = n(value);
    const auto values = wordsOf(words, shown);
    QCOMPARE(values.size(), 1);
    const QRectF number = values.first().box;
    QList<QRectF> colons, letters;
    for (const auto &word : words) {
        if (qAbs(word.box.center().y() - number.center().y()) > 2 || word.text == shown)
            continue;
        (word.text == u":"_s ? colons : letters).append(word.box);
    }
    // One colon, right after the label (to its left), then the value.
    QCOMPARE(colons.size(), 1);
    QVERIFY(!letters.isEmpty());
    qreal labelLeft = pageWidth, labelRight = 0;
    for (const QRectF &box : letters) {
        labelLeft = std::min(labelLeft, box.left());
        labelRight = std::max(labelRight, box.right());
    }
    const QRectF colon = colons.first();
    QVERIFY2(qAbs(labelRight - (pageWidth - margin)) < 1.5, qPrintable(QString::number(labelRight)));
    QVERIFY2(colon.right() <= labelLeft + 0.5, qPrintable(QString::number(colon.right() - labelLeft)));
    const qreal gap = colon.left() - number.right();
    QVERIFY2(gap > 0.15 * 10 && gap < 0.35 * 10, qPrintable(QString::number(gap)));
}

void TestPdfReport::titleOpensThePageWithoutHeader()
{
    PdfReportData data;
    data.title = u"TITLE"_s;
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const auto words = pdf_inspect::words(pdf);
    const auto title = wordsOf(words, u"TITLE"_s);
    QCOMPARE(title.size(), 1);
    // Only the 4 pt gap and the line's own leading stand above the capitals.
    const qreal above = title.first().box.top() - margin;
    QVERIFY2(above >= 4 && above < 10, qPrintable(QString::number(above)));
    for (const auto &word : words) {
        if (word.page == 1 && word.text != u"TITLE"_s)
            QVERIFY(word.box.top() > title.first().box.bottom());
    }

    data.header = u"HEAD"_s;
    data.subtitle = u"SUB"_s;
    const auto withHeader = pdf_inspect::words(pdf_report::buildReportPdf(data));
    const QRectF head = wordsOf(withHeader, u"HEAD"_s).value(0).box;
    const QRectF moved = wordsOf(withHeader, u"TITLE"_s).value(0).box;
    const QRectF sub = wordsOf(withHeader, u"SUB"_s).value(0).box;
    QVERIFY(head.center().y() < moved.center().y());
    QVERIFY(moved.center().y() < sub.center().y());
    QVERIFY(qAbs(head.right() - (pageWidth - margin)) < 1.5);
}

void TestPdfReport::boxAndTableOnlyWhenGiven_data()
{
    QTest::addColumn<bool>("meta");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("table");
    QTest::newRow("title alone") << false << false << false << false;
    QTest::newRow("facts only") << true << false << true << false;
    QTest::newRow("table only") << false << true << false << true;
    QTest::newRow("both") << true << true << true << true;
}

void TestPdfReport::boxAndTableOnlyWhenGiven()
{
    QFETCH(bool, meta);
    QFETCH(bool, columns);
    QFETCH(bool, box);
    QFETCH(bool, table);
    PdfReportData data;
    data.title = u"مستند"_s;
    if (meta)
        data.meta = {{u"التاريخ"_s, u"2024-05-01"_s}};
    if (columns)
        data.columns = {u"الصنف"_s};
    // Rows without columns are never drawn.
    data.rows = {{u"ROWTEXT"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const QImage page = renderPage(pdf);
    QCOMPARE(pdf_inspect::countColour(page, headingFill) > 0, table);
    QCOMPARE(pdf_inspect::countColour(page, lineGrey) > 0, box || table);
    QCOMPARE(pdf_inspect::text(pdf, 1).contains(u"ROWTEXT"_s), table);
    if (box && !table) {
        // The box spans the width between the margins.
        int left = page.width(), right = -1;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if ((page.pixel(x, y) & 0xffffff) == lineGrey) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY(qAbs(left / qreal(scale) - margin) <= 1);
        QVERIFY(qAbs(right / qreal(scale) - (pageWidth - margin)) <= 1);
    }
}

void TestPdfReport::factsBoxFlowsOverPages()
{
    PdfReportData data;
    data.title = u"مستند"_s;
    for (int i = 0; i < 400; ++i)
        data.meta.append({u"بند %1"_s.arg(i), u"V%1"_s.arg(i)});
    data.columns = {u"الصنف"_s};
    data.rows = {{u"AFTERBOX"_s}};
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    const int pages = pdf_inspect::pageCount(pdf);
    QVERIFY(pages >= 2);
    const auto words = pdf_inspect::words(pdf);
    const auto last = wordsOf(words, u"V399"_s);
    QCOMPARE(last.size(), 1);
    QVERIFY(last.first().page >= 2);
    // Every fact is printed once, and the table follows the box.
    for (int i = 0; i < 400; ++i)
        QCOMPARE(wordsOf(words, u"V%1"_s.arg(i)).size(), 1);
    const auto after = wordsOf(words, u"AFTERBOX"_s);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first().page > last.first().page
            || (after.first().page == last.first().page && after.first().box.top() > last.first().box.bottom()));
}

void TestPdfReport::textIsNeverMarkup()
{
    PdfReportData data;
    // Latin at both ends keeps each text one left-to-right run, so that the
    // extracted text reads in the order it was written.
    data.title = u"a<b>bold</b>a"_s;
    data.header = u"a&amp;a"_s;
    data.meta = {{u"a<i>x</i>a"_s, u"<img src=a>a"_s}};
    data.columns = {u"a<table>a"_s};
    data.rows = {{u"a<br/>a"_s}};
    data.totals = {{u"a<hr>a"_s, u"a&lt;a"_s}};
    const QString page = pdf_inspect::text(pdf_report::buildReportPdf(data), 1);
    // A fact's label and value are separate runs, each isolated.
    for (const QString &literal : {u"a<b>bold</b>a"_s, u"a&amp;a"_s, u"a<i>x</i>a"_s, u"<img src=a>a"_s, u"a<table>a"_s,
                                   u"a<br/>a"_s, u"a&lt;a"_s, u"a<hr>a"_s})
        QVERIFY2(page.contains(literal), qPrintable(literal + u" in "_s + page));
}

void TestPdfReport::badInputLaysOut_data()
{
    QTest::addColumn<PdfReportData>("data");
    QTest::addColumn<int>("minimumPages");
    PdfReportData empty;
    QTest::newRow("nothing at all") << empty << 1;

    PdfReportData noRows = sampleReport();
    noRows.rows.clear();
    QTest::newRow("no rows") << noRows << 1;

    PdfReportData noColumns = sampleReport();
    noColumns.columns.clear();
    QTest::newRow("no columns") << noColumns << 1;

    PdfReportData many = numberedRows(10000);
    QTest::newRow("10,000 rows") << many << 100;

    PdfReportData longCells = sampleReport();
    longCells.rows.append({QString(20000, u'ب'), QString(3000, u'W'), u"طويل جدا "_s.repeated(2000), u"1"_s});
    longCells.title = u"عنوان طويل "_s.repeated(300);
    longCells.meta.append({u"ملاحظة"_s, u"نص "_s.repeated(3000)});
    longCells.totals.append({u"تسمية "_s.repeated(500), u"9"_s.repeated(500)});
    QTest::newRow("very long texts") << longCells << 2;

    PdfReportData mixed = sampleReport();
    mixed.rows.append({u"Product مزيج Mix 12 kg"_s, u"\u2067يمين\u2069 \u2066left\u2069 \u2068x\u2069"_s,
                       u"\u202eRTL override"_s, u"١٢٬٥٠٠٫٧٥"_s});
    mixed.meta.append({u"\u2066label"_s, u"value\u2069\u2069\u2069"_s});
    mixed.totals.append({u"الرقم ١٢"_s, u"\u2067٣٤\u2069"_s});
    QTest::newRow("mixed scripts and marks") << mixed << 1;

    PdfReportData ragged = sampleReport();
    ragged.rows = {{}, {u"وحيد"_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}};
    ragged.numericColumns = {-1, 7, 3};
    QTest::newRow("ragged rows and stray indexes") << ragged << 1;

    PdfReportData controls = sampleReport();
    controls.rows.append({u"a\nb\r\nc\rd"_s, QString(QChar(QChar::ObjectReplacementCharacter)) + u"\u0000\u0007"_s,
                          u"\ufdd0\ufdd1\u2029"_s, u"\t"_s});
    controls.meta.append({u"سطر\nثان"_s, QString(QChar(QChar::ObjectReplacementCharacter))});
    QTest::newRow("line breaks and control characters") << controls << 1;
}

void TestPdfReport::badInputLaysOut()
{
    QFETCH(PdfReportData, data);
    QFETCH(int, minimumPages);
    const QByteArray pdf = pdf_report::buildReportPdf(data);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf_inspect::pageCount(pdf) >= minimumPages);
}

void TestPdfReport::cancelledPrintCallsNoHook()
{
    QStringList logged;
    pdf_report::onReportPrinted = [&](const QString &title) { logged.append(title); };
    const auto reset = qScopeGuard([] { pdf_report::onReportPrinted = nullptr; });
    RecordingPrintService printer(RecordingPrintService::Answer::cancel);
    awaitTask(pdf_report::printReport(sampleReport(), printer));
    QCOMPARE(printer.jobs().size(), 1);
    QCOMPARE(printer.jobs().first().name, u"سند استلام مخزون"_s);
    QVERIFY(!printer.jobs().first().printed);
    QVERIFY(logged.isEmpty());
}

void TestPdfReport::completedPrintCallsHookOnce()
{
    QStringList logged;
    pdf_report::onReportPrinted = [&](const QString &title) { logged.append(title); };
    const auto reset = qScopeGuard([] { pdf_report::onReportPrinted = nullptr; });
    RecordingPrintService printer;
    awaitTask(pdf_report::printReport(sampleReport(), printer));
    QCOMPARE(logged, QStringList{u"سند استلام مخزون"_s});
    QCOMPARE(printer.jobs().size(), 1);
    QVERIFY(printer.jobs().first().printed);
    // What reached the printer is the report itself, A4 with its footer.
    const QByteArray printed = printer.jobs().first().pdf;
    QCOMPARE(pdf_inspect::pageCount(printed), 1);
    QVERIFY(holds(pdf_inspect::text(printed, 1), u"زيت دوار الشمس"_s));

    // Without a hook a completed print is still fine.
    pdf_report::onReportPrinted = nullptr;
    awaitTask(pdf_report::printReport(sampleReport(), printer));
    QCOMPARE(printer.jobs().size(), 2);
    QCOMPARE(logged.size(), 1);
}

// A report lays out its text with the fonts of a QGuiApplication, which QTEST_MAIN
// makes in a program without Qt Widgets (no widget is needed).
QTEST_MAIN(TestPdfReport)
#include "test_pdf_report.moc"
