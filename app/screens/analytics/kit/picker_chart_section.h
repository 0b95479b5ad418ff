#pragma once

#include <functional>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/kept_item.h"
#include "screens/analytics/kit/section_card.h"

namespace analytics {

class PickerBox;

// The drop-downs a chart section may carry: a year (this year and the five
// before, starting on this year), a month (1 to 12, starting on this month) or a
// month with "جميع الأشهر" first (0, where it starts).
enum class PickerKind { year, month, monthOrAll };

struct ChartPicker {
    PickerKind kind = PickerKind::year;
    QString key;   // the picker's key, and its name in the picks
};

// A chart section of a report: a SectionCard whose title row ends in its
// pickers (12 pixels apart) and whose content is a JsonFetch, over `data`, of
// the section's path with the query made from the picks. A new pick fetches
// the chart again and leaves the page's main answer alone; the picks live as
// long as the section, also when the page is rebuilt (the page keeps this
// section and hands it the new declaration).
class PickerChartSection : public SectionCard, public KeptItem {
    Q_OBJECT
public:
    // The current value of every picker, by key.
    using Picks = QHash<QString, int>;

    struct Config {
        QString title;
        QString path;
        QList<ChartPicker> pickers;
        std::function<Query(const Picks &picks)> query;
        JsonFetch::Builder builder;
    };

    PickerChartSection(PanelData &data, Config config, const QDate &today = QDate::currentDate(),
                       QWidget *parent = nullptr);

    const Picks &picks() const { return m_picks; }
    int pick(const QString &key) const { return m_picks.value(key); }
    // As a user's pick: stores the value and fetches when the query changed.
    void setPick(const QString &key, int value);
    PickerBox *picker(const QString &key) const;
    JsonFetch *fetch() const { return m_fetch; }
    // The query the picks make now.
    Query currentQuery() const;

    // Takes the path, query rule and builder of a section with the same title
    // and pickers, keeping the picks.
    bool adopt(QWidget *fresh) override;

private:
    static QWidget *pickerRow(const Config &config, Picks &picks, const QDate &today, PickerChartSection *section,
                              QList<PickerBox *> &boxes);
    void refetch();

    Config m_config;
    Picks m_picks;
    QList<PickerBox *> m_boxes;
    JsonFetch *m_fetch = nullptr;
};

} // namespace analytics
