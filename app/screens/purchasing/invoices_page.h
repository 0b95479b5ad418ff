#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "services/query_string.h"
#include "widgets/forms/form_kit.h"
#include "widgets/tables/list_frame.h"

class AppServices;

class QComboBox;
class QPushButton;

namespace purchasing {

namespace invoices {

// The list's query: "status", "terms" and "supplier_id", each only when its
// filter is set.
Query listQuery(const QString &status, const QString &terms, const QString &supplierId);

// The supplier drop-down's entries after "كل الموردين": one per listed supplier
// with an id. A chosen supplier that the list no longer holds stays, last, under
// its last known name, so the drop-down never hides a filter in force.
QList<Opt> supplierChoices(const QList<Json> &suppliers, const Opt &chosen);

} // namespace invoices

// "فواتير الشراء": the company's purchase invoices by status, terms and
// supplier. The filters live in the page (empty each time the section opens);
// a row opens the invoice's details. A list frame whose heading carries the
// drop-down filters, the suppliers' one filled from each answer.
class InvoicesPage : public ListFrame {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد فواتير مطابقة";

    explicit InvoicesPage(AppServices &services, QWidget *parent = nullptr);

    // The drop-downs, made with the heading from the first answer; null before it.
    QComboBox *statusBox() const { return m_status; }
    QComboBox *termsBox() const { return m_terms; }
    QComboBox *supplierBox() const { return m_supplier; }
    // Null without "Post-purchase" (and before the first answer).
    QPushButton *newButton() const { return createButton(); }

private:
    QList<QWidget *> actions();
    QComboBox *dropDown(const QString &name, const QList<Opt> &options, const QString &chosen);
    void showSuppliers(const Json &data);
    void open(const Json &row);
    void apply();

    QString m_statusFilter;
    QString m_termsFilter;
    Opt m_supplierFilter;
    QPointer<QComboBox> m_status;
    QPointer<QComboBox> m_terms;
    QPointer<QComboBox> m_supplier;
};

} // namespace purchasing
