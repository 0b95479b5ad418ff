#include "screens/inventory/order_transfer_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/admin.h"
#include "models/json_read.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/document_pages.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace order_transfer_pages {

QHash<QString, QString> warehouseNames(const Json &data)
{
    QHash<QString, QString> names;
    for (const char *key : {"fromWarehouses", "toWarehouses"})
        for (const Json &row : JsonRead::rows(data, key))
            names.insert(JsonRead::str(row, "id"), JsonRead::str(row, "name"));
    return names;
}

QString warehouseName(const QHash<QString, QString> &names, const Json &id)
{
    const QString key = JsonRead::text(id);
    const auto found = names.constFind(key);
    return found == names.cend() ? key : *found;
}

std::optional<QString> checkTransfer(const QString &from, const QString &to, const QList<DocLine> &lines)
{
    if (from.isEmpty() || to.isEmpty() || from == to)
        return u"اختر مخزنين مختلفين."_s;
    const bool any = std::any_of(lines.cbegin(), lines.cend(), [](const DocLine &line) {
        return !line.product.is_null() && !line.qty.trimmed().isEmpty();
    });
    if (!any)
        return u"أضف صنفاً واحداً على الأقل."_s;
    return std::nullopt;
}

Json transferBody(const Json &data, const QString &from, const QString &to, const QList<DocLine> &lines)
{
    Json body = Json::object();
    const auto company = data.is_object() ? data.find("companyId") : data.end();
    body["company_id"] = company == data.end() ? Json() : *company;
    body["from_warehouse_id"] = from.toStdString();
    body["to_warehouse_id"] = to.toStdString();
    Json kept = Json::array();
    for (const DocLine &line : lines) {
        const QString qty = line.qty.trimmed();
        if (line.product.is_null() || qty.isEmpty())
            continue;
        const auto id = line.product.find("id");
        kept.push_back({{"product_id", id == line.product.end() ? Json() : *id},
                        {"qty", qty.toStdString()},
                        {"unit_code", line.unitCode.toStdString()}});
    }
    body["lines"] = std::move(kept);
    return body;
}

} // namespace order_transfer_pages

using namespace order_transfer_pages;

namespace {

bool isTrue(const Json &data, const char *key)
{
    const auto found = data.is_object() ? data.find(key) : data.end();
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

ZvColumn numberColumn()
{
    return {.label = u"الرقم"_s,
            .cell = [](const Json &row) -> QWidget * {
                return widgets::cellText(JsonRead::str(row, "number"), {.strong = true});
            },
            .flex = 3};
}

ZvColumn dateColumn()
{
    return {.label = u"التاريخ"_s, .flex = 1,
            .text = [](const Json &row) { return widgets::dateOnly(row.value("created_at", Json())); }};
}

QWidget *section(const QString &title, ZvTable *table)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ElidedLabel(title, ZV::titleLg(), 1));
    column->addWidget(table);
    return box;
}

QWidget *labelled(const QString &label, QWidget *input)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    AppTheme::setRole(text, "zvRole", u"fieldLabel"_s);
    column->addWidget(text);
    column->addWidget(input);
    return box;
}

void fillWarehouses(QComboBox *box, const QList<Json> &rows)
{
    for (const Json &row : rows)
        box->addItem(JsonRead::str(row, "name"), JsonRead::str(row, "id"));
    box->setCurrentIndex(-1);
}

} // namespace

// --- list ---------------------------------------------------------------------

