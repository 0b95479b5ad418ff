/*
 * Turns the server answers for the dashboard into chart cards and short tables. Both containers
 * reconcile: an update builds plain specs from the answers, matches them by title to the widgets
 * it already holds, refreshes the matches, creates what is new, deletes what is gone and lays the
 * rest out in spec order. The title is therefore the identity of a card or section, and two specs
 * of one update must not share it. A card holds its figures twice, as a drawn chart and as a table
 * of texts, and shows one of them. The charts take new data in place, so a refresh does not
 * rebuild them.
 */
#include "screens/shell/dashboard/dashboard_charts.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedBarSeries>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "screens/inventory/inventory_area.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// The formatter takes JSON, so the plain number is wrapped first. The signature fits
// HorizontalBars::Format, which lets this serve as the default format of the bars.
QString moneyOf(double value) { return text_format::money(Json(value)); }
QString qtyOf(double value) { return text_format::qty(Json(value)); }

// The key is looked for before it is read, because a const JSON object must not be indexed by an
// absent key. Anything that is not an object, or lacks the key, reaches the conversion as null.
double num(const Json &object, const char *key)
{
    return dashboard_data::_num(object.is_object() && object.contains(key) ? object[key] : Json());
}

// Right to left inside the chart's left-to-right labels, so "10 ألف" reads as Arabic.
QString rtl(const QString &text)
{
    // U+202B opens a right-to-left run and U+202C closes it. An empty text stays empty, so that a
    // label left blank does not turn into two invisible characters.
    return text.isEmpty() ? text : QChar(0x202B) + text + QChar(0x202C);
}

} // namespace

// ---- DashboardAnswers -----------------------------------------------------

Json DashboardAnswers::summary() const
{
    // Without the inventory answer this is an empty object and not null, so callers can look for a
    // list in it without testing for the answer first.
    return inventory ? JsonRead::obj(*inventory, "summary") : Json::object();
}

Json DashboardAnswers::kpis() const
{
    return purchasing ? JsonRead::obj(*purchasing, "kpis") : Json::object();
}

// ---- ChartCard ------------------------------------------------------------

ChartCard::ChartCard(Figures figures, QWidget *chart, QWidget *parent)
    : ZvCard(nullptr, QMargins(16, 16, 16, 16), {}, parent)
    , m_chart(chart)
    , m_title(new ElidedLabel({}, ZV::titleLg(), 2))
    , m_subtitle(new ElidedLabel({}, ZV::bodySm(), 2))
    , m_toggle(new QToolButton)
    , m_legend(new ChartLegend)
    , m_area(new QWidget)
    , m_stack(new QVBoxLayout(m_area))
    , m_table(new ZvTable)
{
    setObjectName(u"chartCard"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    head->addLayout(texts, 1);
    m_toggle->setObjectName(u"chartToggle"_s);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    // The card keeps the chosen form in m_showTable, and setFigures leaves it alone, so a refresh
    // of the data does not throw the user back to the chart.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setShowTable(!m_showTable); });
    head->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addLayout(head);

    // The legend keeps 8 above it; hidden without entries, it takes no room.
    m_legend->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_legend);
    column->addSpacing(16);

    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // The card takes over the chart it was given. Chart and table sit in one plain box layout,
    // which gives a hidden widget no room; a stacked layout would size itself for its pages
    // together.
    m_chart->setParent(m_area);
    m_stack->addWidget(m_chart);
    auto *scroll = new QScrollArea;
    m_tableScroll = scroll;
    scroll->setObjectName(u"chartTable"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The table scrolls sideways by itself when its values need it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long table scrolls downwards inside this height instead of stretching the card.
    scroll->setFixedHeight(260);
    auto *tablePage = new QWidget;
    auto *tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->addWidget(m_table);
    // The scroll area stretches its page to the full height, so the stretch holds a short table at
    // the top.
    tableColumn->addStretch(1);
    scroll->setWidget(tablePage);
    m_stack->addWidget(scroll);
    column->addWidget(m_area);
    setChild(content);

    // As tall as its content: cards beside a taller one keep their own height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The figures go in before the form is chosen: the table has no columns yet, which makes this
    // first call fill it whatever the figures are.
    setFigures(std::move(figures));
    setShowTable(false);
}

void ChartCard::setFigures(Figures figures)
{
    // The comparison has to come before the move below, which overwrites the old figures. The
    // table is refilled only when its texts differ or it has no columns yet, so an equal answer
    // leaves it untouched.
    const bool tableChanged = figures.headers != m_figures.headers || figures.rows != m_figures.rows ||
                              m_table->columns().isEmpty();
    m_figures = std::move(figures);
    m_title->setText(m_figures.title);
    m_subtitle->setText(m_figures.subtitle.value_or(QString()));
    // A subtitle that is absent gives up its row; one that is present but empty still counts as a
    // subtitle.
    m_subtitle->setVisible(m_figures.subtitle.has_value());
    m_legend->setEntries(m_figures.legend);
    m_area->setAccessibleName(m_figures.semanticLabel);
    if (tableChanged)
        fillTable();
}

void ChartCard::setShowTable(bool showTable)
{
    m_showTable = showTable;
    // Only the form shown takes room: the card is as tall as what it shows.
    m_chart->setVisible(!showTable);
    m_tableScroll->setVisible(showTable);
    // Icon and tip name the form a click leads to, not the one on show: while the table is visible
    // the button carries the bar chart.
    m_toggle->setIcon(icons::icon(showTable ? u"bar_chart"_s : u"table_chart"_s, ZV::muted));
    m_toggle->setToolTip(QString::fromUtf16(showTable ? showChartTip : showTableTip));
}

void ChartCard::fillTable()
{
    // The figures as a table of the panel's own: each value whole, the
    // columns of names sharing the rest.
    QList<ZvColumn> columns;
    // Every column reads its cell by position, so the index is captured by value; a reference
    // would outlive the loop. With two headers, column 1 reads row[1], and a row with fewer texts
    // gives an empty cell.
    for (qsizetype c = 0; c < m_figures.headers.size(); ++c)
        columns << column::computed(m_figures.headers[c], 1, [c](const Json &row) {
            return row.is_array() && std::size_t(c) < row.size() && row[std::size_t(c)].is_string()
                       ? QString::fromStdString(row[std::size_t(c)].get<std::string>())
                       : QString();
        });
    // The table takes JSON rows, so the texts of a row become an array of UTF-8 strings in the
    // order of the headers, which the column functions above turn back into QString.
    QList<Json> rows;
    for (const QStringList &texts : std::as_const(m_figures.rows)) {
        Json row = Json::array();
        for (const QString &text : texts)
            row.push_back(text.toStdString());
        rows << row;
    }
    m_table->setColumns(columns);
    m_table->setRows(rows);
}

// Reads the texts back from the table widget and not from the figures, so the result is what the
// table would show. The headers form the first entry, left out when there are no columns.
QList<QStringList> ChartCard::tableTexts() const
{
    QList<QStringList> texts;
    QStringList headers;
    for (const ZvColumn &column : m_table->columns())
        headers << column.label;
    if (!headers.isEmpty())
        texts << headers;
    for (int r = 0; r < m_table->lineCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_table->columns().size(); ++c)
            row << m_table->cellText(r, c);
        texts << row;
    }
    return texts;
}

