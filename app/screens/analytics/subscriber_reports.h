#pragma once

#include <QDate>
#include <QList>
#include <QStringView>
#include <QtGlobal>

#include "screens/analytics/kit/subscriber_report_page.h"

class PanelData;
class QWidget;

// The reports of a subscriber that are nothing but their configuration: one
// table, a row per report (its key, the page's object name; its title; its path
// under the subscriber's analytics; the items of an answer), each shown as a
// SubscriberReportPage. A report with behaviour of its own stays a class.
namespace analytics::subscriber_reports {

// Every row, in no particular order (the hub orders its cards). Built once.
const QList<SubscriberReportPage::Config> &table();
// The row of `key`; null when the table has none.
const SubscriberReportPage::Config *find(QStringView key);
// The page of the row of `key` (the caller owns it); null when the table has
// no such row.
SubscriberReportPage *page(PanelData &data, qint64 subscriptionId, QStringView key,
                           const QDate &today = QDate::currentDate(), QWidget *parent = nullptr);

} // namespace analytics::subscriber_reports
