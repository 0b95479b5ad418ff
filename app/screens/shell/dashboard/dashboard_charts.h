#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include "models/dashboard_data.h"
#include "models/json.h"
#include "widgets/charts/chart_legend.h"
#include "widgets/frames/zv_card.h"

class AxisLabels;
class ChartView;
class EmptyChart;
class QBarCategoryAxis;
class QBarSet;
class QCategoryAxis;
class QLabel;
class QStackedLayout;
class QStackedBarSeries;
class QToolButton;
class QVBoxLayout;
class ZvTable;
class ElidedLabel;

// What the dashboard loaded, as its lower half reads it: the dashboard's answer,
// and in company mode the inventory and purchasing answers (none when their load
// failed or was not made).
struct DashboardAnswers {
    bool company = false;
    Json data = Json::object();
    std::optional<Json> inventory;
    std::optional<Json> purchasing;

    // The inventory's "summary" object, empty without one.
    Json summary() const;
    // The purchasing answer's "kpis" object, empty without one.
    Json kpis() const;
};

// A card around one chart: title and optional subtitle, a toggle between the
// chart and a table of the same figures, and an optional legend. The chart
// form is shown first; which form shows survives every later setFigures.
class ChartCard : public ZvCard {
    Q_OBJECT
public:
    static constexpr char16_t showTableTip[] = u"عرض كجدول";
    static constexpr char16_t showChartTip[] = u"عرض الرسم";

    struct Figures {
        QString title;
        std::optional<QString> subtitle;
        QList<LegendEntry> legend;
        QStringList headers;
        QList<QStringList> rows;
        QString semanticLabel;
    };

    // Takes ownership of the chart.
    ChartCard(Figures figures, QWidget *chart, QWidget *parent = nullptr);

    void setFigures(Figures figures);
    const Figures &figures() const { return m_figures; }
    QWidget *chart() const { return m_chart; }
    bool showTable() const { return m_showTable; }
    void setShowTable(bool showTable);
    QToolButton *toggle() const { return m_toggle; }
    // The area that shows the chart or the table; carries the semantic label.
    QWidget *figureArea() const { return m_area; }
    // The table form's cells as shown, header row first.
    QList<QStringList> tableTexts() const;

private:
    void fillTable();

    Figures m_figures;
    QWidget *m_chart;
    bool m_showTable = false;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QToolButton *m_toggle;
    ChartLegend *m_legend;
    QWidget *m_area;
    QVBoxLayout *m_stack;
    QWidget *m_tableScroll = nullptr;
    ZvTable *m_table;
};

// Twelve months of purchases as stacked cash and credit bars, months from the
// left, values on a left axis with compact labels; a tooltip per month on
// hover and on press. Without purchases it shows its empty text.
class PurchasesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد مشتريات خلال الأشهر الماضية";
    static constexpr qreal barPixels = 18;

    explicit PurchasesChart(MonthlyPurchases monthly, QWidget *parent = nullptr);

    void setMonthly(MonthlyPurchases monthly);
    const MonthlyPurchases &monthly() const { return m_monthly; }

    // Null while the empty text shows.
    ChartView *view() const;
    EmptyChart *empty() const { return m_empty; }
    QStringList monthLabels() const;   // as the bottom axis holds them
    AxisLabels *monthsDrawn() const { return m_monthsDrawn; }   // as they are drawn
    QStringList valueLabels() const;   // as the left axis holds them, bottom up
    qreal barWidthPixels() const;
    // The tooltip's lines of a month.
    QStringList tooltipLines(int month) const;
    void showTooltipFor(int month);

private:
    void fill();
    void relabelMonths();

    MonthlyPurchases m_monthly;
    QStackedLayout *m_stack;
    EmptyChart *m_empty;
    ChartView *m_view;
    QStackedBarSeries *m_series;
    QBarSet *m_cash;
    QBarSet *m_credit;
    QBarCategoryAxis *m_months;
    AxisLabels *m_monthsDrawn = nullptr;
    QCategoryAxis *m_values;
    int m_thinning = 1;
};

struct BarItem {
    QString label;
    double value = 0;
};

// Labelled horizontal bars growing from the start side, with the value at the
// end; bars animate from their current length to the new one when items change.
// A label wraps onto a second line (its row grows) before it is cut.
class HorizontalBars : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    static constexpr int labelWidth = 108;
    static constexpr int valueWidth = 92;
    static constexpr int rowHeight = 32;   // a row of a one-line label
    static constexpr int labelLines = 2;

    // A null format writes money.
    HorizontalBars(QList<BarItem> items, QList<QColor> colors, Format format, QString emptyText, QWidget *parent = nullptr);

    void setItems(QList<BarItem> items);
    const QList<BarItem> &items() const { return m_items; }
    bool isEmptyShown() const;
    QString valueText(int index) const;
    QColor colorOf(int index) const;
    // The bar as drawn now, in the widget's coordinates; empty for no bar.
    QRectF barRect(int index) const;
    QRect barArea(int index) const;
    bool animating() const;

    // A bar's length in a bar area: none for a value of 0 or less, else the
    // fraction of the area but never under 4 nor past the area's end.
    static double barLength(double value, double fraction, double areaWidth);
    // The labels that even two lines could not hold, cut with an ellipsis.
    QStringList cutLabels() const { return m_cut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect rowRect(int index) const;
    double currentFraction(int index) const;
    void measureRows();

    QList<BarItem> m_items;
    QList<QStringList> m_lines;
    QList<int> m_tops;
    QList<int> m_heights;
    QStringList m_cut;
    QList<QColor> m_colors;
    Format m_format;
    EmptyChart *m_empty;
    QList<double> m_from;
    QList<double> m_to;
    QVariantAnimation m_animation;
};

// The dashboard's chart cards: the purchases and suppliers' ageing cards with
// purchasing data, the subscribers card in platform mode, the custody card
// with custody rows. From 980 wide the first card takes six parts of the row
// and the others stack in the remaining four; narrower, all stack. Cards are
// kept across updates (with their chart or table form and bar lengths); a card
// whose data is gone is removed. Hidden without cards.
class DashboardCharts : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 980;

    explicit DashboardCharts(QWidget *parent = nullptr);

    void update(const DashboardAnswers &answers);
    // The cards in order.
    QList<ChartCard *> cards() const;
    ChartCard *card(const QString &title) const;
    bool wide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QStringList m_order;
    QHash<QString, ChartCard *> m_cards;
    QVBoxLayout *m_column;
    bool m_wide = false;
};

// The titled tables under the charts: products under their minimum, the latest
// movements, and the representatives (company) or the latest subscribers
// (platform). Tables keep their rows when an update brings the same ones.
class DashboardLists : public QWidget {
    Q_OBJECT
public:
    explicit DashboardLists(QWidget *parent = nullptr);

    void update(const DashboardAnswers &answers);
    QStringList titles() const;
    ZvTable *table(const QString &title) const;

    // The movement type's Arabic label; other values unchanged.
    static QString movementType(const QString &type);

private:
    struct Section {
        QWidget *box = nullptr;
        ZvTable *table = nullptr;
        QString columnsKey;
    };
    QVBoxLayout *m_column;
    QStringList m_order;
    QHash<QString, Section> m_sections;
};
