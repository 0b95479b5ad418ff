#include "services/pdf_report.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include "platform/app_assets.h"
#include "platform/print_service.h"

using namespace Qt::StringLiterals;

PdfReportError::PdfReportError(QString message)
    : PanelError(std::move(message))
{
}

namespace pdf_report {

std::function<void(const QString &title)> onReportPrinted;

namespace {

constexpr qreal marginPt = 28;
constexpr qreal footerGapPt = 6;
constexpr qreal cellPaddingPt = 5;
constexpr qreal tableLinePt = 0.5;
constexpr qreal boxBorderPt = 1;
constexpr qreal boxPaddingPt = 8;
constexpr qreal factGapPt = 24;
constexpr qreal runGapPt = 6;
constexpr qreal totalGapPt = 2;
const QColor lineGrey(0xBD, 0xBD, 0xBD);
const QColor headingFill(0xEE, 0xEE, 0xEE);
constexpr QChar rli(0x2067);
constexpr QChar pdi(0x2069);
// Around a value: its own direction from its first strong letter, so a date or
// a code without letters keeps its left-to-right order inside an Arabic line.
constexpr QChar fsi(0x2068);

// Server and user text becomes plain characters only: no control character
// reaches the text engine, and line breaks stay inside their text.
QString plainText(const QString &text, bool singleLine)
{
    QString out;
    out.reserve(text.size());
    const QChar lineBreak = singleLine ? QChar(u' ') : QChar(QChar::LineSeparator);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += lineBreak;
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += lineBreak;
        } else if (c == u'\t') {
            out += u' ';
        } else if (c < 0x20 || c == 0x7f || c == QChar::ObjectReplacementCharacter || c == 0xfdd0 || c == 0xfdd1
                   || c == 0xfffe || c == 0xffff) {
            continue;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QFont _font(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw PdfReportError(u"تعذّر قراءة خط التقرير، فلم يُنشأ الملف."_s);
    // The faces are registered once per process, shared with the screens; the
    // file itself is checked on every build.
    if (!app_assets::registerFonts())
        throw PdfReportError(u"خط التقرير تالف، فلم يُنشأ الملف."_s);
    QFont font(app_assets::fontFamily());
    // Every glyph comes from the two bundled faces; a character they lack is
    // never fetched from a system font (spaces they lack are synthesised).
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// A label with its value, as one reads it in Arabic: "المجموع: 905". The
// label keeps its colon at its own end; the value is isolated, so a number or
// a code keeps its order and its sign, and never joins the colon.
QString labelled(const QString &label, const QString &value)
{
    return _nb(plainText(label + u":"_s, true)) + u' ' + fsi + _nb(plainText(value, true)) + pdi;
}

// One text of the report, shaped once. Breaking it into lines again for
// another width reuses the shaping, which is most of a text's cost.
class Text {
public:
    Text(const QString &text, const QFont &font, QPaintDevice *device, Qt::Alignment align,
         Qt::LayoutDirection direction = Qt::RightToLeft)
        : m_layout(text, font, device)
    {
        QTextOption option(align | Qt::AlignAbsolute);
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
    }

    // Breaks the text into lines of `width`, stacked from 0; returns their height.
    qreal breakInto(qreal width)
    {
        m_width = width;
        m_height = 0;
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
        }
        m_layout.endLayout();
        // What the text needs on one line is read at its first breaking, at
        // the widest: the engine reckons it afresh with every breaking.
        if (m_natural < 0)
            m_natural = m_layout.maximumWidth();
        return m_height;
    }

    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    int lineCount() const { return m_layout.lineCount(); }
    qreal lineTop(int line) const { return m_layout.lineAt(line).y(); }
    qreal lineHeight(int line) const { return m_layout.lineAt(line).height(); }
    // The whole text on one line.
    qreal naturalWidth() const { return std::max<qreal>(0, m_natural); }
    // The widest word: every word on a line of its own. Leaves the text
    // broken that way; break it again before drawing.
    qreal widestWord()
    {
        QTextOption option = m_layout.textOption();
        const QTextOption::WrapMode wrap = option.wrapMode();
        option.setWrapMode(QTextOption::WordWrap);
        m_layout.setTextOption(option);
        breakInto(0);
        qreal widest = 0;
        for (int line = 0; line < lineCount(); ++line)
            widest = std::max(widest, lineWidth(line));
        option.setWrapMode(wrap);
        m_layout.setTextOption(option);
        return widest;
    }
    qreal lineWidth(int line) const { return m_layout.lineAt(line).naturalTextWidth(); }

    // Draws one line with the text's origin (its first line's top left) at `origin`.
    void drawLine(QPainter &painter, int line, const QPointF &origin) const { m_layout.lineAt(line).draw(&painter, origin); }

private:
    QTextLayout m_layout;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_natural = -1;
};

// Where the content stands: pages of the body's height stacked one after the
// other, and the place the next piece goes.
class Flow {
public:
    explicit Flow(qreal pageHeight) : m_pageHeight(pageHeight) {}

    int page() const { return m_page; }
    qreal y() const { return m_y; }
    qreal pageHeight() const { return m_pageHeight; }
    bool atTop() const { return m_y <= 0; }
    // A hair of slack, so that a piece measured as fitting to the last device
    // unit is not pushed to the next page by rounding.
    bool fits(qreal height) const { return m_y + height <= m_pageHeight + 0.01; }
    void newPage()
    {
        ++m_page;
        m_y = 0;
    }
    void advance(qreal height) { m_y += height; }
    // An unbreakable piece: on this page when it fits or the page is still
    // empty, else at the top of the next one. Returns its top.
    qreal place(qreal height)
    {
        if (!atTop() && !fits(height))
            newPage();
        const qreal at = m_y;
        m_y += height;
        return at;
    }

private:
    qreal m_pageHeight;
    int m_page = 0;
    qreal m_y = 0;
};

// What the painting does, in order: fills and lines of text, each on its page.
struct Stroke {
    int page = 0;
    const Text *text = nullptr;   // null: a filled rectangle
    int line = 0;
    QRectF rect;                  // the fill; for a line its origin is the top left
    bool heading = false;         // the heading row's fill, else the line grey
};

// The report laid out by hand over QTextLayout: every text is shaped once,
// every line is placed once on one page by the report's own page flow, and the
// painter draws each line there and nowhere else. A general text document
// would lay the table out again for each page break it meets and draws the
// lines of a paragraph on both sides of a page's edge, clipped; here a row
// is moved whole or broken between its lines, and the text layer holds every
// word once.
//
// It touches nothing that belongs to the window's thread: the fonts come from
// Qt's font database (guarded by Qt for every thread), QTextLayout is
// reentrant, and a QPdfWriter or a QPrinter may be painted on from another
// thread as long as one thread paints it at a time. The print service runs it
// on a worker for that reason.
class ReportLayout {
public:
    ReportLayout(const PdfReportData &data, QPagedPaintDevice &device);
    void paint();

private:
    qreal toDevice(qreal points) const { return points * m_device.logicalDpiY() / 72.0; }
    QFont font(qreal size, bool strong) const;
    Text &text(const QString &value, qreal size, bool strong, Qt::Alignment align = Qt::AlignRight);
    void fill(int page, const QRectF &rect, bool heading = false) { m_strokes.push_back({page, nullptr, 0, rect, heading}); }
    void draw(int page, const Text &text, int line, const QPointF &origin)
    {
        m_strokes.push_back({page, &text, line, QRectF(origin, QSizeF()), false});
    }
    void gap(qreal points) { m_pendingGap += points; }
    void closeGap();
    void addLines(const Text &text);
    void addLine(const QString &value, qreal size, bool strong);
    void addFacts();
    void addTable();
    void addTotals();
    void paintFooter(QPainter &painter, int page, int pages) const;

    const PdfReportData &m_data;
    QPagedPaintDevice &m_device;
    QFont m_regular;
    QFont m_bold;
    std::deque<Text> m_texts;
    std::vector<Stroke> m_strokes;
    qreal m_width = 0;
    qreal m_bodyHeight = 0;
    qreal m_footerHeight = 0;
    qreal m_pendingGap = 0;
    Flow m_flow{0};
};

ReportLayout::ReportLayout(const PdfReportData &data, QPagedPaintDevice &device)
    : m_data(data), m_device(device)
{
    m_regular = _font(app_assets::path(u"fonts/IBMPlexSansArabic-Regular.ttf"_s));
    m_bold = _font(app_assets::path(u"fonts/IBMPlexSansArabic-Bold.ttf"_s));
    m_bold.setWeight(QFont::Bold);

    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                         QMarginsF(marginPt, marginPt, marginPt, marginPt), QPageLayout::Point);
    if (!m_device.setPageLayout(a4)) {
        // A printer whose unprintable border is wider than our margins keeps its own.
        m_device.setPageSize(a4.pageSize());
        m_device.setPageOrientation(QPageLayout::Portrait);
        m_device.setPageMargins(a4.margins(), QPageLayout::Point);
    }

    m_width = m_device.width();
    m_footerHeight = QFontMetricsF(font(8, false), &m_device).height();
    m_bodyHeight = m_device.height() - m_footerHeight - toDevice(footerGapPt);
    m_flow = Flow(m_bodyHeight);

    if (m_data.header)
        addLine(*m_data.header, 12, true);
    gap(4);
    addLine(m_data.title, 18, true);
    if (m_data.subtitle)
        addLine(*m_data.subtitle, 10, false);
    gap(10);
    if (!m_data.meta.isEmpty())
        addFacts();
    gap(10);
    if (!m_data.columns.isEmpty())
        addTable();
    gap(10);
    addTotals();
    // A gap after the last part would only push an empty page.
}

QFont ReportLayout::font(qreal size, bool strong) const
{
    QFont font = strong ? m_bold : m_regular;
    font.setPointSizeF(size);
    return font;
}

Text &ReportLayout::text(const QString &value, qreal size, bool strong, Qt::Alignment align)
{
    return m_texts.emplace_back(value, font(size, strong), &m_device, align);
}

// A gap stands on its own, also at the top of a page: the title keeps its 4 pt
// there, and the first total its 2 pt under a table that ended a page.
void ReportLayout::closeGap()
{
    if (m_pendingGap > 0)
        m_flow.place(toDevice(m_pendingGap));
    m_pendingGap = 0;
}

void ReportLayout::addLines(const Text &text)
{
    for (int line = 0; line < text.lineCount(); ++line) {
        const qreal top = m_flow.place(text.lineHeight(line));
        draw(m_flow.page(), text, line, QPointF(0, top - text.lineTop(line)));
    }
}

void ReportLayout::addLine(const QString &value, qreal size, bool strong)
{
    closeGap();
    Text &line = text(_nb(plainText(value, false)), size, strong);
    line.breakInto(m_width);
    addLines(line);
}

// The facts stand side by side in runs from the right, each run as wide as
// the box; the box is drawn around its part on every page it reaches.
void ReportLayout::addFacts()
{
    closeGap();
    const qreal border = toDevice(boxBorderPt);
    const qreal padding = toDevice(boxPaddingPt);
    const qreal inner = m_width - 2 * (border + padding);
    // With a little slack, so that a run measured as fitting never wraps.
    const qreal room = inner - toDevice(1);
    const qreal between = toDevice(factGapPt);

    struct Run {
        QList<const Text *> facts;
        qreal height = 0;
    };
    QList<Run> runs;
    qreal used = 0;
    for (const auto &[label, value] : m_data.meta) {
        // Each fact is isolated, so that the Latin or numeric end of one fact
        // never joins the start of its neighbour in reordering.
        Text &fact = text(rli + labelled(label, value) + pdi, 10, false);
        fact.breakInto(inner);
        const qreal width = fact.naturalWidth();
        if (runs.isEmpty() || used + between + width > room) {
            runs.append({{&fact}, fact.height()});
            used = width;
        } else {
            runs.last().facts.append(&fact);
            runs.last().height = std::max(runs.last().height, fact.height());
            used += between + width;
        }
    }

    const qreal closing = padding + border;
    qreal top = 0;
    auto openBox = [&] {
        top = m_flow.y();
        m_flow.advance(border + padding);
    };
    auto closeBox = [&] {
        m_flow.advance(closing);
        const qreal height = m_flow.y() - top;
        const int page = m_flow.page();
        fill(page, QRectF(0, top, m_width, border));
        fill(page, QRectF(0, m_flow.y() - border, m_width, border));
        fill(page, QRectF(0, top, border, height));
        fill(page, QRectF(m_width - border, top, border, height));
    };
    const Text &first = *runs.first().facts.first();
    if (!m_flow.atTop() && !m_flow.fits(border + padding + first.lineHeight(0) + closing))
        m_flow.newPage();
    openBox();
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const Run &run = runs[r];
        // A run of several facts is one line; a fact alone may wrap, and then
        // its lines flow over pages one by one.
        const int lines = run.facts.size() == 1 ? run.facts.first()->lineCount() : 1;
        for (int line = 0; line < lines; ++line) {
            const qreal above = r > 0 && line == 0 ? toDevice(runGapPt) : 0;
            const qreal height = run.facts.size() == 1 ? run.facts.first()->lineHeight(line) : run.height;
            qreal at = m_flow.y() + above;
            if (!m_flow.fits(above + height + closing)) {
                closeBox();
                m_flow.newPage();
                openBox();
                at = m_flow.y();
            }
            qreal right = m_width - border - padding;
            for (const Text *fact : run.facts) {
                const qreal origin = at - fact->lineTop(line);
                draw(m_flow.page(), *fact, line, QPointF(right - inner, origin));
                right -= fact->lineWidth(0) + between;
            }
            m_flow.advance(at + height - m_flow.y());
        }
    }
    closeBox();
}

void ReportLayout::addTable()
{
    closeGap();
    const int count = int(m_data.columns.size());
    QList<bool> numeric(count, false);
    for (int index : m_data.numericColumns) {
        if (index >= 0 && index < count)
            numeric[count - index - 1] = true;
    }
    const qreal line = toDevice(tableLinePt);
    const qreal padding = toDevice(cellPaddingPt);
    // The widest a cell's text can be: the table's one column.
    const qreal widest = std::max<qreal>(1, m_width - 2 * line - 2 * padding);

    // Cells in displayed order: the first column stands at the right edge.
    auto makeRow = [&](const QStringList &cells, bool strong) {
        QList<Text *> row;
        row.reserve(count);
        for (int d = 0; d < count; ++d) {
            const qsizetype source = count - d - 1;
            const QString value = source < cells.size() ? _nb(plainText(cells[source], false)) : QString();
            // A cell reads in the direction of its first letter, as if it
            // were isolated in the right-to-left page: a code or a date with
            // no letter keeps its left-to-right order. Set as the text's own
            // direction rather than with isolating marks, which would cut
            // every cell into three runs for the shaper.
            const Qt::LayoutDirection direction = value.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
            Text &cell = m_texts.emplace_back(value, font(9, strong), &m_device,
                                              numeric[d] ? Qt::AlignLeft : Qt::AlignRight, direction);
            cell.breakInto(widest);
            row.append(&cell);
        }
        return row;
    };
    const QList<Text *> heading = makeRow(m_data.columns, true);
    QList<QList<Text *>> rows;
    rows.reserve(m_data.rows.size());
    for (const QStringList &cells : m_data.rows)
        rows.append(makeRow(cells, false));

    // Column widths follow their contents: every column gets its widest word,
    // the room left goes to the columns that would wrap, in proportion to
    // what they lack, and what is left after every text fits on its line is
    // shared out evenly.
    QList<qreal> least(count, 0), most(count, 0);
    for (int d = 0; d < count; ++d)
        most[d] = heading[d]->naturalWidth();
    for (const QList<Text *> &row : std::as_const(rows)) {
        for (int d = 0; d < count; ++d)
            most[d] = std::max(most[d], row[d]->naturalWidth());
    }
    const qreal room = m_width - (count + 1) * line - count * 2 * padding;
    qreal leastSum = 0, mostSum = 0;
    for (int d = 0; d < count; ++d)
        mostSum += most[d];
    // Words are measured only for a table too wide for its texts' lines.
    if (mostSum > room) {
        for (int d = 0; d < count; ++d)
            least[d] = heading[d]->widestWord();
        for (const QList<Text *> &row : std::as_const(rows)) {
            for (int d = 0; d < count; ++d)
                least[d] = std::max(least[d], row[d]->widestWord());
        }
        for (int d = 0; d < count; ++d)
            leastSum += least[d];
    }
    QList<qreal> widths(count, 0);
    for (int d = 0; d < count; ++d) {
        if (mostSum <= room)
            widths[d] = most[d] + (room - mostSum) / count;
        else if (leastSum <= room && mostSum > leastSum)
            widths[d] = least[d] + (room - leastSum) * (most[d] - least[d]) / (mostSum - leastSum);
        else
            widths[d] = leastSum > 0 ? room * least[d] / leastSum : room / count;
    }
    QList<qreal> lefts(count, 0);
    qreal x = 0;
    for (int d = 0; d < count; ++d) {
        lefts[d] = x + line + padding;
        x += line + widths[d] + 2 * padding;
    }
    // A text wider than its column breaks into lines of the column's width.
    auto fit = [&](const QList<Text *> &row) {
        qreal height = 0;
        for (int d = 0; d < count; ++d) {
            if (row[d]->naturalWidth() > widths[d] + 0.01)
                row[d]->breakInto(widths[d]);
            else if (mostSum > room)
                row[d]->breakInto(widest);
            height = std::max(height, row[d]->height());
        }
        return height + 2 * padding;
    };
    // Where a line of a cell's text starts: its text was broken at its own
    // width, and aligns within the column.
    auto originX = [&](const Text &cell, int d) {
        return cell.width() > widths[d] + 0.01 && !numeric[d] ? lefts[d] + widths[d] - cell.width() : lefts[d];
    };
    const qreal headingHeight = fit(heading);
    QList<qreal> heights;
    heights.reserve(rows.size());
    for (const QList<Text *> &row : std::as_const(rows))
        heights.append(fit(row));

    // The lines of one row's cells, each cell's block centred in `height`.
    auto placeRow = [&](const QList<Text *> &row, qreal top, qreal height) {
        for (int d = count - 1; d >= 0; --d) {
            const Text &cell = *row[d];
            const qreal y = top + (height - cell.height()) / 2;
            for (int l = 0; l < cell.lineCount(); ++l)
                draw(m_flow.page(), cell, l, QPointF(originX(cell, d), y));
        }
    };
    // The grid of one page's part of the table: a rule above each row and
    // below the last, and the columns' rules from its top to its bottom.
    qreal partTop = 0;
    auto rule = [&] {
        fill(m_flow.page(), QRectF(0, m_flow.y(), m_width, line));
        m_flow.advance(line);
    };
    auto openPart = [&] {
        partTop = m_flow.y();
        rule();
        fill(m_flow.page(), QRectF(line, m_flow.y(), m_width - 2 * line, headingHeight), true);
        placeRow(heading, m_flow.y(), headingHeight);
        m_flow.advance(headingHeight);
        rule();
    };
    auto closePart = [&] {
        qreal at = 0;
        for (int d = 0; d <= count; ++d) {
            fill(m_flow.page(), QRectF(at, partTop, line, m_flow.y() - partTop));
            if (d < count)
                at += line + widths[d] + 2 * padding;
        }
    };
    const qreal headingPart = 2 * line + headingHeight;
    // A row at least half a page tall breaks between its lines rather than
    // leave most of a page empty; every other row is moved whole.
    const qreal tall = m_bodyHeight / 2;
    const qreal firstRow = rows.isEmpty() || heights.first() >= tall ? 0 : heights.first() + line;
    if (!m_flow.atTop() && !m_flow.fits(headingPart + firstRow))
        m_flow.newPage();
    openPart();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<Text *> &row = rows[r];
        const qreal height = heights[r];
        if (m_flow.fits(height + line)) {
            placeRow(row, m_flow.y(), height);
            m_flow.advance(height);
            rule();
            continue;
        }
        if (height >= tall) {
            // Part by part, a page each: each cell's next lines as far as
            // the page goes. Every line is drawn once, on its own page.
            QList<int> next(count, 0);
            for (;;) {
                const qreal room = m_flow.pageHeight() - m_flow.y() - 2 * padding - line;
                qreal used = 0;
                bool rest = false;
                QList<int> upTo = next;
                for (int d = 0; d < count; ++d) {
                    const Text &cell = *row[d];
                    qreal taken = 0;
                    while (upTo[d] < cell.lineCount() && taken + cell.lineHeight(upTo[d]) <= room + 0.01) {
                        taken += cell.lineHeight(upTo[d]);
                        ++upTo[d];
                    }
                    used = std::max(used, taken);
                    rest = rest || upTo[d] < cell.lineCount();
                }
                if (used <= 0 && rest) {
                    closePart();
                    m_flow.newPage();
                    openPart();
                    continue;
                }
                const qreal top = m_flow.y() + padding;
                for (int d = count - 1; d >= 0; --d) {
                    const Text &cell = *row[d];
                    if (next[d] >= upTo[d])
                        continue;
                    // A cell wholly in this part is centred in it; the lines
                    // of one that runs on start at the part's top.
                    const bool whole = next[d] == 0 && upTo[d] == cell.lineCount();
                    const qreal shift = cell.lineTop(next[d]) - (whole ? (used - cell.height()) / 2 : 0);
                    for (int l = next[d]; l < upTo[d]; ++l)
                        draw(m_flow.page(), cell, l, QPointF(originX(cell, d), top - shift));
                }
                next = upTo;
                m_flow.advance(used + 2 * padding);
                rule();
                if (!rest)
                    break;
                closePart();
                m_flow.newPage();
                openPart();
            }
            continue;
        }
        closePart();
        m_flow.newPage();
        openPart();
        placeRow(row, m_flow.y(), height);
        m_flow.advance(height);
        rule();
    }
    closePart();
}