TransfersPage::TransfersPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"transfersPage"_s);
    m_view = new ApiView({.path = u"/admin/inventory/transfers"_s,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

bool TransfersPage::canReceive() const
{
    try {
        const auto &admin = AppServices::of(this).auth().admin();
        return admin && admin->can(u"Receive-stock"_s);
    } catch (const std::logic_error &) {
        return false;
    }
}

QWidget *TransfersPage::build(const Json &data)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PageHeader(u"تحويل بين المخازن"_s);
    column->addWidget(m_header);

    auto *body = new ScrollBody;
    ZvTable::Spec incoming;
    if (canReceive()) {
        incoming.trailing = [this](const Json &row) { return actionsFor(row); };
        incoming.trailingWidth = 150;
    }
    m_incoming = new ZvTable(std::move(incoming));
    m_incomingSection = section(u"تحويلات بانتظار قبولك"_s, m_incoming);
    body->add(m_incomingSection);
    ZvTable::Spec sent;
    sent.emptyText = u"لم تُرسل تحويلات بعد"_s;
    m_sent = new ZvTable(std::move(sent));
    body->add(section(u"التحويلات المرسلة"_s, m_sent));
    column->addWidget(body, 1);
    update(data);
    return content;
}

void TransfersPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    m_names = warehouseNames(m_data);

    QToolButton *refresh = buttons::icon(u"refresh"_s, u"تحديث"_s);
    connect(refresh, &QToolButton::clicked, this, [this] { m_view->reload(); });
    QList<QWidget *> actions{refresh};
    m_create = nullptr;
    if (isTrue(m_data, "canSend")) {
        m_create = buttons::filled(u"تحويل جديد"_s);
        m_create->setIcon(icons::icon(u"add"_s, Qt::white));
        connect(m_create, &QPushButton::clicked, this, [this] {
            const Json listData = m_data;
            QPointer<TransfersPage> self(this);
            guarded::start(this, [self, listData]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                auto pushing = resource_list::pushPage(self, new TransferFormPage(listData));
                co_await std::move(pushing);
            });
        });
        actions << m_create;
    }
    m_header->setActions(actions);

    const auto names = m_names;
    const auto nameOf = [names](const char *key) {
        return [names, key](const Json &row) { return warehouseName(names, row.value(key, Json())); };
    };
    m_incoming->setColumns({numberColumn(), {.label = u"من"_s, .flex = 1, .text = nameOf("warehouse_id")},
                            {.label = u"الأسطر"_s, .flex = 1, .numeric = true,
                             .text = [](const Json &row) {
                                 const auto lines = row.find("lines");
                                 return QString::number(lines != row.end() && lines->is_array() ? lines->size() : 0);
                             }},
                            dateColumn()});
    const QList<Json> incomingRows = JsonRead::rows(m_data, "incoming");
    m_incomingSection->setVisible(!incomingRows.isEmpty());
    m_incoming->setRows(incomingRows);

    m_sent->setColumns({numberColumn(), {.label = u"من"_s, .flex = 1, .text = nameOf("warehouse_id")},
                        {.label = u"إلى"_s, .flex = 1, .text = nameOf("to_warehouse_id")},
                        {.label = u"الحالة"_s,
                         .cell = [](const Json &row) -> QWidget * {
                             const QString status = JsonRead::str(row, "status");
                             return new StatusChip(document_pages::statusLabel(status),
                                                   status == u"posted"_s ? Tone::pending : Tone::neutral);
                         },
                         .flex = 1},
                        dateColumn()});
    m_sent->setRows(JsonRead::rows(m_data, "transfers"));
}

QWidget *TransfersPage::actionsFor(const Json &row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString id = query_string::pathSegment(JsonRead::str(row, "id"));
    struct Act {
        QString label;
        QString action;
        QString ending;
        bool danger;
    };
    for (const Act &act : {Act{u"قبول"_s, u"قبول تحويل"_s, u"/accept"_s, false},
                           Act{u"رفض"_s, u"رفض تحويل"_s, u"/reject"_s, true}}) {
        QPushButton *button = buttons::text(act.label);
        if (act.danger)
            AppTheme::setRole(button, "accent", u"error"_s);
        const QString path = u"/admin/inventory/transfers/"_s + id + act.ending;
        connect(button, &QPushButton::clicked, this, [this, button, label = act.action, path] {
            QPointer<QPushButton> pressed(button);
            pressed->setEnabled(false);
            guarded::start(this, [this, pressed, label, path]() -> QCoro::Task<> {
                auto sending = form_kit::runAction(this, label, u"POST"_s, path);
                co_await std::move(sending);
                if (pressed)
                    pressed->setEnabled(true);
            });
        });
        layout->addWidget(button);
    }
    return cell;
}