// ---- PurchasesChart -------------------------------------------------------

PurchasesChart::PurchasesChart(MonthlyPurchases monthly, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_empty(new EmptyChart(QString::fromUtf16(emptyText)))
    , m_view(new ChartView)
    , m_series(new QStackedBarSeries)
    , m_cash(new QBarSet(u"نقدي"_s))
    , m_credit(new QBarSet(u"آجل"_s))
    , m_months(new QBarCategoryAxis)
    , m_values(new QCategoryAxis)
{
    setObjectName(u"purchasesChart"_s);
    m_cash->setColor(ZV::chartBlue);
    m_cash->setBorderColor(ZV::chartBlue);
    m_credit->setColor(ZV::chartOrange);
    m_credit->setBorderColor(ZV::chartOrange);
    // The order of appending is the order of stacking: cash lies at the foot of the bar and credit
    // on top of it.
    m_series->append(m_cash);
    m_series->append(m_credit);
    m_view->chart()->addSeries(m_series);
    m_view->addStyledAxis(m_months, Qt::AlignBottom);
    m_view->addStyledAxis(m_values, Qt::AlignLeft);
    // The months are drawn whole by the chart's own labels (Qt Charts cuts an
    // axis label to one month's width), each under its bar.
    m_months->setLabelsVisible(false);
    // Gives the middle of a month's slot. With the plot starting at 64, 480 wide and 12 months, a
    // slot is 40: month 0 lands at 64 + 0.5 * 40 = 84 and month 11 at 524. The floor of 1 avoids a
    // division by zero while there are no points.
    m_monthsDrawn = new AxisLabels(m_view->chart(), [this](int index, const QRectF &plot) {
        const qsizetype count = std::max<qsizetype>(1, m_monthly.points.size());
        return plot.left() + (qreal(index) + 0.5) * plot.width() / qreal(count);
    });
    m_values->setGridLinePen(QPen(ZV::divider, 1));
    m_view->setLabelStrips(QMargins(64, 8, 8, 28));
    m_view->setFixedHeight(300);

    const auto hover = [this](bool status, int index) {
        if (status)
            showTooltipFor(index);
        else
            m_view->hideTooltip();
    };
    connect(m_series, &QStackedBarSeries::hovered, this, [hover](bool status, int index, QBarSet *) { hover(status, index); });
    // A press opens the tooltip as well, so the amounts can also be reached with an input that
    // does not hover.
    connect(m_series, &QStackedBarSeries::pressed, this, [this](int index, QBarSet *) { showTooltipFor(index); });
    // How many month labels fit depends on the width of the plot, so they are thinned anew
    // whenever it changes.
    connect(m_view, &ChartView::plotAreaChanged, this, [this] { relabelMonths(); });

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);
    setMonthly(std::move(monthly));
}

void PurchasesChart::setMonthly(MonthlyPurchases monthly)
{
    m_monthly = std::move(monthly);
    fill();
}

