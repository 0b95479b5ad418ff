#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "models/json.h"
#include "widgets/frames/sub_page.h"

class PanelData;
class StatTile;

namespace analytics {

class ReportPage;

// The first report of a subscriber: the key figures of the last backup its
// device uploaded (profits, sales and collections, purchases or, for a company
// representative, receipts from the company's warehouses, stock, cash book)
// and two chart sections with pickers of their own, the monthly net sales of a
// year and the weekly sales, payments and debts of a month. Only the JSON
// value true of "isCompanyRep" selects the company variant, which has no
// profits. The picks stay while the page is open, across reloads.
class AnalyticsDashboardPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t reportTitle[] = u"لوحة التحليلات";
    static constexpr char16_t titlePrefix[] = u"تحليل بيانات ";

    AnalyticsDashboardPage(PanelData &data, qint64 subscriptionId, QString name, QWidget *parent = nullptr);

    qint64 subscriptionId() const { return m_subscriptionId; }
    QString name() const { return m_name; }
    // "/admin/subscriptions/" + id + "/analytics".
    QString base() const;
    ReportPage *report() const { return m_report; }

private:
    qint64 m_subscriptionId;
    QString m_name;
    ReportPage *m_report;
};

// The parts of the overview, apart so that a test reaches them without a page.
namespace dashboard_report {

// The value of a profit: a number as it is, numeric text read, else 0.
double profitValue(const Json &raw);
// A profit tile: the money text of the value, rising and in the success colour
// from 0 up, falling and in the error colour below 0.
StatTile *profitTile(const QString &label, const Json &raw);
// "الأسبوع 1" to "الأسبوع 4", and "الأسبوع 5" when a series has a fifth value
// (the days after the 28th); more values than five are not labelled.
QStringList weekLabels(const QList<QList<double>> &series);
// The report's items for the main JSON, in display order; the charts fetch over
// `data` and their pickers start on the month and year of `today`.
QList<QWidget *> items(PanelData &data, const QString &base, const Json &json, const QDate &today = QDate::currentDate());

} // namespace dashboard_report

} // namespace analytics
