/*
 * Shows the purchase invoices in a table with three drop-down filters above it and opens an
 * invoice's details from its row. Choosing a filter entry stores it in the page, and apply() then
 * sends all three stored filters as one query. The answer comes back through onAnswer, where
 * showSuppliers() refills the supplier drop-down from it. The stored filters, not the drop-downs,
 * decide what is asked for, so the boxes can be made or filled again without changing the query.
 */
#include "screens/purchasing/invoices_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/purchasing/invoice_details_page.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/purchasing_labels.h"
#include "theme/ds/icons.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/list_frame.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace purchasing {

namespace invoices {

// For example, status "draft", no terms and supplier "7" give status=draft and supplier_id=7, with
// no "terms" key at all.
Query listQuery(const QString &status, const QString &terms, const QString &supplierId)
{
    Query query;
    if (!status.isEmpty())
        query.append({u"status"_s, status});
    if (!terms.isEmpty())
        query.append({u"terms"_s, terms});
    if (!supplierId.isEmpty())
        query.append({u"supplier_id"_s, supplierId});
    return query;
}

QList<Opt> supplierChoices(const QList<Json> &suppliers, const Opt &chosen)
{
    QList<Opt> choices;
    // Starts true when no supplier is chosen, so the append after the loop never adds an empty
    // entry. With suppliers 3 and 5 listed, a chosen 9 gives 3, 5, 9, while a chosen 5 gives just
    // 3, 5.
    bool listed = chosen.id.isEmpty();
    for (const Json &supplier : suppliers) {
        const QString id = JsonRead::str(supplier, "id");
        // An empty id is the value of the "all suppliers" entry; a supplier listed under it would
        // filter nothing.
        if (id.isEmpty())
            continue;
        choices.append({id, JsonRead::shown(supplier, "name")});
        listed = listed || id == chosen.id;
    }
    if (!listed)
        choices.append(chosen);
    return choices;
}

} // namespace invoices

// The callbacks are handed to the base class before the page's own members are constructed, so
// those that use the members through `this` must not run until the constructor has finished.
InvoicesPage::InvoicesPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
        {.title = u"فواتير الشراء"_s,
         .path = u"/admin/purchasing/invoices"_s,
         .rows = [](const Json &data) { return Paged{.rows = JsonRead::rows(data, "invoices")}; },
         .columns =
             {
                 column::strong(u"الفاتورة"_s, 2, [](const Json &row) { return JsonRead::shown(row, "invoice_number"); }),
                 column::computed(u"المورد"_s, 3,
                                  [](const Json &row) {
                                      const QString name = JsonRead::shownText(JsonRead::at(row, u"supplier.name"_s));
                                      return name.isEmpty() ? u"—"_s : name;
                                  }),
                 column::computed(u"التاريخ"_s, 1,
                                  [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"invoice_date"_s)); }),
                 column::computed(u"الاستحقاق"_s, 1,
                                  [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"due_date"_s)); }),
                 column::computed(u"الشروط"_s, 1, [](const Json &row) { return termsLabel(JsonRead::shown(row, "terms")); }),
                 column::computed(
                     u"الإجمالي"_s, 1, [](const Json &row) { return text_format::money(JsonRead::at(row, u"total"_s)); },
                     true),
                 column::computedChip(u"الحالة"_s,
                                      [](const Json &row) {
                                          const StatusLabel status = invoiceStatus(JsonRead::shown(row, "status"));
                                          return column::StatusLabel{.label = status.label, .tone = status.tone};
                                      }),
             },
         .emptyText = QString::fromUtf16(emptyText),
         .onRowTap = [this](const Json &row) { open(row); },
         .refresh = false,
         .actions = [this] { return actions(); },
         .onAnswer = [this](const Json &data, ListFrame &frame) {
             frame.table()->setObjectName(u"invoicesTable"_s);
             showSuppliers(data);
         },
         .create = Create{.label = u"فاتورة جديدة"_s,
                          .name = u"newInvoice"_s,
                          .permission = u"Post-purchase"_s,
                          .page = [&services] { return new InvoiceFormPage(services); }}},
        parent)
{
    setObjectName(u"invoicesPage"_s);
}