// Brings the widget in line with m_monthly, and may be called again at any time. It picks the page
// first, since the height and view() follow from it, then sets the bars, the value axis, the
// months and the bar width.
void PurchasesChart::fill()
{
    // The tooltip is closed before the pages change, as it would otherwise describe a bar that is
    // no longer shown. The widget then shrinks to the height of the empty notice.
    if (m_monthly.isEmpty()) {
        m_view->hideTooltip();
        m_stack->setCurrentWidget(m_empty);
        setFixedHeight(m_empty->height());
        return;
    }
    m_stack->setCurrentWidget(m_view);
    setFixedHeight(300);
    const qsizetype count = m_monthly.points.size();
    QList<qreal> cash;
    QList<qreal> credit;
    for (const MonthPoint &point : std::as_const(m_monthly.points)) {
        // A negative part has no segment: the axis starts at 0.
        cash << std::max(0.0, point.cash);
        credit << std::max(0.0, point.credit);
    }
    // The two sets are filled together, so the count of one stands for both. With the same number
    // of months the values change in place; with another number both sets are emptied and
    // refilled, which also covers the first fill.
    if (m_cash->count() == count) {
        for (qsizetype i = 0; i < count; ++i) {
            m_cash->replace(int(i), cash[i]);
            m_credit->replace(int(i), credit[i]);
        }
    } else {
        m_cash->remove(0, m_cash->count());
        m_credit->remove(0, m_credit->count());
        m_cash->append(cash);
        m_credit->append(credit);
    }
    const double step = m_monthly.axisStep();
    const double top = m_monthly.axisMax();
    chart_axes::setValueLabels(m_values, chart_axes::ticksUpTo(step, top),
                               [](double value) { return rtl(dashboard_data::compactNumber(value)); }, true);
    // The remembered step is reset so that relabelMonths does not take its early return on the
    // strength of the previous data, provided the labels' own step is 1 or more.
    m_thinning = 0;
    relabelMonths();
    // Bar widths in Qt Charts are a share of the category slot, so a width in pixels has to be
    // worked out again for each number of months.
    m_view->keepBarWidth(m_series, barPixels, int(count));
}

// The months live in two places. The drawn labels get the full list and decide by the room they
// have how many to skip; that step then thins the categories of the hidden axis, which
// monthLabels() reports.
void PurchasesChart::relabelMonths()
{
    QStringList labels;
    for (const MonthPoint &point : std::as_const(m_monthly.points))
        labels << point.label;
    // With unchanged texts the labels are only placed again, which is the usual case when the plot
    // has been resized.
    if (labels != m_monthsDrawn->labels())
        m_monthsDrawn->setLabels(labels);
    else
        m_monthsDrawn->relayout();
    const int step = m_monthsDrawn->step();
    const QStringList texts = chart_axes::axisLabels(chart_axes::thinned(labels, step));
    // This method runs on plotAreaChanged, and new categories can make the chart lay itself out
    // again. Returning when nothing differs keeps that from going round in circles.
    if (step == m_thinning && texts == m_months->categories())
        return;
    // Stored before the categories are set, so that a call re-entering through plotAreaChanged
    // already compares with the new step.
    m_thinning = step;
    m_months->setCategories(texts);
}

// Null while the empty notice is the current page; showTooltipFor relies on this to keep tooltips
// off a hidden chart.
ChartView *PurchasesChart::view() const
{
    return m_stack->currentWidget() == m_view ? m_view : nullptr;
}

QStringList PurchasesChart::monthLabels() const
{
    return m_months->categories();
}

QStringList PurchasesChart::valueLabels() const
{
    return m_values->categoriesLabels();
}

// Turns the bar's share of its slot back into pixels. A share of 0.35 in a plot of 480 with 12
// months gives 0.35 * 480 / 12 = 14.
qreal PurchasesChart::barWidthPixels() const
{
    const qsizetype count = m_monthly.points.size();
    return count > 0 ? m_series->barWidth() * m_view->plotArea().width() / double(count) : 0;
}

// The amounts are given as received, negative ones included, although the bars cut those to 0.
// Cash 300 with credit -50 draws a bar of 300 and reads 250 as the total. A month out of range
// gives no lines, which showTooltipFor takes as a request to hide.
QStringList PurchasesChart::tooltipLines(int month) const
{
    if (month < 0 || month >= m_monthly.points.size())
        return {};
    const MonthPoint &point = m_monthly.points[month];
    return {point.label, u"نقدي "_s + text_format::ltr(moneyOf(point.cash)), u"آجل "_s + text_format::ltr(moneyOf(point.credit)),
            u"الإجمالي "_s + text_format::ltr(moneyOf(point.cash + point.credit))};
}

void PurchasesChart::showTooltipFor(int month)
{
    const QStringList lines = tooltipLines(month);
    if (lines.isEmpty() || !view()) {
        m_view->hideTooltip();
        return;
    }
    const MonthPoint &point = m_monthly.points[month];
    // Cuts negative parts to 0 as fill() does, so the tooltip points at the top of the bar as
    // drawn and not at the net total.
    const double total = std::max(0.0, point.cash) + std::max(0.0, point.credit);
    // Category number n has its middle at x = n on the axis, so the month serves as the
    // coordinate. The minimum keeps the point inside the plot when the total passes the end of the
    // axis.
    const QPointF top = m_view->chart()->mapToPosition(QPointF(month, std::min(total, m_monthly.axisMax())), m_series);
    // The position is in the chart item's coordinates and has to pass through the scene to become
    // one in the view widget.
    m_view->showTooltip(lines, m_view->mapFromScene(m_view->chart()->mapToScene(top)));
}