void ReportLayout::addTotals()
{
    for (const auto &[label, value] : m_data.totals) {
        gap(totalGapPt);
        closeGap();
        // The label at the right edge, its value after it.
        Text &total = text(rli + labelled(label, value) + pdi, 10, true);
        total.breakInto(m_width);
        addLines(total);
    }
}

void ReportLayout::paintFooter(QPainter &painter, int page, int pages) const
{
    // Left to right on purpose: right to left, "1 / 3" would show as "3 / 1".
    // The counter is figures, not words: it stands a little apart (an em
    // around the slash), so that it also reads "1 / 3" in a copy of the text.
    const QString apart = u"\u2002\u2002"_s;
    QTextLayout line(QString::number(page) + apart + u'/' + apart + QString::number(pages), font(8, false), &m_device);
    QTextOption option(Qt::AlignHCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    line.setTextOption(option);
    line.beginLayout();
    QTextLine only = line.createLine();
    only.setLineWidth(m_width);
    line.endLayout();
    line.draw(&painter, QPointF(0, m_device.height() - m_footerHeight));
}

void ReportLayout::paint()
{
    int pages = 1;
    for (const Stroke &stroke : m_strokes)
        pages = std::max(pages, stroke.page + 1);
    QPainter painter;
    if (!painter.begin(&m_device))
        throw PdfReportError(u"تعذّر إنشاء ملف التقرير."_s);
    painter.setPen(Qt::black);
    int page = 0;
    auto turnPage = [&] {
        paintFooter(painter, page + 1, pages);
        if (!m_device.newPage())
            throw PdfReportError(u"تعذّر إنشاء صفحة جديدة في التقرير."_s);
        ++page;
    };
    for (const Stroke &stroke : m_strokes) {
        while (page < stroke.page)
            turnPage();
        if (stroke.text)
            stroke.text->drawLine(painter, stroke.line, stroke.rect.topLeft());
        else
            painter.fillRect(stroke.rect, stroke.heading ? headingFill : lineGrey);
    }
    while (page < pages - 1)
        turnPage();
    paintFooter(painter, page + 1, pages);
    if (!painter.end())
        throw PdfReportError(u"تعذّر إنهاء ملف التقرير."_s);
}

} // namespace

