#pragma once

#include <functional>

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "screens/analytics/kit/report_page.h"
#include "widgets/frames/sub_page.h"

namespace analytics {

// One report of a subscriber, opened over the analytics hub: a SubPage with the
// report's title whose body is a ReportPage, over `data`, of a path under the subscriber's
// analytics ("/admin/subscriptions/{id}/analytics" + `suffix`). A report that is
// nothing but its configuration is a row of the report table (subscriber_reports.h);
// a report with behaviour of its own is a class over this one.
class SubscriberReportPage : public SubPage {
    Q_OBJECT
public:
    // What a report declares.
    struct Report {
        QString objectName;
        QString title;
        QString suffix;
        ReportPage::Builder builder;
    };

    // Whose report a row's items are built for, and the day that counts as
    // today (a chart's year starts on it).
    struct Scope {
        PanelData &data;
        qint64 subscriptionId;
        QDate today;
    };
    // A row of the report table: the page's object name (its key), its title,
    // its path under the subscriber's analytics, and the items of an answer.
    struct Config {
        QString key;
        QString title;
        QString suffix;
        std::function<QList<QWidget *>(const Scope &scope, QWidget *context, const Json &json, const ReportQuery &query)>
            items;
    };

    SubscriberReportPage(PanelData &data, qint64 subscriptionId, Report report, QWidget *parent = nullptr);
    // The page of a row of the table.
    SubscriberReportPage(PanelData &data, qint64 subscriptionId, const Config &config,
                         const QDate &today = QDate::currentDate(), QWidget *parent = nullptr);

    qint64 subscriptionId() const { return m_subscriptionId; }
    ReportPage *report() const { return m_report; }

private:
    qint64 m_subscriptionId;
    ReportPage *m_report;
};

} // namespace analytics
