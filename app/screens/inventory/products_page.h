#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "services/query_string.h"
#include "widgets/tables/zv_column.h"

class AppServices;

class ApiView;
class ListFrame;
class PageHeader;
class QPushButton;
class ZvTable;

namespace inventory {

// The rules of the catalogue list, apart from its widgets.
namespace products {

inline constexpr char16_t listPath[] = u"/admin/inventory/products";
inline constexpr char16_t exportPath[] = u"/admin/inventory/export/products";
inline constexpr char16_t queuedMessage[] = u"سيُنفَّذ عند عودة الإنترنت.";

struct StateChoice {
    QString value;
    QString label;
};
// The state drop-down's items in order, the empty value (all products) first.
QList<StateChoice> stateChoices();

// "state" when a state is chosen, then "q" when there is a search; empty when neither.
Query listQuery(const QString &state, const QString &search);
// "company_id" (the answer's companyId as text), then state and q as the list has them.
Query exportQuery(const Json &data, const QString &state, const QString &search);

// The table's rows: each product row under "row", with its "available" and
// "custody" entries of the answer's quantities (null when it has none).
QList<Json> tableRows(const Json &data);
// Whether an available quantity is under the product's minimum: only a minimum
// above 0 counts, the quantity read from its text (0 when it is no number).
bool lowStock(const Json &product, const Json &available);
// The table's columns; the cost only when the answer's canCost is the JSON true.
QList<ZvColumn> columns(bool withCost);
// The archive question: سيُخفى "name" من القوائم.
QString archiveMessage(const Json &product);

} // namespace products

// "المنتجات": the company's catalogue with its state filter and search, the
// spreadsheet export, the product form for a new product or a tapped row, and
// the archive of a product (which stops it and hides it from the lists).
// A list frame whose heading carries its own search box, a state drop-down and
// a row count, and whose columns follow each answer (the cost).
class ProductsPage : public QWidget {
    Q_OBJECT
public:
    explicit ProductsPage(AppServices &services, QWidget *parent = nullptr);

    QString stateFilter() const { return m_stateFilter; }
    QString searchText() const { return m_searchText; }

    ApiView *view() const;
    // The parts made from the first answer; null before it.
    PageHeader *header() const;
    QLineEdit *searchBox() const { return m_search; }
    QComboBox *stateBox() const { return m_state; }
    // Null without their permission (and before the first answer).
    QPushButton *exportButton() const;
    QPushButton *newButton() const;
    ZvTable *table() const;
    // Whether the product's archive is being asked or sent now.
    bool archiving(const QString &productId) const;

    // Stops and hides the product through the gateway (queued offline), with its
    // own outcome toasts; a refusal is an error alert while the page is shown.
    QCoro::Task<> runArchive(QWidget *context, Json row);

private:
    QList<QWidget *> actions();
    QList<Json> rowsOf(const Json &data);
    void apply();
    void open(const Json &row);
    QWidget *archiveButton(const Json &row);
    void archive(Json row);

    AppServices &m_services;
    ListFrame *m_frame;
    QPointer<QLineEdit> m_search;
    QPointer<QComboBox> m_state;
    QPointer<QPushButton> m_export;
    Json m_data = Json::object();
    QString m_stateFilter;
    QString m_searchText;
    bool m_withCost = false;
};

} // namespace inventory
