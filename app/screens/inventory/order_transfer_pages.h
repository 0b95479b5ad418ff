#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "screens/inventory/lines_editor.h"
#include "widgets/frames/sub_page.h"

class ApiView;
class PageHeader;
class QComboBox;
class QLabel;
class QPushButton;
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

} // namespace order_transfer_pages

// The transfers that wait for this administrator's acceptance (accept and
// reject, sent at once) and those the company sent; "تحويل جديد" when the
// answer allows sending.
class TransfersPage : public QWidget {
    Q_OBJECT
public:
    explicit TransfersPage(QWidget *parent = nullptr);

    ApiView *view() const { return m_view; }
    // Null before the first answer; the create button also while sending is not allowed.
    QPushButton *createButton() const { return m_create; }
    QWidget *incomingSection() const { return m_incomingSection; }
    ZvTable *incomingTable() const { return m_incoming; }
    ZvTable *sentTable() const { return m_sent; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    QWidget *actionsFor(const Json &row);
    bool canReceive() const;

    ApiView *m_view;
    Json m_data = Json::object();
    QHash<QString, QString> m_names;
    PageHeader *m_header = nullptr;
    QList<QWidget *> m_headerActions;
    QPointer<QPushButton> m_create;
    QWidget *m_incomingSection = nullptr;
    ZvTable *m_incoming = nullptr;
    ZvTable *m_sent = nullptr;
};

// A new transfer, built from the list's answer; never reloads it. Closes with
// true once the transfer was sent or queued.
class TransferFormPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل التحويل عند عودة الإنترنت.";

    explicit TransferFormPage(Json listData, QWidget *parent = nullptr);

    QComboBox *sourceBox() const { return m_source; }
    QComboBox *targetBox() const { return m_target; }
    LinesEditor *linesEditor() const { return m_editor; }
    QPushButton *sendButton() const { return m_send; }
    QString errorText() const;
    const QList<DocLine> &lines() const { return m_lines; }

private:
    QCoro::Task<> save();
    void setError(const QString &text);
    Json availableFor(const QString &warehouse) const;

    Json m_data;
    QString m_sourceId;
    QString m_targetId;
    QList<DocLine> m_lines{DocLine()};
    bool m_saving = false;
    QComboBox *m_source;
    QComboBox *m_target;
    LinesEditor *m_editor;
    QLabel *m_error;
    QPushButton *m_send;
};

} // namespace inventory
