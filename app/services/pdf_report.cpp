#include "services/pdf_report.h"

#include <cmath>
#include <limits>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>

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
const QColor lineGrey(0xBD, 0xBD, 0xBD);
const QColor headingFill(0xEE, 0xEE, 0xEE);
constexpr QChar rli(0x2067);
constexpr QChar pdi(0x2069);
// Around a value: its own direction from its first strong letter, so a date or
// a code without letters keeps its left-to-right order inside an Arabic line.
constexpr QChar fsi(0x2068);

// A run of facts is laid out by us, not by line breaking: the gap between two
// facts is an empty inline object of an exact width.
constexpr int gapObjectType = QTextFormat::UserObject + 1;
constexpr int gapWidthProperty = QTextFormat::UserProperty + 1;

class GapObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        return {format.doubleProperty(gapWidthProperty), 0};
    }
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override {}
};

// Lengths in frame, table and block formats count in 1/96 inch and are scaled
// to the paint device by the layout; font sizes count in points.
qreal formatLength(qreal points)
{
    return points * 96.0 / 72.0;
}

// Server and user text becomes plain characters only: nothing that the text
// engine reads as structure (frame marks, object slots) survives, and line
// breaks stay inside their block.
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

struct Fonts {
    QFont regular;
    QFont bold;
};

// A label with its value, as one reads it in Arabic: "المجموع: 905". The
// label keeps its colon at its own end; the value is isolated, so a number or
// a code keeps its order and its sign, and never joins the colon.
QString labelled(const QString &label, const QString &value)
{
    return _nb(plainText(label + u":"_s, true)) + u' ' + fsi + _nb(plainText(value, true)) + pdi;
}

template<typename T>
QList<T> flip(QList<T> list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

class ReportLayout {
public:
    ReportLayout(const PdfReportData &data, QPagedPaintDevice &device);
    void paint();

private:
    qreal toDevice(qreal points) const { return points * m_device.logicalDpiY() / 72.0; }
    QTextCharFormat text(qreal size, bool strong) const;
    QTextBlockFormat block(Qt::Alignment align = Qt::AlignRight) const;
    void gap(qreal points) { m_pendingGap += points; }
    void closeGap();
    void closeGapBeforeFrame();
    void addLine(const QString &value, qreal size, bool strong);
    void addFacts();
    void addTable();
    void addTotals();
    void keepRowsWhole();
    void paintFooter(QPainter &painter, int page, int pages) const;

    const PdfReportData &m_data;
    QPagedPaintDevice &m_device;
    Fonts m_fonts;
    QTextDocument m_doc;
    QTextCursor m_cursor;
    GapObject m_gapObject;
    QTextTable *m_table = nullptr;
    qreal m_pendingGap = 0;
    qreal m_bodyHeight = 0;
    qreal m_footerHeight = 0;
};

ReportLayout::ReportLayout(const PdfReportData &data, QPagedPaintDevice &device)
    : m_data(data), m_device(device)
{
    m_fonts.regular = _font(app_assets::path(u"fonts/IBMPlexSansArabic-Regular.ttf"_s));
    m_fonts.bold = _font(app_assets::path(u"fonts/IBMPlexSansArabic-Bold.ttf"_s));
    m_fonts.bold.setWeight(QFont::Bold);

    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                         QMarginsF(marginPt, marginPt, marginPt, marginPt), QPageLayout::Point);
    if (!m_device.setPageLayout(a4)) {
        // A printer whose unprintable border is wider than our margins keeps its own.
        m_device.setPageSize(a4.pageSize());
        m_device.setPageOrientation(QPageLayout::Portrait);
        m_device.setPageMargins(a4.margins(), QPageLayout::Point);
    }

    m_doc.setUndoRedoEnabled(false);
    // No page size while the content is built: a document that has one lays
    // itself out again after every edit, the whole table after every cell.
    m_doc.setPageSize(QSizeF(0, 0));
    m_doc.documentLayout()->setPaintDevice(&m_device);
    m_doc.documentLayout()->registerHandler(gapObjectType, &m_gapObject);
    m_doc.setDocumentMargin(0);
    QFont base = m_fonts.regular;
    base.setPointSizeF(10);
    m_doc.setDefaultFont(base);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_doc.setDefaultTextOption(option);

    QFont footer = m_fonts.regular;
    footer.setPointSizeF(8);
    m_footerHeight = QFontMetricsF(footer, &m_device).height();
    m_bodyHeight = m_device.height() - m_footerHeight - toDevice(footerGapPt);

    m_cursor = QTextCursor(&m_doc);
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
    // The block left after the last part must not add a line of its own, which
    // could open a page that holds nothing but a footer.
    m_pendingGap = 0;
    closeGap();

    // The one layout of the finished content.
    m_doc.setPageSize(QSizeF(m_device.width(), m_bodyHeight));
    keepRowsWhole();
}