QString _nb(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
            continue;
        out += c;
    }
    return out;
}

void paintReport(const PdfReportData &data, QPagedPaintDevice &device)
{
    ReportLayout layout(data, device);
    layout.paint();
}

QByteArray buildReportPdf(const PdfReportData &data)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(data.title);
        writer.setCreator(u"كورفان — لوحة الإدارة"_s);
        paintReport(data, writer);
    }
    if (bytes.isEmpty())
        throw PdfReportError(u"تعذّر إنشاء ملف التقرير."_s);
    return bytes;
}

QCoro::Task<> printReport(PdfReportData data, platform::PrintService &printService, std::function<void()> preparing)
{
    const QString title = data.title;
    // The painting runs on a worker: the notice goes back to this thread
    // through its event loop, queued before the painting's end is. `here`
    // lives until the print completed, which is after the painting returned,
    // and a notice still queued then goes with it.
    QObject here;
    QObject *back = &here;
    platform::PrintService::Paint paint = [report = std::move(data), preparing, back](QPagedPaintDevice &device) {
        if (preparing)
            QMetaObject::invokeMethod(back, preparing, Qt::QueuedConnection);
        paintReport(report, device);
    };
    auto printing = printService.print(title, std::move(paint));
    const bool printed = co_await std::move(printing);
    if (printed && onReportPrinted)
        onReportPrinted(title);
}

} // namespace pdf_report

