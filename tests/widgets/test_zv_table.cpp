#include <QScrollBar>
#include <QWheelEvent>
#include <QScrollArea>
#include <QtTest>

#include "look_check.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "widget_rig.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "theme/ds/zv.h"
#include "widgets/widgets.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

// How a column gives its cells: a label built by `cell`, text the table draws
// from `text`, or both (as the column factories give them; the table draws).
enum class CellKind { widget, drawn, both };
Q_DECLARE_METATYPE(CellKind)
Q_DECLARE_METATYPE(ZvColumn)

namespace {

ZvColumn textColumn(CellKind kind, const char *key, const QString &label, int flex = 1, bool numeric = false)
{
    ZvColumn column{.label = label, .flex = flex, .numeric = numeric};
    if (kind != CellKind::drawn)
        column.cell = [key](const Json &row) -> QWidget * { return widgets::cellText(JsonRead::str(row, key)); };
    if (kind != CellKind::widget)
        column.text = [key](const Json &row) { return JsonRead::str(row, key); };
    return column;
}

void addKinds()
{
    QTest::addColumn<CellKind>("kind");
    QTest::newRow("labels built by cell") << CellKind::widget;
    QTest::newRow("text drawn by the table") << CellKind::drawn;
    QTest::newRow("text and cell: drawn") << CellKind::both;
}

QRect inTable(QWidget *widget, ZvTable *table)
{
    return QRect(widget->mapTo(table, QPoint(0, 0)), widget->size());
}

// Where a cell's content is, in the table's coordinates.
QRect inTable(ZvTable *table, int row, int column)
{
    const QRect inLine = table->cellRect(row, column);
    return QRect(table->line(row)->mapTo(table, inLine.topLeft()), inLine.size());
}

// A click where the user would click the cell: on its control when it has one.
void clickCell(ZvTable *table, int row, int column)
{
    if (QWidget *control = table->cell(row, column))
        QTest::mouseClick(control, Qt::LeftButton);
    else
        QTest::mouseClick(table->line(row), Qt::LeftButton, {}, table->cellRect(row, column).center());
}

QList<Json> numberedRows(int count, int wrapEvery = 0)
{
    QList<Json> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string name = "منتج " + std::to_string(i);
        // Now and then a name that takes two lines, so that lines differ in height.
        if (wrapEvery && i % wrapEvery == 0)
            name += " باسم طويل جداً يحتاج إلى سطرين في عمود ضيق من أعمدة الجدول";
        rows << Json{{"id", i}, {"name", name}, {"qty", std::to_string(i * 3)}};
    }
    return rows;
}

// The rows a reload brings: equal in value, but their own copies.
QList<Json> deepCopy(const QList<Json> &rows)
{
    QList<Json> copy;
    copy.reserve(rows.size());
    for (const Json &row : rows)
        copy << Json::parse(row.dump());
    return copy;
}

} // namespace

class TestZvTable : public QObject {
    Q_OBJECT
private:
    // Lays the table out at a known width in a right-to-left window, inside a
    // scrolling page as screens hold it.
    std::unique_ptr<QScrollArea> host(ZvTable *table, int width = 800, int height = 900)
    {
        auto window = std::make_unique<QScrollArea>();
        window->setFrameShape(QFrame::NoFrame);
        window->setWidgetResizable(true);
        window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(table);
        column->addStretch();
        window->setWidget(page);
        window->resize(width, height);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        QCoreApplication::processEvents();
        return window;
    }

    // Scrolls to the end, which may move while the lines on the way are built.
    static void scrollToEnd(QScrollArea *window)
    {
        QScrollBar *bar = window->verticalScrollBar();
        for (int i = 0; i < 10; ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            if (bar->value() == bar->maximum())
                break;
        }
    }