// The layout breaks a table row between its lines of text when the row does
// not fit at the foot of a page. A row broken that way has its text written
// twice (the text engine also draws the last line above the next page's top,
// clipped), and it reads badly on paper. A row that fits on one page is
// therefore moved whole to the next page: the row above it takes the rest of
// the page as bottom padding, which is what the layout itself does when a
// row's first lines no longer fit. A row taller than half a page still
// breaks, rather than leave most of a page empty.
void ReportLayout::keepRowsWhole()
{
    if (!m_table)
        return;
    QAbstractTextDocumentLayout *layout = m_doc.documentLayout();
    const qreal page = m_bodyHeight;
    const int columns = m_table->columns();
    auto span = [&](int row) {
        qreal top = std::numeric_limits<qreal>::max();
        qreal bottom = std::numeric_limits<qreal>::lowest();
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = m_table->cellAt(row, c);
            const QRectF first = layout->blockBoundingRect(cell.firstCursorPosition().block());
            const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
            top = std::min(top, first.top());
            bottom = std::max(bottom, last.bottom());
        }
        return std::pair{top, bottom};
    };
    // The first body row is never moved this way: the heading row above it
    // would stretch, and the layout moves the two together anyway.
    bool moved = false;
    for (int row = 2; row < m_table->rows(); ++row) {
        const auto [top, bottom] = span(row);
        const int topPage = int(std::floor(top / page));
        if (int(std::floor((bottom - 0.01) / page)) == topPage || bottom - top >= page / 2)
            continue;
        const qreal rest = (topPage + 1) * page - top;
        for (int c = 0; c < columns; ++c) {
            QTextTableCell above = m_table->cellAt(row - 1, c);
            QTextTableCellFormat format = above.format().toTableCellFormat();
            // Padding counts in format lengths, positions in device units.
            format.setBottomPadding(formatLength(cellPaddingPt) + (rest + 1) * 96.0 / m_device.logicalDpiY());
            above.setFormat(format);
        }
        moved = true;
    }
    // Edits lay the document out again only as far as they were asked for;
    // the pages need the whole of it.
    if (moved) {
        m_doc.setPageSize(QSizeF(0, 0));
        m_doc.setPageSize(QSizeF(m_device.width(), page));
    }
}

QTextCharFormat ReportLayout::text(qreal size, bool strong) const
{
    QFont font = strong ? m_fonts.bold : m_fonts.regular;
    font.setPointSizeF(size);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(Qt::black);
    return format;
}

QTextBlockFormat ReportLayout::block(Qt::Alignment align) const
{
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setAlignment(align | Qt::AlignAbsolute);
    return format;
}

// The cursor always rests on an empty block of the root frame. Vertical gaps
// are that block made exactly as tall as the gap: block margins are dropped at
// the top of a page and would lose the leading gap.
void ReportLayout::closeGap()
{
    QTextBlockFormat spacer;
    spacer.setLineHeight(formatLength(m_pendingGap), QTextBlockFormat::FixedHeight);
    m_cursor.setBlockFormat(spacer);
    m_pendingGap = 0;
}

// The layout skips the block right before a table (it anchors the table), so
// the gap gets a block of its own and the table an empty one of no height.
void ReportLayout::closeGapBeforeFrame()
{
    closeGap();
    QTextBlockFormat anchor;
    anchor.setLineHeight(0, QTextBlockFormat::FixedHeight);
    m_cursor.insertBlock(anchor);
}