// ---- HorizontalBars -------------------------------------------------------

HorizontalBars::HorizontalBars(QList<BarItem> items, QList<QColor> colors, Format format, QString emptyText,
                               QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_format(std::move(format))
    , m_empty(new EmptyChart(emptyText, this))
{
    setObjectName(u"horizontalBars"_s);
    // colorOf takes the index modulo the number of colours, so the list must hold at least one.
    if (m_colors.isEmpty())
        m_colors << ZV::chartBlue;
    if (!m_format)
        m_format = moneyOf;
    m_animation.setDuration(500);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs from 0 to 1 and carries no lengths itself; currentFraction uses it to
    // blend the old lengths into the new ones for all the rows at once.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setItems(std::move(items));
}

void HorizontalBars::setItems(QList<BarItem> items)
{
    // The present lengths are read before the items and targets are replaced and before the
    // animation stops, since currentFraction depends on all three. A refresh in mid-animation thus
    // goes on from where the bars stand. Rows are matched by position, not by label, and added
    // rows grow from 0.
    QList<double> from;
    for (qsizetype i = 0; i < items.size(); ++i)
        from << (i < m_items.size() ? currentFraction(int(i)) : 0.0);
    m_items = std::move(items);
    // Lengths are relative to the largest finite value: 200, 50 and -10 become 1.0, 0.25 and 0.
    // Infinite and NaN values are left out of the maximum and get 0, so that one of them cannot
    // flatten the others.
    double max = 0;
    for (const BarItem &item : std::as_const(m_items))
        if (std::isfinite(item.value))
            max = std::max(max, item.value);
    QList<double> to;
    for (const BarItem &item : std::as_const(m_items))
        to << (max > 0 && std::isfinite(item.value) ? std::clamp(item.value / max, 0.0, 1.0) : 0.0);
    m_from = from;
    m_to = to;
    m_animation.stop();
    // Without a change of lengths nothing runs, and currentFraction then gives the targets
    // directly.
    if (m_from != m_to)
        m_animation.start();
    const bool empty = isEmptyShown();
    m_empty->setVisible(empty);
    m_empty->setGeometry(0, 0, width(), m_empty->height());
    // The rows have to be measured before the height is set, because the total is the top of the
    // last row plus its height.
    measureRows();
    setFixedHeight(empty ? m_empty->height() : (m_tops.isEmpty() ? 0 : m_tops.last() + m_heights.last()));
    updateGeometry();
    update();
}

void HorizontalBars::measureRows()
{
    // The label column has a fixed width, so a row's height is its label's:
    // a name wraps onto a second line before it is cut.
    m_lines.clear();
    m_tops.clear();
    m_heights.clear();
    m_cut.clear();
    const TextStyle style = ZV::bodyMd();
    int top = 0;
    for (const BarItem &item : std::as_const(m_items)) {
        const QString flat = ElidedLabel::flattened(item.label);
        // Text, style, line limit and width must agree with what paintEvent uses for the label
        // box, since the lines laid out here are drawn there as they are.
        const ElidedLabel::Lines laid = ElidedLabel::layOut(flat, style, labelLines, labelWidth - 8, Qt::RightToLeft);
        m_lines << laid.lines;
        if (laid.elided)
            m_cut << item.label;
        // The 12 is the 6 above and 6 below that paintEvent takes off the row. Two lines of 20
        // need 12 + 40 = 52, and the row takes that only if it exceeds rowHeight.
        const int height = std::max(rowHeight, 12 + int(laid.lines.size()) * int(style.lineHeight));
        // The tops are a running sum of the heights: rows of 40 and 52 start at 0 and 40, and the
        // next would start at 92.
        m_tops << top;
        m_heights << height;
        top += height;
    }
    // What a check of the picture reads: the labels it had to cut.
    setProperty("cutLabels", m_cut);
}

// True for an empty list as well as for all zeros. A negative or NaN value differs from 0, so its
// row is listed with its text even though it gets no bar.
bool HorizontalBars::isEmptyShown() const
{
    return std::none_of(m_items.cbegin(), m_items.cend(), [](const BarItem &item) { return item.value != 0; });
}

QString HorizontalBars::valueText(int index) const
{
    return index >= 0 && index < m_items.size() ? m_format(m_items[index].value) : QString();
}

// The colours repeat when there are more rows than colours: with five of them, row 6 takes colour
// 1.
QColor HorizontalBars::colorOf(int index) const
{
    return m_colors.size() == 1 ? m_colors.first() : m_colors[index % m_colors.size()];
}

bool HorizontalBars::animating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

double HorizontalBars::barLength(double value, double fraction, double areaWidth)
{
    // Written as a negated comparison so that NaN is turned away too.
    if (!(value > 0) || !(areaWidth > 0))
        return 0;
    const double length = std::isfinite(fraction) ? fraction * areaWidth : 0;
    // A small positive value keeps a visible stub, yet no bar leaves its area: in an area of 200 a
    // fraction of 0.01 gives 2 and is raised to 4, while an area of 3 gives 3.
    return std::min(areaWidth, std::max(4.0, length));
}

double HorizontalBars::currentFraction(int index) const
{
    const double t = animating() ? m_animation.currentValue().toDouble() : 1.0;
    // Halfway from 0.2 to 1.0 this gives 0.2 + 0.8 * 0.5 = 0.6. An index beyond either list counts
    // as 0.
    return m_from.value(index) + (m_to.value(index) - m_from.value(index)) * t;
}

QRect HorizontalBars::rowRect(int index) const
{
    // A row that has not been measured falls back to the plain grid of rowHeight.
    if (index < 0 || index >= m_tops.size())
        return {0, index * rowHeight, width(), rowHeight};
    return {0, m_tops[index], width(), m_heights[index]};
}

QRect HorizontalBars::barArea(int index) const
{
    const QRect row = rowRect(index);
    // Worked out for left to right, label first, then bar, then value, and mirrored by visualRect
    // below. A widget too narrow for both columns leaves a bar area of width 0, which barLength
    // turns into no bar.
    const QRect logical(labelWidth, row.top(), std::max(0, row.width() - labelWidth - valueWidth), row.height());
    return QStyle::visualRect(layoutDirection(), row, logical);
}

QRectF HorizontalBars::barRect(int index) const
{
    if (index < 0 || index >= m_items.size() || isEmptyShown())
        return {};
    const QRect area = barArea(index);
    const double length = barLength(m_items[index].value, currentFraction(index), area.width());
    if (length <= 0)
        return {};
    const double top = area.top() + (area.height() - 14) / 2.0;
    // In right to left the bar starts at the right edge and grows leftwards. QRect::right() is one
    // less than the true edge, hence the 1: an area from 100 with width 200 has right() 299, so a
    // bar of 50 runs from 250 to 300.
    const double left = layoutDirection() == Qt::RightToLeft ? area.right() + 1 - length : area.left();
    return {left, top, length, 14};
}

QSize HorizontalBars::sizeHint() const
{
    const int rows = m_tops.isEmpty() ? 0 : m_tops.last() + m_heights.last();
    return {labelWidth + valueWidth + 120, isEmptyShown() ? m_empty->height() : rows};
}

QSize HorizontalBars::minimumSizeHint() const
{
    return {labelWidth + valueWidth, sizeHint().height()};
}

void HorizontalBars::paintEvent(QPaintEvent *)
{
    if (isEmptyShown()) {
        // The notice is not in a layout, so its width is brought up to date here after a resize.
        m_empty->setGeometry(0, 0, width(), m_empty->height());
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TextStyle labelStyle = ZV::bodyMd();
    const TextStyle valueStyle = ZV::titleMd();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_items.size(); ++i) {
        // Takes off the padding of 6 on either side that measureRows counted into the row's
        // height.
        const QRect row = rowRect(i).adjusted(0, 6, 0, -6);
        const QRect labelBox = QStyle::visualRect(layoutDirection(), row, QRect(row.left(), row.top(), labelWidth - 8, row.height()));
        // The value column lies at the end side, less 8 that keep the text clear of the bar.
        const QRect valueBox = QStyle::visualRect(layoutDirection(), row,
                                                  QRect(row.right() + 1 - valueWidth + 8, row.top(), valueWidth - 8, row.height()));
        const QStringList lines = m_lines.value(i);
        const int textHeight = int(lines.size()) * int(labelStyle.lineHeight);
        const QRect textBox(labelBox.left(), labelBox.top() + (labelBox.height() - textHeight) / 2, labelBox.width(), textHeight);
        ElidedLabel::paintLines(painter, textBox, lines, ElidedLabel::flattened(m_items[i].label), labelStyle,
                                labelStyle.color, Qt::AlignLeading, layoutDirection(), textBox.bottom());
        painter.setFont(valueStyle.font());
        painter.setPen(valueStyle.color);
        const QString value = ElidedLabel::elidedLine(valueText(i), painter.font(), valueBox.width());
        // AlignAbsolute stops Qt from swapping left and right for a right-to-left layout. The side
        // is chosen here instead, so the values stand flush with the outer edge in both
        // directions.
        painter.drawText(valueBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), value);

        const QRectF bar = barRect(i);
        if (bar.isEmpty())
            continue;
        // Rounded at the end side only: the start sits flat on the area's edge.
        QPainterPath path;
        path.addRoundedRect(bar, 4, 4);
        // A bar narrower than 8 squares off only half its width, so its end stays rounded: a bar
        // of 4 has a flat part of 2.
        const qreal flat = std::min(bar.width() / 2, 4.0);
        path.addRect(rtl ? QRectF(bar.right() - flat, bar.top(), flat, bar.height())
                         : QRectF(bar.left(), bar.top(), flat, bar.height()));
        // The flat part overlaps the rounded one, and the default odd-even rule would leave that
        // overlap unpainted.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, colorOf(i));
    }
}

