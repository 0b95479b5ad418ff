#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_screen.h"
#include "widgets/tables/zv_table.h"

class PanelData;

class ApiView;
class FormPanel;
class PageHeader;
class ScrollBody;

// The company's storage places: warehouses, branches and the storage locations
// inside warehouses. Each is listed and added here; the server decides the
// title and whether adding is allowed; entries are neither edited nor deleted.
namespace inventory {

namespace setup {

// "warehouse", "branch" or "location"; any other text counts as "warehouse".
QString normalKind(const QString &kind);
// The kind's list path, which the page loads and the form posts to.
QString listPath(const QString &kind);

// The six warehouse types in their order, as the form's options.
QList<Opt> warehouseTypes();
// The Arabic label of a warehouse type; the type as sent when it is unknown.
QString warehouseTypeLabel(const QString &type);

// Name by id (the id in its text form, a missing name empty) of a list of objects.
QHash<QString, QString> namesById(const Json &list);

QList<ZvColumn> columns(const QString &kind, const Json &data);
QList<FieldSpec> fields(const QString &kind, const Json &data);

// The company a new entry belongs to: the answer's companyId when present and
// not null, else the id of the first of its companies, else null; as received.
Json companyId(const Json &data);
// The form's values followed by company_id.
Json body(Json values, const Json &data);

} // namespace setup

// Hand-built: its title, its columns and its add button come from the answer;
// ResourceList takes them fixed.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    SetupPage(PanelData &data, QString kind, QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    ApiView *view() const { return m_view; }
    PageHeader *header() const { return m_header; }
    ZvTable *table() const { return m_table; }

private:
    QWidget *build(const Json &data);
    void show(const Json &data);
    void openForm();

    QString m_kind;
    PanelData &m_gateway;
    PageHeader *m_header = nullptr;
    ApiView *m_view = nullptr;
    QPointer<ZvTable> m_table;
    Json m_data = Json::object();
};

// Adds one entry of the kind: a form of the kind's fields, sent with the
// company's id; closes with true after a save that was sent or queued.
class SetupForm : public FormScreen {
    Q_OBJECT
public:
    SetupForm(PanelData &gateway, QString kind, Json pageData, QWidget *parent = nullptr);

    FormPanel *panel() const;
};

} // namespace inventory
