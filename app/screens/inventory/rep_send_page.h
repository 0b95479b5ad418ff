#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "screens/inventory/lines_editor.h"
#include "widgets/forms/file_actions.h"
#include "widgets/frames/sub_page.h"

class ApiView;
class AppServices;
class PanelData;
class FormFooter;
class QComboBox;
class QPushButton;

namespace inventory {

namespace rep_send {

inline constexpr char16_t label[] = u"تسليم بضاعة لمندوب";
inline constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل التسليم عند عودة الإنترنت.";
inline constexpr char16_t sentMessage[] = u"تم التسليم.";
inline constexpr char16_t checkMessage[] = u"اختر المخزن وأضف صنفاً واحداً على الأقل.";

// The check before a send: a warehouse and at least one line that goes
// (lines_editor::keptLines).
std::optional<QString> check(const QString &warehouseId, const QList<DocLine> &lines);
// warehouse_id, then the lines (lines_editor::movedLines).
Json body(const QString &warehouseId, const QList<DocLine> &lines);
// The available quantities the editor shows: the chosen warehouse's entry of
// "availableByWarehouse", or "available" while none is chosen.
Json availableFor(const Json &data, const QString &warehouseId);

} // namespace rep_send

// "تسليم بضاعة": stock from a warehouse into a representative's custody.
// Closes with true once the handover was sent or queued.
class RepSendPage : public SubPage {
    Q_OBJECT
public:
    RepSendPage(AppServices &services, qint64 representativeId, QWidget *parent = nullptr);

    qint64 representativeId() const { return m_id; }
    const QString &warehouseId() const { return m_warehouseId; }
    const QList<DocLine> &lines() const { return m_lines; }
    bool sending() const;
    ApiView *view() const { return m_view; }
    // The parts; null before the first answer.
    QComboBox *warehouseBox() const { return m_warehouse; }
    LinesEditor *linesEditor() const { return m_editor; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *templateButton() const { return m_template; }
    QPushButton *sendButton() const { return m_send; }
    // The error line; empty when none is shown.
    QString errorText() const;

private:
    PanelData &m_gateway;
    file_actions::FileServices m_files;
    QWidget *build(const Json &data);
    void update(const Json &data);
    void fillWarehouses();
    void setError(const QString &text);
    QCoro::Task<> _send();

    qint64 m_id;
    QString m_base;   // the representative's path, empty for an unusable id
    QString m_warehouseId;
    QList<DocLine> m_lines{DocLine()};
    Json m_data = Json::object();
    ApiView *m_view;
    QPointer<QComboBox> m_warehouse;
    QPointer<LinesEditor> m_editor;
    QPointer<FormFooter> m_footer;
    QPointer<QPushButton> m_import;
    QPointer<QPushButton> m_template;
    QPointer<QPushButton> m_send;
};

} // namespace inventory
