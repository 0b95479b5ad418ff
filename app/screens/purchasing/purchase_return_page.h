#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/editable_cells.h"

class ApiView;
class PanelData;
class QLineEdit;
class QPushButton;
class ZvTable;

namespace purchasing {

namespace returns {

// The ids of the return rows that can take a quantity (integer ids, as decimal
// text), in row order.
QStringList rowIds(const QList<Json> &rows);
// The body of a return: the day, the trimmed reason, and "qty" with the trimmed
// quantity of each of `ids` that has one (an empty object when none has).
Json body(const QDate &returnDate, const QString &reason, const EditableTexts &quantities, const QStringList &ids);

} // namespace returns

// "مرتجع مشتريات": the quantities of one posted invoice's lines going back to
// the supplier, a day and a reason. What was typed lives in the page, keyed by
// row id, so reloads of the return data keep it; a row that the data no longer
// lists keeps its text but is not sent. Closes with true once the return was
// sent or queued; a refusal leaves the page open as it was.
// Hand-built: its quantities are typed into the rows of a table, which
// ServerForm has no field for.
class PurchaseReturnPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t pageTitle[] = u"مرتجع مشتريات";
    static constexpr char16_t submitLabel[] = u"تسجيل المرتجع";

    // Loads and sends through `data` from now on; it must outlive the page.
    PurchaseReturnPage(PanelData &data, qint64 invoiceId, QWidget *parent = nullptr);

    qint64 invoiceId() const { return m_invoiceId; }
    QString path() const { return m_path; }
    const EditableTexts &quantities() const { return m_quantities; }
    QDate returnDate() const { return m_returnDate; }
    QString reason() const { return m_reason; }
    bool submitting() const { return m_hold->isHeld(); }
    // The body the button would send now.
    Json body() const;

    ApiView *view() const { return m_view; }
    // Null until the data is there.
    ZvTable *table() const { return m_table; }
    QLineEdit *quantityEdit(const QString &rowId) const;
    QPushButton *dateButton() const { return m_date; }
    QLineEdit *reasonEdit() const { return m_reasonEdit; }
    QPushButton *submitButton() const { return m_submit; }

    // What the buttons do; neither throws.
    QCoro::Task<> pickDate();
    QCoro::Task<> submit();

private:
    QWidget *build(const Json &data);
    void show(const Json &data);

    PanelData &m_data;
    qint64 m_invoiceId;
    QString m_path;
    EditableTexts m_quantities;
    QString m_reason;
    QDate m_returnDate = QDate::currentDate();
    QStringList m_shownIds;
    ActionHold *m_hold = new ActionHold(this);
    ApiView *m_view;
    QPointer<ZvTable> m_table;
    QPointer<QPushButton> m_date;
    QPointer<QLineEdit> m_reasonEdit;
    QPointer<QPushButton> m_submit;
};

} // namespace purchasing