// ---- DashboardCharts ------------------------------------------------------

namespace {

// What one card should show, detached from any widget. The functions hold copies of their data,
// and DashboardCharts::update calls just one of them: build for a title it has no card for,
// refresh for one it has.
struct CardSpec {
    ChartCard::Figures figures;
    // Builds the chart the first time; brings an existing one up to date.
    std::function<QWidget *()> build;
    std::function<void(QWidget *)> refresh;
};

// A refresh hands over the items alone, so colours, format and empty text stay as they were when
// the card was first built.
CardSpec barsCard(ChartCard::Figures figures, QList<BarItem> items, QList<QColor> colors, HorizontalBars::Format format,
                  QString emptyText)
{
    return {std::move(figures),
            [=] { return new HorizontalBars(items, colors, format, emptyText); },
            [items](QWidget *chart) {
                if (auto *bars = qobject_cast<HorizontalBars *>(chart))
                    bars->setItems(items);
            }};
}

// Decides which cards exist and in what order; the first one gets the wide column in arrange().
// Company mode with a purchasing answer gives purchases and supplier debts, the other mode gives
// subscribers, and either may add custody. Company mode without a purchasing answer adds neither
// of its two cards.
QList<CardSpec> cardsFor(const DashboardAnswers &answers)
{
    QList<CardSpec> cards;
    if (answers.company && answers.purchasing) {
        const Json &purchasing = *answers.purchasing;
        const MonthlyPurchases monthly =
            MonthlyPurchases::fromJson(purchasing.is_object() && purchasing.contains("monthly") ? purchasing["monthly"] : Json());
        ChartCard::Figures purchases{
            .title = u"المشتريات خلال 12 شهراً"_s,
            .subtitle = monthly.isEmpty() ? std::nullopt
                                          : std::optional(u"نقدي "_s + text_format::ltr(moneyOf(monthly.totalCash())) + u" · آجل "_s +
                                                          text_format::ltr(moneyOf(monthly.totalCredit()))),
            .legend = {{ZV::chartBlue, u"نقدي"_s}, {ZV::chartOrange, u"آجل"_s}},
            .headers = {u"الشهر"_s, u"نقدي"_s, u"آجل"_s, u"الإجمالي"_s},
            .rows = {},
            .semanticLabel = u"رسم أعمدة لمشتريات كل شهر نقدي وآجل"_s,
        };
        for (const MonthPoint &point : monthly.points)
            purchases.rows << QStringList{point.label, moneyOf(point.cash), moneyOf(point.credit), moneyOf(point.cash + point.credit)};
        cards << CardSpec{purchases, [monthly] { return new PurchasesChart(monthly); }, [monthly](QWidget *chart) {
                              if (auto *bars = qobject_cast<PurchasesChart *>(chart))
                                  bars->setMonthly(monthly);
                          }};

        const Json aging = JsonRead::obj(purchasing, "aging");
        QList<BarItem> buckets;
        ChartCard::Figures ageing{
            .title = u"أعمار ديون الموردين"_s,
            .subtitle = u"الإجمالي "_s + text_format::ltr(text_format::money(aging.contains("total") ? aging["total"] : Json())),
            .legend = {},
            .headers = {u"الفئة"_s, u"المبلغ"_s},
            .rows = {},
            .semanticLabel = u"أشرطة توزّع ما على الشركة للموردين حسب عمر الدين"_s,
        };
        for (const AgingBucket &bucket : dashboard_data::agingBuckets(aging)) {
            buckets << BarItem{bucket.label, bucket.amount};
            ageing.rows << QStringList{bucket.label, moneyOf(bucket.amount)};
        }
        // The empty format makes the bars fall back to money, which suits these amounts. The ramp
        // gives successive age groups successive colours.
        cards << barsCard(ageing, buckets, ZV::chartRamp(), {}, u"لا توجد ديون على الموردين"_s);
    }
    if (!answers.company) {
        const Json &data = answers.data;
        ChartCard::Figures subscribers{
            .title = u"المشتركون حسب الحالة"_s,
            .subtitle = u"من إجمالي "_s + text_format::qty(JsonRead::number(data, "totalSubscriptionsCount")) + u" مشترك"_s,
            .legend = {},
            .headers = {u"الحالة"_s, u"العدد"_s},
            .rows = {},
            .semanticLabel = u"أشرطة بأعداد المشتركين حسب الحالة"_s,
        };
        QList<BarItem> items{{u"فعّال"_s, num(data, "totalActiveSubscriptions")},
                             {u"غير فعّال"_s, num(data, "totalInactiveSubscriptions")},
                             {u"مشتركون بكود"_s, num(data, "totalSubscribedWithCode")}};
        for (const BarItem &item : items)
            subscribers.rows << QStringList{item.label, qtyOf(item.value)};
        cards << barsCard(subscribers, items, {ZV::chartBlue}, qtyOf, u"لا توجد بيانات"_s);
    }
    const QList<Json> custody = JsonRead::rows(answers.summary(), "top_custody");
    // Custody is left out altogether when it has no rows, whereas the cards above stay and show
    // their empty text.
    if (!custody.isEmpty()) {
        ChartCard::Figures figures{
            .title = u"أعلى المناديب عهدة"_s,
            .subtitle = u"كمية البضاعة التي بحوزة كل مندوب"_s,
            .legend = {},
            .headers = {u"المندوب"_s, u"الكمية"_s},
            .rows = {},
            .semanticLabel = u"أشرطة بكمية العهدة لأكثر المناديب"_s,
        };
        QList<BarItem> items;
        for (const Json &row : custody) {
            const double qty = num(row, "qty");
            items << BarItem{JsonRead::shown(row, "name"), qty};
            figures.rows << QStringList{JsonRead::shown(row, "name"), qtyOf(qty)};
        }
        cards << barsCard(figures, items, {ZV::chartBlue}, qtyOf, u"لا توجد بيانات"_s);
    }
    return cards;
}

// Takes a layout apart but leaves its widgets alive, since deleting a layout item does not delete
// the widget it refers to. That is what lets arrange() place the same cards again.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // For a nested layout the item and the layout are the same object, so it is deleted once
        // as the layout, and the loop skips the delete below.
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner;
            continue;
        }
        delete item;
    }
}

} // namespace

