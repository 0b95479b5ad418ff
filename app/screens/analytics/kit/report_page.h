#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "screens/analytics/kit/kept_item.h"
#include "services/query_string.h"
#include "widgets/forms/filter_bar.h"

class ApiView;
class PanelData;
class PageHeader;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace analytics {

// The query of a report page (filters and "page", in order): apply, goTo and
// value(key) / [key]. Builders read applied values only through it.
using ::ReportQuery;

// The body of a report: the main JSON of `path` loaded through ApiView over
// `data` (cached, shown from the device's copy when offline) from the moment
// the page is built, a header with the title, the refresh button and the
// actions, and below it a scrolling list of the items the builder makes from
// the JSON and the page's query, 16 pixels apart.
//
// The query belongs to the page: it starts as `initial`, changes only through
// ReportQuery (apply, goTo), and goes with the main request (none when empty).
// A change loads again unless the values, in order, are those last asked for
// (also when that load failed: the refresh button asks again); the values
// count as applied once their answer is shown, so the pager pages the rows shown.
// The header and the list are made once; each later answer runs the builder
// again and matches the new items to those on screen by slot: the same class
// and, when the builder gave one (setSlotKey), the same key, else the same
// position among the unkeyed items. A matched item that is a KeptItem and
// adopts the new one stays on screen (the new one is deleted); every other item
// is replaced by its new copy. Only the page's own items are matched: a kept
// part must be an item of the list, not a child of another item. The scroll
// position stays. An answer equal to the one shown with the same values changes
// nothing.
//
// The refresh button reloads the main JSON only: a side section keeps what it
// shows, its failure text included, until its own path or query changes.
//
// A reload that the user started (apply, reset, paging, refresh) and that fails
// shows the failure as an alert and leaves the content and the filters as they
// were; reloads after a change elsewhere (the gateway's revision) stay silent.
class ReportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t refreshTooltip[] = u"تحديث";
    static constexpr int itemGap = 16;
    static constexpr int sidePadding = 24;

    // Builds the items, in display order, from the main JSON (its "data" member
    // when that is an object; an answer that is not an object reads as an empty
    // object) and the page's query. `context` is the page: the place to push a
    // page or open a dialog. The page owns what it returns.
    // A builder that throws leaves the items shown as they were (the first
    // answer: the error view).
    using Builder = std::function<QList<QWidget *>(QWidget *context, const Json &json, const ReportQuery &query)>;

    // The page owns the actions; they go after the refresh button.
    ReportPage(PanelData &data, QString title, QString path, Builder builder, QList<QWidget *> actions = {},
               Query initial = {}, QWidget *parent = nullptr);
    ~ReportPage() override;

    // A key that ties an item to its slot across answers (an item whose place
    // may move, such as a section after an optional one).
    static void setSlotKey(QWidget *item, const QString &key);
    static QString slotKey(const QWidget *item);

    QString title() const { return m_title; }
    QString path() const { return m_path; }
    // The applied values, in their order: those of the answer on screen.
    const Query &values() const { return m_values; }
    // The handle the builder gets: the values of this moment, the page's apply,
    // and goTo on the values applied at the time of the call.
    ReportQuery query() const;

    ApiView *view() const { return m_view; }
    // Null until the first answer is shown.
    PageHeader *header() const { return m_header; }
    QToolButton *refreshButton() const { return m_refresh; }
    QScrollArea *list() const { return m_list; }
    // The items on screen, in order.
    QList<QWidget *> items() const;

    // What the refresh button does: loads the main JSON again, with an alert
    // when that fails. Completes when the load has ended; never throws.
    QCoro::Task<> refresh();

signals:
    // The items were built from an answer (replaced or kept).
    void itemsBuilt();

private:
    QWidget *buildContent(const Json &data);
    void update(const Json &data);
    void place(QList<QWidget *> fresh);
    void applyValues(Query values);
    void takeShownValues();
    QCoro::Task<> loadAsked(Query values);

    QString m_title;
    QString m_path;
    Builder m_builder;
    QList<QPointer<QWidget>> m_actions;
    Query m_values;
    ApiView *m_view = nullptr;
    PageHeader *m_header = nullptr;
    QToolButton *m_refresh = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QPointer<QWidget>> m_items;
    // What the items were last built from: a digest of the JSON (no copy of a
    // large answer is kept) and the values.
    std::size_t m_shownData = 0;
    QByteArray m_shownValues;
};

} // namespace analytics