void ReportLayout::addLine(const QString &value, qreal size, bool strong)
{
    closeGap();
    m_cursor.insertBlock(block(), text(size, strong));
    m_cursor.insertText(_nb(plainText(value, false)));
    m_cursor.insertBlock();
}

void ReportLayout::addFacts()
{
    closeGapBeforeFrame();
    const QTextCharFormat format = text(10, false);
    const QFontMetricsF metrics(format.font(), &m_device);
    // Inner width of the box, with a little slack so that a run measured as
    // fitting is never wrapped by the text engine.
    const qreal inner = m_device.width() - 2 * toDevice(1 + 8) - toDevice(1);
    const qreal between = toDevice(24);

    QList<QList<QString>> runs;
    qreal used = 0;
    for (const auto &[label, value] : m_data.meta) {
        const QString fact = labelled(label, value);
        const qreal width = metrics.horizontalAdvance(rli + fact + pdi);
        if (runs.isEmpty() || used + between + width > inner) {
            runs.append({fact});
            used = width;
        } else {
            runs.last().append(fact);
            used += between + width;
        }
    }

    QTextFrameFormat box;
    box.setBorder(formatLength(1));
    box.setBorderBrush(lineGrey);
    box.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    box.setPadding(formatLength(8));
    box.setMargin(0);
    box.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    m_cursor.insertFrame(box);

    QTextCharFormat gapFormat;
    gapFormat.setObjectType(gapObjectType);
    gapFormat.setProperty(gapWidthProperty, between);
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QTextBlockFormat runFormat = block();
        if (r > 0) {
            runFormat.setTopMargin(formatLength(6));
            m_cursor.insertBlock(runFormat, format);
        } else {
            m_cursor.setBlockFormat(runFormat);
            m_cursor.setBlockCharFormat(format);
        }
        for (qsizetype i = 0; i < runs[r].size(); ++i) {
            if (i > 0)
                m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), gapFormat);
            // Each fact is isolated, so that the Latin or numeric end of one
            // fact never joins the start of its neighbour in reordering.
            m_cursor.insertText(rli + runs[r][i] + pdi, format);
        }
    }
    m_cursor = m_doc.rootFrame()->lastCursorPosition();
}

