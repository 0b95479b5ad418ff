#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "services/pdf_report.h"
#include "services/query_string.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/view_page.h"

class PanelData;

class AppServices;

class ApiView;
class DateRange;
class FormPanel;
class ListFrame;
class PageHeader;
class QLineEdit;
class QPushButton;
class ZvTable;

// The company's suppliers: the purchasing overview, the list and form, and one
// supplier's details with its printable statement.
namespace purchasing {

namespace suppliers {

// The list's query: "q" with the trimmed search when there is one, "debt" = "1"
// when only suppliers owed money are wanted.
Query listQuery(const QString &search, bool debtOnly);
// The profile's payment terms: "آجل (30 يوماً)" or "نقدي".
QString termsText(const Json &supplier);
// A statement amount: "—" for zero (however written), else money.
QString statementAmount(const Json &value);
// The statement as printed, from the answer on screen and the range.
PdfReportData statementReport(const Json &data, const QString &from, const QString &to,
                              const std::optional<QString> &company);
// The supplier form; the opening balance only for a new supplier.
QList<FieldSpec> formFields(bool isNew);
Json formInitial(const Json &supplier);
std::optional<QString> formPath(const Json &supplier);
// A money figure of the dashboards: money of a number or numeric text, else 0.
QString amount(const Json &object, const char *key);

} // namespace suppliers

// "لوحة المشتريات": what the company owes its suppliers. Hand-built: a
// section's overview of tiles, ageing and two tables under its heading, which
// is neither a list nor a record opened on top of another page.
class PurchasingDashboardPage : public ViewPage {
    Q_OBJECT
public:
    explicit PurchasingDashboardPage(PanelData &data, QWidget *parent = nullptr);
};

// "الموردون": a list frame whose heading carries its own search box and the
// debt chip (the search goes before the filter), a subtitle of totals read from
// each answer, and amount columns that follow the administrator's permission.
class SuppliersPage : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersPage(AppServices &services, QWidget *parent = nullptr);
    ApiView *view() const;
    // The parts made from the first answer; null before it.
    PageHeader *header() const;
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *debtChip() const { return m_chip; }
    // Null without the permission.
    QPushButton *newButton() const;
    ZvTable *table() const;
    QString search() const { return m_searchText; }
    bool debtOnly() const { return m_debtOnly; }

private:
    QList<QWidget *> actions();
    void apply();

    ListFrame *m_frame;
    QPointer<QLineEdit> m_search;
    QPointer<QPushButton> m_chip;
    QString m_searchText;
    bool m_debtOnly = false;
};

// "مورد جديد" / "تعديل مورد".
class SupplierFormPage : public FormScreen {
    Q_OBJECT
public:
    // `supplier` null for a new supplier.
    explicit SupplierFormPage(PanelData &gateway, Json supplier = Json(), QWidget *parent = nullptr);
    FormPanel *panel() const;
};

// One supplier: profile, totals and ageing, the statement of a range of days,
// the latest invoices and payments.
class SupplierDetailsPage : public DetailPage {
    Q_OBJECT
public:
    // Loads through `services` from now on; they must outlive the page.
    explicit SupplierDetailsPage(AppServices &services, qint64 supplierId, QWidget *parent = nullptr);
    qint64 supplierId() const { return m_supplierId; }
    QString from() const;
    QString to() const;
    // The answer shown; null before the first.
    const Json &shown() const { return m_data; }
    // Prints the statement on screen; never throws.
    QCoro::Task<> print();

private:
    QList<QWidget *> parts(const Json &data);
    QList<QWidget *> actionsFor(const Json &data);
    QCoro::Task<> setStatus(Json supplier);
    void refreshPrint();

    AppServices &m_services;
    qint64 m_supplierId;
    QString m_path;
    DateRange *m_range;
    Json m_data;
    // The status switch, held from the press to the answer, also when the actions are drawn again.
    ActionHold *m_hold = new ActionHold(this);
};

} // namespace purchasing