    // The row of the first line on screen, and how far its top is below the
    // viewport's top.
    static std::pair<int, int> firstOnScreen(ZvTable *table, QScrollArea *window)
    {
        const int row = table->rowAt(table->mapFrom(window->viewport(), QPoint(window->viewport()->width() / 2, 0)));
        if (row < 0)
            return {-1, 0};
        return {row, table->line(row)->mapTo(window->viewport(), QPoint(0, 0)).y()};
    }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void withoutRowsOnlyTheEmptyTextShows()
    {
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s)}});
        auto window = host(table);
        QVERIFY(window);
        QVERIFY(table->emptyLabel()->isVisible());
        QCOMPARE(table->emptyLabel()->text(), u"لا توجد بيانات"_s);
        // One 16/24 line with 48 pixels of space around it.
        QCOMPARE(table->emptyLabel()->height(), 24 + 2 * 48);
        QCOMPARE(table->emptyLabel()->textStyle().size, 16.0);
        QVERIFY(!table->header());
        QCOMPARE(table->lineCount(), 0);
        table->setEmptyText(u"لا توجد موردون بعد"_s);
        QCOMPARE(table->emptyLabel()->text(), u"لا توجد موردون بعد"_s);
        table->setRows({Json{{"name", "أ"}}});
        QVERIFY(!table->emptyLabel()->isVisible());
        QVERIFY(table->header());
        table->setRows({});
        QVERIFY(table->emptyLabel()->isVisible());
        QVERIFY(!table->header());
    }

    void numericColumnsSitAtTheEndSide_data() { addKinds(); }
    void numericColumnsSitAtTheEndSide()
    {
        QFETCH(CellKind, kind);
        auto *table = new ZvTable({
            .columns = {textColumn(kind, "name", u"الاسم"_s, 2), textColumn(kind, "total", u"الإجمالي"_s, 1, true)},
            .rows = {Json{{"name", "حليب"}, {"total", "1,234.5"}}, Json{{"name", "خبز"}, {"total", "-12"}}},
        });
        auto window = host(table, 800);
        QVERIFY(window);
        QTRY_VERIFY(table->cellRect(0, 1).width() > 0);
        QCOMPARE(table->cell(0, 0) != nullptr, kind == CellKind::widget);
        // Line content runs from 16 px inside the card's 1-px border on each side;
        // right to left, the numeric (second) column is the leftmost third.
        const int left = 1 + 16;
        const int right = 800 - 1 - 16;
        const int third = left + (right - left) / 3;
        for (int row = 0; row < 2; ++row) {
            const QRect figure = inTable(table, row, 1);
            QCOMPARE(figure.left(), left + 6);
            QVERIFY(figure.right() < third);
            const QRect name = inTable(table, row, 0);
            QCOMPARE(name.right(), right - 6 - 1);
            QVERIFY(name.left() > third);
        }
        QCOMPARE(inTable(table->headerCell(1), table).left(), left + 6);
        QCOMPARE(inTable(table->headerCell(0), table).right(), right - 6 - 1);

        // And the figures are drawn there: dark pixels in the left part of the cell.
        const QImage image = table->line(0)->grab().toImage();
        const QRect cell = table->cellRect(0, 1);
        int darkest = 255;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 20; ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        QVERIFY(darkest < 128);
    }

    void theTrailingCellTakesItsWidthAtTheEnd_data()
    {
        addKinds();
    }
    void theTrailingCellTakesItsWidthAtTheEnd()
    {
        QFETCH(CellKind, kind);
        auto *table = new ZvTable({
            .columns = {textColumn(kind, "name", u"الاسم"_s), textColumn(kind, "qty", u"الكمية"_s, 1, true)},
            .rows = {Json{{"name", "أ"}, {"qty", "3"}}, Json{{"name", "ب"}, {"qty", "4"}}},
            .trailingWidth = 104,
            .trailing = [](const Json &) -> QWidget * {
                auto *actions = new QWidget;
                actions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                actions->setFixedHeight(40);
                return actions;
            },
        });
        auto window = host(table, 700);
        QVERIFY(window);
        const int left = 1 + 16;
        for (int row = 0; row < 2; ++row) {
            const QRect trailing = inTable(table->trailingCell(row), table);
            QCOMPARE(trailing.left(), left);
            QCOMPARE(trailing.width(), 104);
            // The numeric column now ends where the trailing cell begins.
            QCOMPARE(inTable(table, row, 1).left(), left + 104 + 6);
        }
        QCOMPARE(inTable(table->headerCell(1), table).left(), left + 104 + 6);
    }

    // A column with a least width takes it where its flex share would be
    // narrower (a chip shows its whole label); header and lines still line up.
    void aLeastWidthHoldsAgainstTheFlexShares()
    {
        const QString label = u"بانتظار الاستلام"_s;
        ZvColumn chips{.label = u"الحالة"_s,
                       .cell = [label](const Json &) -> QWidget * { return new StatusChip(label, Tone::neutral); },
                       .minWidth = StatusChip::widthFor(label)};
        auto *table = new ZvTable({
            .columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s, 3), chips,
                        textColumn(CellKind::drawn, "qty", u"الكمية"_s, 3, true)},
            .rows = {Json{{"name", "أ"}, {"qty", "3"}}, Json{{"name", "ب"}, {"qty", "4"}}},
        });
        auto window = host(table, 420);
        QVERIFY(window);
        for (int row = 0; row < 2; ++row) {
            auto *chip = qobject_cast<StatusChip *>(table->cell(row, 1));
            QVERIFY(chip);
            QVERIFY2(chip->width() >= StatusChip::widthFor(label), qPrintable(QString::number(chip->width())));
            // Right to left the cell's content starts at its right edge, under its heading.
            QCOMPARE(inTable(chip, table).right(), inTable(table->headerCell(1), table).right());
            // The numeric column ends where the line ends, whatever the chip took.
            QCOMPARE(inTable(table, row, 2).left(), inTable(table->headerCell(2), table).left());
        }
    }

    // Every chip column is as wide as the widest chip of its rows, whatever the
    // column declared: the statuses it knows, an unknown one shown as sent, or a
    // page's own chip cell. Header and lines still line up at the least window.
    void aChipColumnIsAsWideAsItsWidestChip_data()
    {
        QTest::addColumn<ZvColumn>("chips");
        const column::StatusLabels known{{u"paid"_s, u"مدفوع"_s, Tone::positive}};
        QTest::newRow("a status the labels do not know")
            << column::chip(u"status"_s, u"الحالة"_s, known);
        QTest::newRow("worked out from the row, no labels named")
            << column::computedChip(u"الحالة"_s, [](const Json &row) {
                   return column::StatusLabel{.label = JsonRead::str(row, "status"), .tone = Tone::pending};
               });
        QTest::newRow("a page's own chip cell")
            << ZvColumn{.label = u"الحالة"_s, .cell = [](const Json &row) -> QWidget * {
                            return new StatusChip(JsonRead::str(row, "status"), Tone::neutral);
                        }};
    }

    void aChipColumnIsAsWideAsItsWidestChip()
    {
        QFETCH(ZvColumn, chips);
        const QString widest = u"مدفوع جزئياً بانتظار المطابقة"_s;
        QList<Json> rows;
        for (int i = 0; i < 30; ++i)
            rows << Json{{"name", "اسم طويل لصنف من الأصناف"}, {"status", i == 2 ? widest.toStdString() : "paid"},
                         {"qty", "3"}};
        auto *table = new ZvTable({
            .columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s, 6), chips,
                        textColumn(CellKind::drawn, "qty", u"الكمية"_s, 6, true)},
            .rows = rows,
        });
        auto window = host(table, 360, 300);
        QVERIFY(window);
        auto *chip = qobject_cast<StatusChip *>(table->cell(2, 1));
        QVERIFY(chip);
        QCOMPARE(chip->label(), widest);
        QVERIFY2(chip->width() >= StatusChip::widthFor(widest), qPrintable(QString::number(chip->width())));
        // Every line built gives the column the same place as the header.
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(inTable(table, row, 2).left(), inTable(table->headerCell(2), table).left());
            QVERIFY(table->header()->width() == table->line(row)->width());
        }
        VERIFY_NOTHING_CUT(window.get());
    }

    // A row of every kind of short value, at the width a table has in the
    // least window (1000x640, beside the sidebar) and in a narrower card: every
    // value shows whole on one line, each column as wide as its widest value;
    // the text columns give way, and where even the values do not fit the lines
    // keep their width and the table scrolls sideways, start side first.
    void everyShortValueShowsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("the least window") << 700;
        QTest::newRow("a narrow card") << 420;
        QTest::newRow("a wide window") << 1500;
    }
    void everyShortValueShowsWhole()
    {
        QFETCH(int, width);
        const column::StatusLabels states{{u"partial"_s, u"مدفوع جزئياً"_s, Tone::pending}};
        QList<ZvColumn> columns{
            column::text(u"name"_s, u"الصنف"_s, 3),
            column::date(u"date"_s, u"التاريخ"_s),
            column::computed(u"آخر دخول"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::str(row, "at")); }),
            column::money(u"price"_s, u"السعر"_s),
            column::qty(u"qty"_s, u"الكمية"_s),
            column::code(u"phone"_s, u"الهاتف"_s),
            column::text(u"code"_s, u"الكود"_s),
            column::number(u"id"_s, u"الرقم"_s),
            column::chip(u"state"_s, u"الحالة"_s, states),
            column::strong(u"الإجمالي"_s, 1, [](const Json &row) { return text_format::ltr(text_format::money(JsonRead::at(row, "total"))); }, true),
            // A heading of three words over narrow figures wraps onto its two lines.
            column::qty(u"during"_s, u"حركة أثناء الجرد"_s),
        };
        const QList<Json> rows{
            Json{{"name", "أرز بسمتي فاخر من الهند بكيس كبير"}, {"date", "2025-06-02T10:00:00Z"}, {"at", "2026-12-15 10:20"},
                 {"price", 18.75}, {"qty", 1250.125}, {"phone", "+966 50 345 6789"}, {"code", "RICE-BASMATI-5KG"},
                 {"id", 100245}, {"state", "partial"}, {"total", 1234567.5}, {"during", 0}},
            Json{{"name", "سكر"}, {"date", "2024-01-09"}, {"at", "2026-01-01 09:05"}, {"price", "7"}, {"qty", 3},
                 {"phone", "0551234567"}, {"code", "SUG-1"}, {"id", 7}, {"state", "paid"}, {"total", 12}, {"during", 2}},
        };
        auto *table = new ZvTable({.columns = columns, .rows = rows, .trailingWidth = 104, .trailing = [](const Json &) -> QWidget * {
                                       auto *actions = new QWidget;
                                       actions->setFixedSize(88, 32);
                                       return actions;
                                   }});
        auto window = host(table, width, 400);
        QVERIFY(window);
        for (int column = 1; column < columns.size(); ++column)
            QVERIFY2(table->fitsValues(column) || !columns.at(column).text, qPrintable(columns.at(column).label));
        QVERIFY(!table->fitsValues(0));
        for (int row = 0; row < rows.size(); ++row) {
            for (int column = 1; column < columns.size(); ++column) {
                const QString label = columns.at(column).label;
                if (!columns.at(column).text) {
                    QWidget *cell = table->cell(row, column);
                    QVERIFY2(cell, qPrintable(label));
                    if (auto *chip = qobject_cast<StatusChip *>(cell))
                        QVERIFY2(chip->width() >= StatusChip::widthFor(chip->label()), qPrintable(label));
                    else if (auto *text = qobject_cast<ElidedLabel *>(cell))
                        QVERIFY2(!text->isElided(text->contentsRect().width()), qPrintable(label + u' ' + text->text()));
                    continue;
                }
                const QString shown = table->cellText(row, column);
                QVERIFY2(!shown.isEmpty(), qPrintable(label));
                QCOMPARE(table->cellLines(row, column), QStringList{ElidedLabel::flattened(shown)});
                QCOMPARE(table->cellToolTip(row, column), QString());
            }
            // The name gives way, but keeps a readable width.
            QVERIFY(table->cellRect(row, 0).width() > 0);
        }
        VERIFY_NOTHING_CUT(window.get());
        for (int column = 0; column < columns.size(); ++column) {
            auto *heading = qobject_cast<ElidedLabel *>(table->headerCell(column));
            QVERIFY2(heading && !heading->isElided(heading->contentsRect().width()), qPrintable(columns.at(column).label));
        }

        const int least = table->line(0)->width();
        QScrollBar *side = table->sideScrollBar();
        const int bodyWidth = table->width() - 2;   // inside the card's border
        QCOMPARE(side->isVisible(), least > bodyWidth);
        QCOMPARE(table->header()->width(), least);
        if (!side->isVisible()) {
            QCOMPARE(least, bodyWidth);
            return;
        }
        // Start side first: the name's cell at the right edge of the card.
        const int right = table->width() - 1 - 16;
        QCOMPARE(inTable(table, 0, 0).right(), right - 6 - 1);
        QCOMPARE(inTable(table->headerCell(0), table).right(), right - 6 - 1);
        QVERIFY(inTable(table->trailingCell(0), table).left() < 0);
        // The bar brings the end side, lines and header together.
        side->setValue(side->maximum());
        QTRY_COMPARE(inTable(table->trailingCell(0), table).left(), 1 + 16);
        QCOMPARE(inTable(table, 1, 0).right() - inTable(table->headerCell(0), table).right(), 0);
        // A sideways wheel moves it back.
        QWheelEvent wheel(QPointF(20, 20), table->line(0)->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(120 * 10, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(side->parentWidget(), &wheel);
        QVERIFY(side->value() < side->maximum());
    }

    // Short values take their own width and no more: the text columns share
    // the rest by their flex shares, whatever share the value columns name.
    void theFreeWidthGoesToTheTextColumnsByTheirShares()
    {
        auto *table = new ZvTable({
            .columns = {column::text(u"name"_s, u"الاسم"_s, 2), column::date(u"date"_s, u"التاريخ"_s, 6),
                        column::text(u"note"_s, u"ملاحظة"_s, 1), column::code(u"code"_s, u"الكود"_s, 6)},
            .rows = {Json{{"name", "شركة"}, {"date", "2025-06-02"}, {"note", "ملاحظة"}, {"code", "WAH-005"}}},
        });
        auto window = host(table, 1200, 300);
        QVERIFY(window);
        // Right to left, a start-aligned cell's content starts 6 pixels inside
        // its cell's right edge: the edges give each cell's width.
        QList<int> edges;
        for (int column = 0; column < 4; ++column)
            edges << inTable(table, 0, column).right();
        edges << 1 + 16 - 6 - 1;
        const auto cellWidth = [&](int column) { return edges[column] - edges[column + 1]; };
        const auto valueWidth = [&](int column) {
            return qMax(ElidedLabel::naturalWidth(ElidedLabel::flattened(table->cellText(0, column)), ZV::bodyMd()),
                        QFontMetrics(ZV::labelMd().font()).horizontalAdvance(table->columns().at(column).label)) + 12;
        };
        QVERIFY2(qAbs(cellWidth(1) - valueWidth(1)) <= 3, qPrintable(QString::number(cellWidth(1)) + u' ' + QString::number(valueWidth(1))));
        QVERIFY2(qAbs(cellWidth(3) - valueWidth(3)) <= 3, qPrintable(QString::number(cellWidth(3)) + u' ' + QString::number(valueWidth(3))));
        QVERIFY2(qAbs(cellWidth(0) - 2 * cellWidth(2)) <= 2,
                 qPrintable(QString::number(cellWidth(0)) + u' ' + QString::number(cellWidth(2))));
        QVERIFY(!table->sideScrollBar()->isVisible());
    }

    // A value longer than any column should grow for is cut on its one line,
    // and the cell's tool tip shows it whole.
    void aValueBeyondTheCapIsCutWithItsToolTip()
    {
        const QString code = u"WAREHOUSE-NORTH-RIYADH-BUILDING-7-SHELF-22-BIN-0042-LOT-2025"_s;
        auto *table = new ZvTable({
            .columns = {column::text(u"name"_s, u"الاسم"_s, 2), column::code(u"v"_s, u"الكود"_s)},
            .rows = {Json{{"name", "شركة الريان للتوزيع والتجارة"}, {"v", code.toStdString()}}},
        });
        auto window = host(table, 900, 300);
        QVERIFY(window);
        QVERIFY(table->fitsValues(1));
        QVERIFY(table->cellRect(0, 1).width() <= ZvTable::valueWidthCap);
        const QStringList lines = table->cellLines(0, 1);
        QVERIFY2(lines.size() == 1, qPrintable(lines.join(u" | "_s)));
        QVERIFY(lines[0].contains(QChar(0x2026)));
        QCOMPARE(table->cellToolTip(0, 1), text_format::ltr(code));
        QCOMPARE(table->cellToolTip(0, 0), QString());
    }

    void aTapOnALineCallsTheActionWithItsRow_data() { addKinds(); }
    void aTapOnALineCallsTheActionWithItsRow()
    {
        QFETCH(CellKind, kind);
        QList<Json> tapped;
        int buttonClicks = 0;
        auto *table = new ZvTable({
            .columns = {textColumn(kind, "name", u"الاسم"_s)},
            .rows = {Json{{"id", 1}, {"name", "أ"}}, Json{{"id", 2}, {"name", "ب"}}},
            .onRowTap = [&](const Json &row) { tapped << row; },
            .trailing = [&](const Json &) -> QWidget * {
                auto *button = buttons::icon(u"edit"_s, u"تعديل"_s);
                QObject::connect(button, &QToolButton::clicked, button, [&] { ++buttonClicks; });
                return button;
            },
        });
        auto window = host(table);
        QVERIFY(window);
        clickCell(table, 1, 0);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.constFirst()["id"], Json(2));
        QCOMPARE(table->line(1)->cursor().shape(), Qt::PointingHandCursor);
        // A control in a cell takes its own click.
        QTest::mouseClick(table->trailingCell(0), Qt::LeftButton);
        QCOMPARE(buttonClicks, 1);
        QCOMPARE(tapped.size(), 1);
    }

    void withoutAnActionLinesAreInert_data() { addKinds(); }
    void withoutAnActionLinesAreInert()
    {
        QFETCH(CellKind, kind);
        auto *table = new ZvTable({.columns = {textColumn(kind, "name", u"الاسم"_s)}, .rows = {Json{{"name", "أ"}}}});
        auto window = host(table);
        QVERIFY(window);
        QSignalSpy taps(table, &ZvTable::rowTapped);
        clickCell(table, 0, 0);
        QCOMPARE(taps.count(), 0);
        QCOMPARE(table->line(0)->cursor().shape(), Qt::ArrowCursor);
    }

    // Scrolled far down, a tap still reaches the row under the pointer, and only
    // the lines near the view were built on the way.
    void aTapAfterScrollingGetsItsRow_data()
    {
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("wrapEvery");
        QTest::addColumn<bool>("toTheEnd");
        QTest::newRow("60 label rows, the last") << CellKind::widget << 60 << 0 << true;
        QTest::newRow("5000 drawn rows, the last") << CellKind::drawn << 5000 << 0 << true;
        QTest::newRow("5000 drawn rows of two heights, the last") << CellKind::both << 5000 << 5 << true;
        QTest::newRow("5000 drawn rows, the middle") << CellKind::drawn << 5000 << 3 << false;
    }
    void aTapAfterScrollingGetsItsRow()
    {
        QFETCH(CellKind, kind);
        QFETCH(int, rows);
        QFETCH(int, wrapEvery);
        QFETCH(bool, toTheEnd);
        QList<Json> tapped;
        auto *table = new ZvTable({.columns = {textColumn(kind, "name", u"الاسم"_s, 2),
                                               textColumn(kind, "qty", u"الكمية"_s, 1, true)},
                                   .rows = numberedRows(rows, wrapEvery),
                                   .onRowTap = [&](const Json &row) { tapped << row; }});
        auto window = host(table, 600, 700);
        QVERIFY(window);
        QScrollBar *bar = window->verticalScrollBar();
        const int maximum = bar->maximum();
        if (toTheEnd) {
            scrollToEnd(window.get());
        } else {
            bar->setValue(bar->maximum() / 2);
            QCoreApplication::processEvents();
        }
        // The last line ends at the bottom of the view when scrolled to the end.
        const auto [row, offset] = firstOnScreen(table, window.get());
        QVERIFY(row > 0);
        const int target = toTheEnd ? rows - 1 : row + 2;
        QWidget *line = table->line(target);
        const QRect onScreen(line->mapTo(window->viewport(), QPoint(0, 0)), line->size());
        QVERIFY(window->viewport()->rect().contains(onScreen));
        // Below the last line, only the card's border.
        if (toTheEnd)
            QCOMPARE(onScreen.bottom() + 1, window->viewport()->height() - 1);
        // Rows of one height: the estimate was right, and the scroll range with it.
        if (wrapEvery == 0)
            QCOMPARE(bar->maximum(), maximum);
        if (kind != CellKind::widget)
            QVERIFY2(table->builtLineCount() < 100, qPrintable(QString::number(table->builtLineCount())));

        clickCell(table, target, 0);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.constFirst()["id"], Json(target));
    }

    // Lines built above the view, whose height differs from their estimate, do
    // not move what is on screen: scrolling up after a jump moves the rows by the
    // scrolled distance exactly.
    void scrollingUpIntoUnbuiltRowsDoesNotJump()
    {
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s, 1),
                                               textColumn(CellKind::drawn, "qty", u"الكمية"_s, 1, true)},
                                   .rows = numberedRows(3000, 2)});
        auto window = host(table, 500, 600);
        QVERIFY(window);
        QScrollBar *bar = window->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        for (int step = 0; step < 40; ++step) {
            const auto [row, offset] = firstOnScreen(table, window.get());
            QVERIFY(row > 0);
            bar->setValue(bar->value() - 37);
            QCoreApplication::processEvents();
            QWidget *line = table->line(row);
            QCOMPARE(line->mapTo(window->viewport(), QPoint(0, 0)).y(), offset + 37);
        }
    }

    // Right after a jump, before the view has rested and the lines around it
    // are built, a small scroll up builds the line coming into view above and
    // moves what was on screen by the scrolled distance exactly; once the view
    // rests, the lines next to it are built and nothing on screen moves.
    void aScrollRightAfterAJumpDoesNotJump()
    {
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s, 1),
                                               textColumn(CellKind::drawn, "qty", u"الكمية"_s, 1, true)},
                                   .rows = numberedRows(3000, 2)});
        auto window = host(table, 500, 600);
        QVERIFY(window);
        QScrollBar *bar = window->verticalScrollBar();
        // No event loop between the two moves: the view has not rested.
        bar->setValue(bar->maximum() / 2);
        const auto [row, offset] = firstOnScreen(table, window.get());
        QVERIFY(row > 0);
        // Far enough for lines of both heights above to come into view.
        const int distance = 150 - offset;
        bar->setValue(bar->value() - distance);
        QCOMPARE(table->line(row)->mapTo(window->viewport(), QPoint(0, 0)).y(), offset + distance);

        const auto shown = firstOnScreen(table, window.get());
        const int value = bar->value();
        const QPoint bottom(window->viewport()->width() / 2, window->viewport()->height() - 1);
        const int last = table->rowAt(table->mapFrom(window->viewport(), bottom));
        QVERIFY(last > shown.first);
        QTRY_VERIFY(table->lineBuilt(shown.first - 1) && table->lineBuilt(last + 1));
        QCOMPARE(firstOnScreen(table, window.get()), shown);
        QCOMPARE(bar->value(), value);
    }

    // A reload with equal rows leaves every line and the scroll position as they
    // were; changed rows are rebuilt with the view kept where the rows allow.
    void reloadsKeepTheScrollPosition_data()
    {
        QTest::addColumn<int>("newRows");      // 0: the same rows
        QTest::addColumn<bool>("changeOne");
        QTest::addColumn<bool>("linesKept");
        QTest::addColumn<bool>("positionKept");
        QTest::addColumn<bool>("rested");      // the lines around the view built first
        QTest::newRow("equal rows") << 0 << false << true << true << false;
        QTest::newRow("equal rows, the view rested") << 0 << false << true << true << true;
        QTest::newRow("one row changed") << 0 << true << false << true << false;
        QTest::newRow("one row changed, the view rested") << 0 << true << false << true << true;
        QTest::newRow("more rows") << 6000 << false << false << true << false;
        QTest::newRow("far fewer rows") << 30 << false << false << false << false;
    }
    void reloadsKeepTheScrollPosition()
    {
        QFETCH(int, newRows);
        QFETCH(bool, changeOne);
        QFETCH(bool, linesKept);
        QFETCH(bool, positionKept);
        QFETCH(bool, rested);
        const QList<Json> rows = numberedRows(5000, 4);
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s, 2),
                                               {.label = u"الحالة"_s, .cell = [](const Json &) -> QWidget * {
                                                    return new StatusChip(u"نشط"_s, Tone::positive);
                                                }}},
                                   .rows = rows});
        auto window = host(table, 420, 600);
        QVERIFY(window);
        QScrollBar *bar = window->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        if (rested) {
            const int shown = firstOnScreen(table, window.get()).first;
            QTRY_VERIFY(table->lineBuilt(shown - 1));
            QCoreApplication::processEvents();
        }
        const int value = bar->value();
        const auto [row, offset] = firstOnScreen(table, window.get());
        QPointer<QWidget> line = table->line(row);
        QPointer<QWidget> chip = table->cell(row, 1);

        QList<Json> next = deepCopy(newRows ? numberedRows(newRows, 4) : rows);
        if (changeOne)
            next[row + 1]["name"] = "اسم جديد";
        table->setRows(next);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(bool(line), linesKept);
        QCOMPARE(bool(chip), linesKept);
        if (positionKept) {
            QCOMPARE(bar->value(), value);
            QCOMPARE(firstOnScreen(table, window.get()), std::make_pair(row, offset));
            // The view then rests and the lines around it are built: what is
            // on screen stays where it is, and so does the bar (the rows above
            // not built yet take the difference of those built).
            QTRY_VERIFY(table->lineBuilt(row - 1));
            QCoreApplication::processEvents();
            QCOMPARE(firstOnScreen(table, window.get()), std::make_pair(row, offset));
            QCOMPARE(bar->value(), value);
        } else {
            QTRY_COMPARE(bar->value(), bar->maximum());
        }
        if (changeOne)
            QCOMPARE(table->cellText(row + 1, 0), u"اسم جديد"_s);
    }

    void aCellMayReplaceTheRowsFromItsOwnClick_data()
    {
        QTest::addColumn<int>("replacement");
        QTest::newRow("no rows") << 0;
        QTest::newRow("other rows") << 3;
    }
    void aCellMayReplaceTheRowsFromItsOwnClick()
    {
        QFETCH(int, replacement);
        ZvTable *table = nullptr;
        table = new ZvTable({
            .columns = {{.label = u"إجراء"_s, .cell = [&table, replacement](const Json &) -> QWidget * {
                             auto *button = buttons::text(u"حذف"_s);
                             QObject::connect(button, &QPushButton::clicked, button, [&table, replacement] {
                                 table->setRows(numberedRows(replacement));
                             });
                             return button;
                         }}},
            .rows = {Json::object()},
        });
        auto window = host(table);
        QVERIFY(window);
        QPointer<QWidget> button = table->cell(0, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(table->emptyLabel()->isVisible(), replacement == 0);
        QCOMPARE(table->lineCount(), replacement);
        QTRY_VERIFY(!button);
    }

    // Rows that are not objects, cells that are absent or whose function gives
    // nothing or throws, and text far too long for a cell all lay out.
    void oddRowsAndLongCellsLayOut_data() { addKinds(); }
    void oddRowsAndLongCellsLayOut()
    {
        QFETCH(CellKind, kind);
        const QString huge(100000, QLatin1Char('x'));
        QList<Json> rows{Json::object(), Json(), Json::array({1, 2}), Json("نص"), Json{{"name", huge.toStdString()}},
                         Json{{"name", 42}}, Json{{"other", "لا مفتاح الاسم"}}};
        ZvColumn failing{.label = u"خطأ"_s};
        failing.cell = [](const Json &row) -> QWidget * {
            if (row.is_object())
                return nullptr;
            throw std::runtime_error("not an object");
        };
        if (kind != CellKind::widget)
            failing.text = [](const Json &row) { return QString::fromStdString(row.at("name").get<std::string>()); };
        auto *table = new ZvTable({.columns = {textColumn(kind, "name", u"الاسم"_s),
                                               textColumn(kind, "qty", u"الكمية"_s, 1, true), failing},
                                   .rows = rows});
        auto window = host(table, 500);
        QVERIFY(window);
        QCOMPARE(table->lineCount(), rows.size());
        for (int row = 0; row < rows.size(); ++row)
            QVERIFY(table->line(row));
        // The long cell is cut to two lines of 20 px.
        QVERIFY(table->line(4)->height() <= 2 * 20 + 24 + 1);
        QCOMPARE(table->cellRect(4, 0).height(), 2 * 20);
        if (kind == CellKind::widget) {
            auto *label = qobject_cast<ElidedLabel *>(table->cell(4, 0));
            QVERIFY(label);
            QVERIFY(label->isElided(label->width()));
            QCOMPARE(label->visibleLines(label->width()).size(), 2);
        } else {
            QCOMPARE(table->cellText(4, 0), huge);
        }
        QVERIFY(!table->grab().isNull());
    }

    // Columns that change between reloads replace the heading and the lines.
    void changedColumnsReplaceTheLines()
    {
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "name", u"الاسم"_s)},
                                   .rows = numberedRows(3)});
        auto window = host(table);
        QVERIFY(window);
        QPointer<QWidget> line = table->line(0);
        table->setColumns({textColumn(CellKind::widget, "id", u"الرقم"_s), textColumn(CellKind::drawn, "qty", u"الكمية"_s)});
        QCOMPARE(qobject_cast<ElidedLabel *>(table->headerCell(1))->text(), u"الكمية"_s);
        QVERIFY(!table->headerCell(2));
        QCOMPARE(qobject_cast<ElidedLabel *>(table->cell(2, 0))->text(), u"2"_s);
        QCOMPARE(table->cellText(2, 1), u"6"_s);
        QVERIFY(!table->cell(0, 2));
        QTRY_VERIFY(!line);
    }

    void thousandsOfRows()
    {
        QList<Json> rows;
        for (int i = 0; i < 3000; ++i)
            rows << Json{{"name", "منتج " + std::to_string(i)}, {"qty", i * 1.5}};
        QElapsedTimer clock;
        clock.start();
        auto *table = new ZvTable({.columns = {textColumn(CellKind::widget, "name", u"الاسم"_s, 3),
                                               {.label = u"الكمية"_s, .cell = [](const Json &row) -> QWidget * {
                                                    return widgets::cellText(text_format::qty(row["qty"]));
                                                }, .numeric = true}},
                                   .rows = rows});
        auto window = host(table, 900);
        QVERIFY(window);
        QCOMPARE(table->lineCount(), 3000);
        QCOMPARE(qobject_cast<ElidedLabel *>(table->cell(2999, 1))->text(), u"4,498.5"_s);
        qInfo("3000 rows built and laid out in %lld ms", qlonglong(clock.elapsed()));
    }

    // A hundred thousand rows: shown, scrolled to the end and tapped, without
    // building more than the lines in view.
    void aHundredThousandRows()
    {
        QElapsedTimer clock;
        clock.start();
        QList<Json> tapped;
        auto *table = new ZvTable({.columns = {textColumn(CellKind::drawn, "id", u"الرقم"_s),
                                               textColumn(CellKind::drawn, "name", u"الاسم"_s, 3)},
                                   .rows = numberedRows(100000),
                                   .onRowTap = [&](const Json &row) { tapped << row; }});
        auto window = host(table, 900, 700);
        QVERIFY(window);
        scrollToEnd(window.get());
        clickCell(table, 99999, 1);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.constFirst()["id"], Json(99999));
        QVERIFY(table->builtLineCount() < 100);
        qInfo("100000 rows shown, scrolled to the end and tapped in %lld ms", qlonglong(clock.elapsed()));
    }
};

QTEST_MAIN(TestZvTable)
#include "test_zv_table.moc"
