#pragma once

#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QSignalSpy>
#include <QTest>

#include "json_text.h"
#include "models/json.h"
#include "screens/analytics/kit/report_page.h"
#include "test_paths.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_stack.h"
#include "widgets/tables/zv_table.h"

// What the report tests read off a report page: cells as the user sees them,
// the page's items by kind, label and value rows, and the demo's bodies.
namespace test_support::report_probe {

using test_support::j;

// A body of the demo data, relative to its bodies folder; null when missing.
inline Json demoBody(const QString &relative)
{
    QFile file(QString::fromUtf8(test_paths::fixturesDir) + QStringLiteral("/demo/bodies/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString());
}

// A body of the edge-case fixtures (odd answers the demo run does not show),
// relative to their bodies folder; null when missing.
inline Json edgeCaseBody(const QString &relative)
{
    QFile file(QString::fromUtf8(test_paths::fixturesDir) + QStringLiteral("/edge-cases/bodies/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString());
}

// What a cell shows, whichever way the table draws it (its own text, a chip,
// a label, a widget holding a label), without the isolates that keep numbers
// left to right.
inline QString shown(const ZvTable *table, int row, int column)
{
    QString text = table->cellText(row, column);
    if (text.isEmpty()) {
        QWidget *cell = table->cell(row, column);
        if (!cell)
            return {};
        if (auto *chip = qobject_cast<StatusChip *>(cell))
            text = chip->label();
        else if (auto *label = qobject_cast<ElidedLabel *>(cell))
            text = label->text();
        else if (auto *inner = cell->findChild<ElidedLabel *>())
            text = inner->text();
        else if (auto *plain = qobject_cast<QLabel *>(cell))
            text = plain->text();
        else if (auto *innerPlain = cell->findChild<QLabel *>())
            text = innerPlain->text();
    }
    return text.remove(QChar(0x2066)).remove(QChar(0x2069));
}

inline QStringList columnTexts(const ZvTable *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->lineCount(); ++row)
        texts << shown(table, row, column);
    return texts;
}

inline QStringList rowTexts(const ZvTable *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columns().size(); ++column)
        cells << shown(table, row, column);
    return cells;
}

// A click on a cell of the row, as the user taps it.
inline void tapCell(ZvTable *table, int row, int column)
{
    QTest::mouseClick(table->line(row), Qt::LeftButton, {}, table->cellRect(row, column).center());
}

// The page's `at`-th item of that kind, or null.
template<typename T>
T *item(analytics::ReportPage *report, int at = 0)
{
    int seen = 0;
    for (QWidget *widget : report->items())
        if (auto *found = qobject_cast<T *>(widget))
            if (seen++ == at)
                return found;
    return nullptr;
}

// Shows the page alone on the stack and waits until the report it holds has
// built the items of its first answer; null when it holds no report or they
// do not come in time.
inline analytics::ReportPage *openReport(PageStack &stack, QWidget *page)
{
    stack.replaceAll(page);
    auto *report = page->findChild<analytics::ReportPage *>();
    if (!report)
        return nullptr;
    QSignalSpy built(report, &analytics::ReportPage::itemsBuilt);
    return built.wait(10000) ? report : nullptr;
}

// Waits until the page shows its first answer's items.
inline bool waitForItems(analytics::ReportPage *report)
{
    return QTest::qWaitFor([report] { return !report->items().isEmpty(); }, 10000);
}

inline QStringList infoLabels(const QWidget *within)
{
    QStringList labels;
    for (const InfoRow *row : within->findChildren<InfoRow *>())
        labels << row->label();
    return labels;
}

// The value shown beside that label, or "<none>" without such a row.
inline QString infoValue(const QWidget *within, const QString &label)
{
    for (const InfoRow *row : within->findChildren<InfoRow *>())
        if (row->label() == label)
            return row->shownValue();
    return QStringLiteral("<none>");
}

} // namespace test_support::report_probe
