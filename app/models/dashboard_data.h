#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "models/json.h"

// Pure figures behind the landing dashboard: chart records, attention items and
// the Arabic dates and short amounts it writes. No state, no server access.

struct MonthPoint {
    QString label;   // the month's Arabic name, or the server's text when it is no month
    double cash = 0;
    double credit = 0;
};

struct MonthlyPurchases {
    QList<MonthPoint> points;   // in the server's order

    // Anything but a list gives no points; list items that are not objects are skipped.
    static MonthlyPurchases fromJson(const Json &value);

    double totalCash() const;
    double totalCredit() const;
    bool isEmpty() const;
    // Grid step and top of the chart's axis: 1 and 1 without purchases.
    double axisStep() const;
    double axisMax() const;

private:
    double _top() const;
};

struct AgingBucket {
    QString label;
    double amount = 0;
};

enum class AttentionTone { critical, pending, positive };

struct AttentionItem {
    QString key;
    QString title;
    double count = 0;
    AttentionTone tone = AttentionTone::pending;
    QString section;   // the registry title of the section that handles it
};

namespace dashboard_data {

// A number as it is; anything else read as plain decimal text; 0 otherwise.
// Never non-finite.
double _num(const Json &value);

// The Arabic month names from January, as every screen writes them.
const QStringList &monthNames();
QString arabicMonth(const QString &text);
QList<AgingBucket> agingBuckets(const Json &object);
QList<AttentionItem> attentionItems(double lowStock, double ordersReady, double ordersWaiting, double overdue);
// Whole values without a fraction, others with one decimal, halves rounded up
// on the decimal digits (1250 gives "1.3 ألف").
QString compactNumber(double x);
QString arabicLongDate(const QDateTime &date);
QString greetingFor(const QDateTime &time);
// Calendar days from now's local date to the text's date, so a daylight-saving
// change never shifts it; none when the text is no ISO 8601 date.
std::optional<qint64> daysLeft(const QString &text, const QDateTime &now);
std::optional<double> repUsage(double limit, double used);

}