// Makes one filter box showing the entry whose id is `chosen`. The box has no parent yet and
// belongs to whoever places it.
QComboBox *InvoicesPage::dropDown(const QString &name, const QList<Opt> &options, const QString &chosen)
{
    auto *box = new FormComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `chosen` is const, so fill() works on a local copy and the page's stored filter is out of
    // its reach.
    QString shown = chosen;
    combo_choices::fill(box, combo_choices::itemsOf(options), shown);
    // When no entry matches, the box falls back to its first one, which in each caller is the
    // "all" entry with an empty id.
    if (box->currentIndex() < 0)
        box->setCurrentIndex(0);
    return box;
}

QList<QWidget *> InvoicesPage::actions()
{
    m_status = dropDown(u"invoiceStatusFilter"_s,
                        {{QString(), u"كل الحالات"_s},
                         {u"draft"_s, u"مسودة"_s},
                         {u"posted"_s, u"معتمدة"_s},
                         {u"cancelled"_s, u"ملغاة"_s}},
                        m_statusFilter);
    // QComboBox sends activated only for a choice made by the user. Filling a box from code
    // therefore asks for nothing, and showSuppliers() can refill at each answer without starting
    // another request.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        m_statusFilter = m_status->itemData(index).toString();
        apply();
    });
    m_terms = dropDown(u"invoiceTermsFilter"_s,
                       {{QString(), u"نقدي وآجل"_s}, {u"cash"_s, u"نقدي"_s}, {u"credit"_s, u"آجل"_s}}, m_termsFilter);
    connect(m_terms, &QComboBox::activated, this, [this](int index) {
        m_termsFilter = m_terms->itemData(index).toString();
        apply();
    });
    // The suppliers come with each answer.
    m_supplier = dropDown(u"invoiceSupplierFilter"_s, {{QString(), u"كل الموردين"_s}}, QString());
    connect(m_supplier, &QComboBox::activated, this, [this](int index) {
        // The name is stored with the id because an answer may leave this supplier out, and
        // supplierChoices() then needs a text for it.
        m_supplierFilter = {m_supplier->itemData(index).toString(), m_supplier->itemText(index)};
        apply();
    });
    QList<QWidget *> actions{m_status, m_terms, m_supplier};
    return actions;
}

void InvoicesPage::showSuppliers(const Json &data)
{
    // Null until actions() has run, and again once the box is deleted, since QPointer clears
    // itself.
    if (!m_supplier)
        return;
    const QList<Opt> suppliers = invoices::supplierChoices(JsonRead::rows(data, "suppliers"), m_supplierFilter);
    // The filter in force stays listed (supplierChoices keeps it), so that the
    // drop-down shows what the list was asked for.
    QList<Opt> items{{QString(), u"كل الموردين"_s}};
    items.append(suppliers);
    combo_choices::fill(m_supplier, combo_choices::itemsOf(items), m_supplierFilter.id);
    const int chosen = m_supplier->currentIndex();
    // Index 0 is the "all" entry and -1 means no entry, so only a real supplier renews the stored
    // name. A supplier renamed on the server is then kept under its newer name.
    if (chosen > 0)
        m_supplierFilter.name = m_supplier->itemText(chosen);
}

void InvoicesPage::open(const Json &row)
{
    const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(row, u"id"_s));
    if (!id)
        return;
    // The id's value is copied into the factory, which then needs neither the row nor the local
    // id.
    openPage(this, [this, invoiceId = id->value()] { return new InvoiceDetailsPage(services(), invoiceId); });
}

void InvoicesPage::apply()
{
    // All three filters go together, so changing one keeps the other two in force.
    setFilters(invoices::listQuery(m_statusFilter, m_termsFilter, m_supplierFilter.id));
}

} // namespace purchasing