void ReportLayout::addTable()
{
    closeGapBeforeFrame();
    const qsizetype count = m_data.columns.size();
    QList<bool> numeric(count, false);
    for (int index : m_data.numericColumns) {
        if (index >= 0 && index < count)
            numeric[count - index - 1] = true;
    }

    QTextTableFormat format;
    format.setHeaderRowCount(1);
    // Without collapsing, the table and every cell each draw their own border,
    // side by side with no spacing: two quarter-point lines make every line,
    // outer and inner, half a point. Collapsed borders would do the same with
    // a neighbour lookup per cell edge, which costs more than the rest of the
    // layout together.
    format.setBorder(formatLength(0.25));
    format.setBorderBrush(lineGrey);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setCellPadding(formatLength(cellPaddingPt));
    format.setMargin(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Columns are reversed by us; the table itself runs left to right.
    format.setLayoutDirection(Qt::LeftToRight);
    QTextTable *table = m_cursor.insertTable(int(m_data.rows.size()) + 1, int(count), format);
    m_table = table;

    QList<QTextBlockFormat> alignments;
    for (qsizetype d = 0; d < count; ++d)
        alignments.append(block(numeric[d] ? Qt::AlignLeft : Qt::AlignRight));
    const QTextCharFormat headingText = text(9, true);
    const QTextCharFormat bodyText = text(9, false);
    // A cell's format is the character format of its first block, so it also
    // carries the font of an empty cell's line.
    auto cellFormat = [](const QTextCharFormat &textFormat) {
        QTextTableCellFormat cell;
        cell.merge(textFormat);
        cell.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        return cell;
    };
    QTextTableCellFormat headingCell = cellFormat(headingText);
    headingCell.setBackground(headingFill);
    const QTextTableCellFormat bodyCell = cellFormat(bodyText);

    auto fillRow = [&](int row, const QStringList &cells, const QTextTableCellFormat &cellFormat,
                       const QTextCharFormat &textFormat) {
        for (qsizetype d = 0; d < count; ++d) {
            QTextTableCell cell = table->cellAt(row, int(d));
            cell.setFormat(cellFormat);
            QTextCursor at = cell.firstCursorPosition();
            at.setBlockFormat(alignments[d]);
            const qsizetype source = count - d - 1;
            if (source < cells.size())
                at.insertText(fsi + _nb(plainText(cells[source], false)) + pdi, textFormat);
        }
    };
    fillRow(0, m_data.columns, headingCell, headingText);
    for (qsizetype r = 0; r < m_data.rows.size(); ++r)
        fillRow(int(r) + 1, m_data.rows[r], bodyCell, bodyText);
    // The layout gives the block right after a table no height of its own, so
    // the gap below the table gets the block after that one.
    m_cursor = m_doc.rootFrame()->lastCursorPosition();
    QTextBlockFormat after;
    after.setLineHeight(0, QTextBlockFormat::FixedHeight);
    m_cursor.setBlockFormat(after);
    m_cursor.insertBlock();
}

void ReportLayout::addTotals()
{
    const QTextCharFormat format = text(10, true);
    for (const auto &[label, value] : m_data.totals) {
        gap(2);
        closeGap();
        m_cursor.insertBlock(block(), format);
        // The label at the right edge, its value after it.
        m_cursor.insertText(rli + labelled(label, value) + pdi);
        m_cursor.insertBlock();
    }
}

void ReportLayout::paintFooter(QPainter &painter, int page, int pages) const
{
    QFont font = m_fonts.regular;
    font.setPointSizeF(8);
    // Left to right on purpose: right to left, "1 / 3" would show as "3 / 1".
    // The counter is figures, not words: it stands a little apart (an em
    // around the slash), so that it also reads "1 / 3" in a copy of the text.
    const QString apart = u"\u2002\u2002"_s;
    QTextLayout line(QString::number(page) + apart + u'/' + apart + QString::number(pages), font, &m_device);
    QTextOption option(Qt::AlignHCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    line.setTextOption(option);
    line.beginLayout();
    QTextLine only = line.createLine();
    only.setLineWidth(m_device.width());
    line.endLayout();
    painter.setPen(Qt::black);
    line.draw(&painter, QPointF(0, m_device.height() - m_footerHeight));
}

void ReportLayout::paint()
{
    const int pages = std::max(1, m_doc.pageCount());
    QPainter painter;
    if (!painter.begin(&m_device))
        throw PdfReportError(u"تعذّر إنشاء ملف التقرير."_s);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !m_device.newPage())
            throw PdfReportError(u"تعذّر إنشاء صفحة جديدة في التقرير."_s);
        const QRectF view(0, page * m_bodyHeight, m_device.width(), m_bodyHeight);
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws every line that touches its clip, so a line that
        // ends exactly at a page's edge would also be written, invisible, at
        // the top of the next page, where a search or a copy of the text finds
        // it twice. Lines never straddle an edge (the layout moves them to the
        // next page), so a clip a hair inside the page keeps each on its own.
        const qreal hair = toDevice(0.5);
        context.clip = view.adjusted(0, hair, 0, -hair);
        context.palette.setColor(QPalette::Text, Qt::black);
        m_doc.documentLayout()->draw(&painter, context);
        painter.restore();
        paintFooter(painter, page + 1, pages);
    }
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

QCoro::Task<> printReport(PdfReportData data, platform::PrintService &printService)
{
    const QString title = data.title;
    platform::PrintService::Paint paint = [report = std::move(data)](QPagedPaintDevice &device) {
        paintReport(report, device);
    };
    auto printing = printService.print(title, std::move(paint));
    const bool printed = co_await std::move(printing);
    if (printed && onReportPrinted)
        onReportPrinted(title);
}

} // namespace pdf_report

#include "pdf_report.moc"