// --- form ---------------------------------------------------------------------

TransferFormPage::TransferFormPage(Json listData, QWidget *parent)
    : SubPage({.title = u"تحويل جديد"_s}, parent)
    , m_data(listData.is_object() ? std::move(listData) : Json::object())
{
    setObjectName(u"transferFormPage"_s);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *sides = new QHBoxLayout;
    sides->setSpacing(12);
    m_source = new QComboBox;
    m_source->setPlaceholderText(u"اختر المخزن"_s);
    fillWarehouses(m_source, JsonRead::rows(m_data, "fromWarehouses"));
    m_target = new QComboBox;
    m_target->setPlaceholderText(u"اختر المخزن"_s);
    fillWarehouses(m_target, JsonRead::rows(m_data, "toWarehouses"));
    sides->addWidget(labelled(u"من مخزن"_s, m_source), 1);
    sides->addWidget(labelled(u"إلى مخزن"_s, m_target), 1);
    column->addLayout(sides);

    m_editor = new LinesEditor(m_lines, {.products = JsonRead::rows(m_data, "products"),
                                         .available = JsonRead::obj(m_data, "available"),
                                         .showAvailable = true,
                                         .withCost = false});
    column->addWidget(m_editor);
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        m_sourceId = index < 0 ? QString() : m_source->itemData(index).toString();
        m_editor->setAvailable(availableFor(m_sourceId), true);
    });
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        m_targetId = index < 0 ? QString() : m_target->itemData(index).toString();
    });

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    AppTheme::setRole(m_error, "zvRole", u"fieldError"_s);
    m_error->hide();
    column->addWidget(m_error);
    m_send = buttons::filled(u"إرسال التحويل"_s);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            guarded::start(this, [this] { return save(); });
    });
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(m_send);
    sendRow->addStretch(1);
    column->addLayout(sendRow);

    auto *body = new ScrollBody(16, 1100);
    body->add(new ZvCard(form));
    setBody(body);
}

Json TransferFormPage::availableFor(const QString &warehouse) const
{
    if (warehouse.isEmpty())
        return JsonRead::obj(m_data, "available");
    return JsonRead::obj(JsonRead::obj(m_data, "availableByWarehouse"), warehouse.toStdString());
}

QString TransferFormPage::errorText() const
{
    return m_error->isVisibleTo(const_cast<TransferFormPage *>(this)) ? m_error->text() : QString();
}

void TransferFormPage::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QCoro::Task<> TransferFormPage::save()
{
    if (const auto failed = checkTransfer(m_sourceId, m_targetId, m_lines)) {
        setError(*failed);
        co_return;
    }
    QPointer<TransferFormPage> self(this);
    m_saving = true;
    m_send->setEnabled(false);
    setError(QString());
    const Json body = transferBody(m_data, m_sourceId, m_targetId, m_lines);
    PanelData &data = AppServices::of(this).data();
    const auto done = [self] {
        if (self) {
            self->m_saving = false;
            self->m_send->setEnabled(true);
        }
    };
    try {
        auto sending = data.submit(u"POST"_s, u"/admin/inventory/transfers"_s, u"تحويل مخزون"_s, body);
        const SubmitResult result = co_await std::move(sending);
        done();
        if (!self)
            co_return;
        widgets::toast(this, result.queued ? QString::fromUtf16(queuedMessage)
                                           : result.message().value_or(QString::fromUtf16(form_kit::doneMessage)));
        closePage(QVariant(true));
    } catch (const ApiException &error) {
        done();
        if (!self)
            co_return;
        QStringList messages;
        for (const FieldError &field : error.fieldErrors())
            messages << field.message;
        setError(messages.isEmpty() ? error.message() : messages.join(u"\n"_s));
    } catch (...) {
        done();
        throw;
    }
}

} // namespace inventory
