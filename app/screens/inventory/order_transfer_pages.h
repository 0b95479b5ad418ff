#pragma once

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "screens/inventory/lines_editor.h"
#include "services/query_string.h"
#include "widgets/controls/tone.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/editable_cells.h"
#include "widgets/tables/list_frame.h"

class PanelData;

class AppServices;

class ChoiceChips;
class ElidedLabel;
class FormFooter;
class InfoRow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusChip;
class ZvCard;
class ZvTable;

namespace inventory {

namespace order_transfer_pages {

// Warehouse id (text) to name, from "fromWarehouses" then "toWarehouses"; a
// later row of the same id wins.
QHash<QString, QString> warehouseNames(const Json &data);
// The name of a warehouse id, or the id itself when no list names it.
QString warehouseName(const QHash<QString, QString> &names, const Json &id);

// What a new transfer checks first: "اختر مخزنين مختلفين." or "أضف صنفاً واحداً على الأقل.".
std::optional<QString> checkTransfer(const QString &from, const QString &to, const QList<DocLine> &lines);
// {"company_id", "from_warehouse_id", "to_warehouse_id", "lines": [{"product_id", "qty", "unit_code"}]}.
Json transferBody(const Json &data, const QString &from, const QString &to, const QList<DocLine> &lines);

inline constexpr char16_t chooseWarehouseMessage[] = u"اختر المخزن أولاً.";

// The Arabic label of an order status; a status the panel does not know is shown as sent.
QString orderStatusLabel(const QString &status);
// The tone of an order status: pending while it waits, positive when ready,
// neutral once received, critical for rejected, cancelled and unknown ones.
Tone _orderTone(const QString &status);
// Whether the details offer the preparation form: the server allows it and the
// order still waits ("requested" or "preparing").
bool preparable(const Json &data);

// The list's filter: "status" unless the filter is "open".
Query ordersFilter(const QString &filter);
// The chip labels: the open filter, the waiting and ready ones with their counts.
QList<std::pair<QString, QString>> orderChoices(const Json &data);
// The warehouse a details answer suggests: the order's own, else the only one offered.
QString preselectedWarehouse(const Json &data);
// The "prepared" member of the ready body: one entry per line with an id, in
// line order, holding its text (empty for a line the page holds none for).
Json preparedQuantities(const Json &order, const EditableTexts &prepared);

} // namespace order_transfer_pages

// The representatives' orders by status (open, waiting with their count, ready
// with theirs, received, rejected), a page at a time; a row opens its details.
class OrdersPage : public ListFrame {
    Q_OBJECT
public:
    explicit OrdersPage(AppServices &services, QWidget *parent = nullptr);

    // The chip chosen: "open", or the status the rows are filtered by.
    QString filter() const;
    // Null before the first answer.
    ChoiceChips *chips() const { return m_chips; }

private:
    QWidget *makeChips();
    void showCounts(const Json &data);

    ChoiceChips *m_chips = nullptr;
};

// One order: its card, the lines with the prepared quantity typed per line while
// it can be prepared, and the preparation form (warehouse, note, start, ready,
// reject). What was chosen and typed stays across reloads while the page is open.
class OrderDetailsPage : public DetailPage {
    Q_OBJECT
public:
    static constexpr char16_t rejectHint[] = u"سيصل السبب للمندوب";

    explicit OrderDetailsPage(PanelData &data, qint64 orderId, QWidget *parent = nullptr);

    qint64 orderId() const { return m_orderId; }
    const QString &preparingWarehouse() const { return m_preparingWarehouse; }
    const EditableTexts &preparedQty() const { return m_preparedQty; }
    const QString &note() const { return m_note; }
    ZvTable *table() const { return m_table; }
    StatusChip *statusChip() const { return m_chip; }
    // Null before the first answer; hidden while the order cannot be prepared.
    QWidget *preparationCard() const { return m_form; }
    QComboBox *warehouseBox() const { return m_warehouses; }
    QLineEdit *noteField() const { return m_noteField; }
    QPushButton *prepareButton() const { return m_prepare; }
    QPushButton *readyButton() const { return m_ready; }
    QPushButton *rejectButton() const { return m_reject; }

    // Sends one order action ("prepare", "ready", "reject") with the standard
    // wordings; one that needs a warehouse sends nothing without one.
    QCoro::Task<> _act(QString action, Json body, QString label, bool needsWarehouse = true);
    // The reason of a rejection, trimmed; none when blank, cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> _askReason(QWidget *context);

private:
    QList<QWidget *> parts();
    void update(const Json &data);
    QWidget *buildForm();
    QCoro::Task<> reject();
    QString path() const;

    qint64 m_orderId;
    Json m_data = Json::object();
    QString m_preparingWarehouse;
    EditableTexts m_preparedQty;
    QString m_note;
    ActionHold *m_hold = new ActionHold(this);
    ElidedLabel *m_number = nullptr;
    StatusChip *m_chip = nullptr;
    QList<InfoRow *> m_info;
    ZvTable *m_table = nullptr;
    QWidget *m_form = nullptr;
    QComboBox *m_warehouses = nullptr;
    QLineEdit *m_noteField = nullptr;
    QPushButton *m_prepare = nullptr;
    QPushButton *m_ready = nullptr;
    QPushButton *m_reject = nullptr;
};

// The transfers that wait for this administrator's acceptance (accept and
// reject, sent at once) above those the company sent; "تحويل جديد" when the
// answer allows sending.
class TransfersPage : public ListFrame {
    Q_OBJECT
public:
    explicit TransfersPage(AppServices &services, QWidget *parent = nullptr);

    // Null before the first answer; the create button also while sending is not allowed.
    QPushButton *createButton() const { return m_create; }
    QWidget *incomingSection() const { return m_incomingSection; }
    ZvTable *incomingTable() const { return m_incoming; }
    ZvTable *sentTable() const { return table(); }

private:
    QWidget *makeIncoming();
    Paged read(const Json &data);
    void offerCreate();
    QWidget *actionsFor(const Json &row);

    Json m_data = Json::object();
    QHash<QString, QString> m_names;
    QPointer<QPushButton> m_create;
    QWidget *m_incomingSection = nullptr;
    ZvTable *m_incoming = nullptr;
};

// A new transfer, built from the list's answer; never reloads it. Closes with
// true once the transfer was sent or queued.
class TransferFormPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل التحويل عند عودة الإنترنت.";

    TransferFormPage(PanelData &data, Json listData, QWidget *parent = nullptr);

    QComboBox *sourceBox() const { return m_source; }
    QComboBox *targetBox() const { return m_target; }
    LinesEditor *linesEditor() const { return m_editor; }
    QPushButton *sendButton() const;
    QString errorText() const;
    const QList<DocLine> &lines() const { return m_lines; }

private:
    QCoro::Task<> save();
    Json availableFor(const QString &warehouse) const;

    PanelData &m_gateway;
    Json m_data;
    QString m_sourceId;
    QString m_targetId;
    QList<DocLine> m_lines{DocLine()};
    QComboBox *m_source;
    QComboBox *m_target;
    LinesEditor *m_editor;
    FormFooter *m_footer;
};

} // namespace inventory