DashboardCharts::DashboardCharts(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(u"dashboardCharts"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    hide();
}

void DashboardCharts::update(const DashboardAnswers &answers)
{
    const QList<CardSpec> specs = cardsFor(answers);
    QStringList order;
    for (const CardSpec &spec : specs) {
        const QString &title = spec.figures.title;
        order << title;
        // Reusing the card keeps the user's choice between chart and table and lets the bars move
        // from their old lengths.
        if (ChartCard *card = m_cards.value(title)) {
            card->setFigures(spec.figures);
            spec.refresh(card->chart());
        } else {
            m_cards.insert(title, new ChartCard(spec.figures, spec.build(), this));
        }
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // deleteLater waits for the event loop, so the card is hidden at once and taken out of the
        // map before arrange() places the others.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
    // arrange() reads both the order and the width mode, so they are set before it is called.
    m_order = order;
    m_wide = width() >= wideFrom;
    arrange();
    setVisible(!m_order.isEmpty());
}

QList<ChartCard *> DashboardCharts::cards() const
{
    QList<ChartCard *> cards;
    for (const QString &title : m_order)
        cards << m_cards.value(title);
    return cards;
}

ChartCard *DashboardCharts::card(const QString &title) const
{
    // Null for a title without a card.
    return m_cards.value(title);
}

void DashboardCharts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= wideFrom;
    // The layout is rebuilt only when the width crosses wideFrom; between crossings the existing
    // one stretches by itself.
    if (wide == m_wide)
        return;
    m_wide = wide;
    arrange();
}

void DashboardCharts::arrange()
{
    clearLayout(m_column);
    const QList<ChartCard *> ordered = cards();
    if (ordered.isEmpty())
        return;
    if (m_wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        // The stretch factors 6 and 4 share the width left after the spacing: 1000 becomes about
        // 600 and 400. A single card has no side column and gets the whole row.
        row->addWidget(ordered.first(), 6, Qt::AlignTop);
        if (ordered.size() > 1) {
            auto *side = new QVBoxLayout;
            side->setSpacing(16);
            for (qsizetype i = 1; i < ordered.size(); ++i)
                side->addWidget(ordered[i], 0, Qt::AlignTop);
            side->addStretch(1);
            row->addLayout(side, 4);
        }
        m_column->addLayout(row);
        m_column->addSpacing(16);
    } else {
        for (ChartCard *card : ordered) {
            m_column->addWidget(card);
            m_column->addSpacing(16);
        }
    }
    // A widget created under a parent that is already visible starts out hidden, so new cards have
    // to be shown explicitly.
    for (ChartCard *card : ordered)
        card->show();
}

// ---- DashboardLists -------------------------------------------------------

namespace {

// A movement is a stock document: its status reads as on the documents' pages,
// and one the server left out is a draft's.
column::StatusLabel movementStatus(const QString &sent)
{
    const QString status = sent.isEmpty() ? u"draft"_s : sent;
    return {status, inventory::document_pages::statusLabel(status), inventory::document_pages::_statusTone(status)};
}

const column::StatusLabel repOn{{}, u"فعّال"_s, Tone::positive};
const column::StatusLabel repOff{{}, u"معطّل"_s, Tone::critical};

// Puts a dash where the row has no text for the key, so that a missing value does not look like a
// cell that failed to load.
QString orDash(const Json &row, const char *key)
{
    const QString text = JsonRead::shown(row, key);
    return text.isEmpty() ? u"—"_s : text;
}

// What one list should show. DashboardLists::update keeps an existing table while columnsKey is
// unchanged and passes it the rows alone, so a change to the columns that depends on the answers
// needs a different key.
struct ListSpec {
    QString title;
    QString columnsKey;   // the columns differ between the modes
    QList<ZvColumn> columns;
    QList<Json> rows;
    QString emptyText;
};

// Low stock and recent movements appear only when they have rows. The last list is added in both
// modes and stays with its empty text, so the result is not empty.
QList<ListSpec> listsFor(const DashboardAnswers &answers)
{
    QList<ListSpec> lists;
    const Json summary = answers.summary();
    const QList<Json> lowStock = JsonRead::rows(summary, "low_stock");
    if (!lowStock.isEmpty()) {
        lists << ListSpec{
            u"أصناف تحت الحد الأدنى"_s, u"lowStock"_s,
            {column::strong(u"الصنف"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
             column::code(u"code"_s, u"الكود"_s),
             column::strong(
                 u"المتاح"_s, 1, [](const Json &row) { return text_format::qty(JsonRead::number(row, "available")); }, true,
                 ZV::error),
             column::qty(u"min"_s, u"الحد الأدنى"_s)},
            lowStock, u"لا توجد بيانات"_s};
    }
    const QList<Json> recent = JsonRead::rows(summary, "recent");
    if (!recent.isEmpty()) {
        lists << ListSpec{
            u"آخر الحركات"_s, u"recent"_s,
            {column::strong(u"الرقم"_s, 3, [](const Json &row) { return JsonRead::shown(row, "number"); }),
             column::computed(u"النوع"_s, 1,
                              [](const Json &row) { return DashboardLists::movementType(JsonRead::shown(row, "type")); }),
             column::computed(u"المندوب"_s, 2, [](const Json &row) { return orDash(row, "representative"); }),
             column::computedChip(
                 u"الحالة"_s, [](const Json &row) { return movementStatus(JsonRead::shown(row, "status")); }, 1,
                 inventory::document_pages::statusChips()),
             column::computed(u"الوقت"_s, 1, [](const Json &row) { return JsonRead::shown(row, "created_at"); })},
            recent, u"لا توجد بيانات"_s};
    }
    const bool company = answers.company;
    // The two modes keep the on/off state under different keys. The pointer refers to a string
    // literal, so the column function may hold on to it after this function returns.
    const char *flagKey = company ? "is_enabled" : "is_active";
    lists << ListSpec{
        company ? u"المناديب"_s : u"آخر المشتركين"_s, company ? u"reps"_s : u"subscribers"_s,
        {column::strong(u"الاسم"_s, 2,
                        [](const Json &row) {
                            // The name gives way to the phone number, and that to a dash, so the
                            // row can still be told apart when it has no name.
                            const QString name = JsonRead::shown(row, "name");
                            return name.isEmpty() ? orDash(row, "phone") : name;
                        }),
         column::computed(u"الهاتف"_s, 1, [](const Json &row) { return orDash(row, "phone"); }),
         column::computed(
             u"عدد الدخول"_s, 1, [](const Json &row) { return text_format::qty(JsonRead::number(row, "login_counter")); },
             true),
         column::computedChip(
             u"الحالة"_s, [flagKey](const Json &row) { return JsonRead::flag(row, flagKey) ? repOn : repOff; }, 1,
             {repOn, repOff})},
        JsonRead::rows(answers.data, company ? "subscriptions" : "latest5Subscriptions"),
        company ? u"لا يوجد مناديب بعد"_s : u"لا يوجد مشتركون بعد"_s};
    return lists;
}

} // namespace

DashboardLists::DashboardLists(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(u"dashboardLists"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

QString DashboardLists::movementType(const QString &type)
{
    static const QHash<QString, QString> labels{
        {u"handover"_s, u"تسليم لمندوب"_s},   {u"receipt"_s, u"استلام مخزون"_s}, {u"custody_return"_s, u"مرتجع عهدة"_s},
        {u"transfer"_s, u"تحويل"_s},          {u"opening"_s, u"رصيد افتتاحي"_s},
    };
    // A type without a label is shown as it was sent, so a new kind of movement remains readable.
    return labels.value(type, type);
}

void DashboardLists::update(const DashboardAnswers &answers)
{
    const QList<ListSpec> specs = listsFor(answers);
    QStringList order;
    for (const ListSpec &spec : specs) {
        order << spec.title;
        auto existing = m_sections.find(spec.title);
        // The same title with another key means other columns, so the section is built anew; with
        // the same key the widget stays and only its rows change.
        if (existing != m_sections.end() && existing->columnsKey == spec.columnsKey) {
            existing->table->setRows(spec.rows);
            continue;
        }
        if (existing != m_sections.end()) {
            existing->box->deleteLater();
            m_sections.erase(existing);
        }
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *title = new ElidedLabel(spec.title, ZV::titleLg(), 1, box);
        column->addWidget(title);
        column->addSpacing(8);
        auto *table = new ZvTable({.columns = spec.columns, .rows = spec.rows, .emptyText = spec.emptyText}, box);
        table->setObjectName(u"dashboardTable"_s);
        column->addWidget(table);
        column->addSpacing(24);
        m_sections.insert(spec.title, Section{box, table, spec.columnsKey});
    }
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // Hidden at once because the deletion waits for the event loop, and taken out of the map
        // so that it is not laid out again below.
        it->box->hide();
        it->box->deleteLater();
        it = m_sections.erase(it);
    }
    m_order = order;
    // The layout is emptied and filled again to follow the order of the specs, as a new section
    // may belong between existing ones. Its items are plain widgets, so deleting them leaves the
    // boxes alive.
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item;
    for (const QString &title : std::as_const(m_order))
        m_column->addWidget(m_sections.value(title).box);
}

QStringList DashboardLists::titles() const
{
    return m_order;
}

ZvTable *DashboardLists::table(const QString &title) const
{
    return m_sections.value(title).table;
}
