/*
 * Runs the page that creates or edits one inventory product. An ApiView fetches the form's answer;
 * build() makes the widgets from it, and update() takes an answer into widgets that already exist.
 * What the user types lives in m_state, seeded once by product_form::load(), and the input
 * handlers write into it. redraw() carries visibility, messages and the save button's state back
 * to the widgets. Saving runs validate(), then product_form::body() and files() turn the state
 * into a request, and refuse() sorts the server's objections between the fields and the general
 * error line.
 */
#include "screens/inventory/product_form_page.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "providers/app_services.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/plain_label.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

} // namespace

namespace product_form {

namespace {

// One row of the form's text table. The key serves three purposes: it indexes the form state,
// names the member in the request body and ends the widgets' object names, so renaming one changes
// all three.
struct TextField {
    const char *key;
    const char16_t *label;
    bool required;
    bool number;
};

// The first card's fields in their order; the category has its own field.
constexpr TextField textFields[] = {
    {"name", u"اسم الصنف", true, false},
    {"product_code", u"كود الصنف", true, false},
    {"barcode", u"الباركود", false, false},
    {"sale_price", u"سعر البيع", true, true},
    {"cost_price", u"سعر التكلفة", false, true},
    {"base_unit", u"الوحدة الأساسية", true, false},
    {"category_name", u"التصنيف", false, false},
    {"min_qty", u"الحد الأدنى للمخزون", false, true},
    {"supplier_name", u"اسم المورد", false, false},
    {"supplier_phone", u"هاتف المورد", false, false},
    {"notes", u"ملاحظات", false, false},
};

// A linear search of the table. It returns null for a key outside it, such as "opening_qty", which
// labelOf() therefore handles before calling this.
const TextField *fieldOf(const QString &key)
{
    for (const TextField &field : textFields)
        if (key == QLatin1StringView(field.key))
            return &field;
    return nullptr;
}

// Trimming happens only when a value is read for sending; the state keeps the text exactly as
// typed, so the spaces a user is still typing stay in the field.
QString trimmed(const ProductFormState &state, const QString &key)
{
    return state.text(key).trimmed();
}

// JSON strings are held as UTF-8 std::string, so Qt's UTF-16 text passes through here both as
// member names and as values.
std::string utf8(const QString &text) { return text.toStdString(); }

} // namespace

// The table's keys in table order, built on the first call and then shared. build() lays the
// fields out in this order, and body() and shownKeys() walk the same list, so a row added to the
// table reaches all three.
const QStringList &textKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const TextField &field : textFields)
            out << QString::fromLatin1(field.key);
        return out;
    }();
    return keys;
}

// "opening_qty" has its label here because it is no row of the table: it belongs to the opening
// balance card and is sent only with it. A key that is known nowhere comes back unchanged.
QString labelOf(const QString &key)
{
    if (key == u"opening_qty"_s)
        return u"الكمية الافتتاحية"_s;
    const TextField *field = fieldOf(key);
    return field ? QString::fromUtf16(field->label) : key;
}

// Strict on purpose for permission-like members: only a JSON true counts. The number 1, the text
// "true", null and a missing member all give false, and so does data that is not an object.
bool isTrue(const Json &data, const char *key)
{
    const auto found = data.is_object() ? data.find(key) : data.end();
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

// Fills the state from the first answer only. build() calls this and then update(), which calls it
// again, as does each later answer; the loaded flag turns those calls into no-ops, so a reload
// cannot overwrite what the user has typed.
void load(ProductFormState &state, const Json &data)
{
    if (state.loaded)
        return;
    state.loaded = true;
    const Json product = JsonRead::obj(data, "product");
    // Puts the readable text into the state. A value that arrived as an object or array is also
    // kept whole in seeds, because its text alone could not restore it when body() sends it back.
    const auto seed = [&state](const QString &key, const Json &value, const QString &fallback = {}) {
        state.ctl(key) = JsonRead::shownText(value, fallback);
        if (value.is_structured())
            state.seeds.insert(key, value);
    };
    for (const char *key : {"name", "product_code", "barcode", "sale_price", "cost_price", "min_qty", "supplier_name",
                            "supplier_phone", "notes"})
        seed(QString::fromLatin1(key), JsonRead::member(product, key));
    // The answer's name differs from the form's: "base_unit_code" is read here, yet body() sends
    // it as "base_unit". A product without one starts from the default unit.
    seed(u"base_unit"_s, JsonRead::member(product, "base_unit_code"), QString::fromUtf16(defaultBaseUnit));
    // The category arrives as a nested object but is edited and sent as its plain name.
    seed(u"category_name"_s, JsonRead::member(JsonRead::obj(product, "category"), "name"));
    const auto id = product.find("id");
    // A missing or null id means a product not stored yet, which starts active. With an id, the
    // stored "is_active" decides.
    state.active = id == product.end() || id->is_null() ? true : JsonRead::flag(product, "is_active");
    for (const Json &unitRow : JsonRead::rows(product, "units")) {
        // The base unit has its own field in the first card; listing it here too would send it a
        // second time as an extra unit.
        if (JsonRead::flag(unitRow, "is_base"))
            continue;
        state.extraUnits.append({JsonRead::shown(unitRow, "unit_code"), JsonRead::shown(unitRow, "conversion_rate"),
                                 JsonRead::shown(unitRow, "sale_price")});
    }
    const QList<Json> warehouses = JsonRead::rows(data, "warehouses");
    // With exactly one warehouse there is nothing to choose, so it is preselected. With none or
    // several the state is left alone and the user picks.
    if (warehouses.size() == 1)
        state.openingWarehouse = JsonRead::str(warehouses.first(), "id");
}

// Builds the request from the state, with data supplying the company and the permissions. Texts go
// out trimmed and as strings, prices and quantities included; nothing is parsed into numbers here.
Json body(const ProductFormState &state, const Json &data)
{
    Json out = Json::object();
    const auto company = data.is_object() ? data.find("companyId") : data.end();
    // The company id is passed on with the JSON type it came in, or as null when the answer has
    // none.
    out["company_id"] = company == data.end() ? Json() : *company;
    const bool withCost = isTrue(data, "canCost");
    for (const QString &key : textKeys()) {
        // A user who cannot see costs would otherwise clear the stored one.
        if (key == u"cost_price"_s && !withCost)
            continue;
        // While the field still shows the text its object or array was loaded as, the original
        // value goes back untouched. The comparison uses the untrimmed text, so even an added
        // space counts as an edit and sends the trimmed text instead.
        const auto seed = state.seeds.constFind(key);
        if (seed != state.seeds.cend() && state.text(key) == JsonRead::shownText(*seed))
            out[utf8(key)] = *seed;
        else
            out[utf8(key)] = utf8(trimmed(state, key));
    }
    // An inactive product is expressed by leaving the member out, not by sending 0.
    if (state.active)
        out["is_active"] = 1;
    // Three parallel arrays, matched by position: a box of 12 priced 50 gives "12" in extra_rate
    // and "50" in extra_price at the index its name has in extra_unit. Each row adds to all three,
    // blank cells as empty strings, so the positions stay aligned.
    Json units = Json::array(), rates = Json::array(), prices = Json::array();
    for (const ExtraUnit &unit : state.extraUnits) {
        units.push_back(utf8(unit.unit.trimmed()));
        rates.push_back(utf8(unit.rate.trimmed()));
        prices.push_back(utf8(unit.price.trimmed()));
    }
    out["extra_unit"] = std::move(units);
    out["extra_rate"] = std::move(rates);
    out["extra_price"] = std::move(prices);
    // The opening balance goes out only when it is switched on and the answer does not say one
    // exists. A quantity typed before switching off stays in the state but is not sent.
    if (state.openingOn && !isTrue(data, "hasOpening")) {
        out["post_opening"] = 1;
        out["opening_qty"] = utf8(trimmed(state, u"opening_qty"_s));
        out["warehouse_id"] = utf8(state.openingWarehouse);
    }
    return out;
}

// Without a newly picked image the list is empty and the request carries no file.
UploadFiles files(const ProductFormState &state)
{
    if (!state.imagePath)
        return {};
    return {{u"image"_s, *state.imagePath}};
}

// The keys whose server messages can appear beneath a visible field. The conditions must match
// what redraw() shows and what body() sends: a key listed here but hidden on the page would
// swallow its message. The category is left out because its field displays no server message.
QStringList shownKeys(const ProductFormState &state, const Json &data)
{
    QStringList keys;
    for (const QString &key : textKeys()) {
        if (key == u"category_name"_s || (key == u"cost_price"_s && !isTrue(data, "canCost")))
            continue;
        keys << key;
    }
    if (state.openingOn && !isTrue(data, "hasOpening"))
        keys << u"opening_qty"_s;
    return keys;
}

// Splits a refusal by whether its field is on show. For example, with "name" shown and
// "category_name" not, the errors name: A, name: B, category_name: C leave A under the name field
// and C in the general line.
void refuse(ProductFormState &state, const ApiException &error, const QStringList &shown)
{
    // Both are emptied first so that nothing from an earlier refusal mixes with this one.
    state.fieldErrors.clear();
    state.errorText.reset();
    QStringList elsewhere;
    for (const FieldError &field : error.fieldErrors()) {
        if (shown.contains(field.field)) {
            // The first message of a field wins; later ones for the same field are dropped.
            if (!state.fieldErrors.contains(field.field))
                state.fieldErrors.insert(field.field, field.message);
        } else if (!field.message.isEmpty()) {
            elsewhere << field.message;
        }
    }
    // The exception's own message is used only when it names no field at all.
    if (error.fieldErrors().isEmpty())
        state.errorText = error.message();
    else if (!elsewhere.isEmpty())
        state.errorText = elsewhere.join(u'\n');
}

// The suggestions for the category field, in the answer's order. Nameless categories are skipped,
// since they would be blank lines in the list.
QStringList categoryNames(const Json &data)
{
    QStringList names;
    for (const Json &category : JsonRead::rows(data, "categories")) {
        const QString name = JsonRead::shown(category, "name");
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Takes what follows the last separator of either kind. In "C:\pics/a.png" the slash at 7 beats
// the backslash at 2, giving "a.png". With no separator both searches give -1, so mid(0) returns
// the whole path.
QString fileName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace product_form

// Whether an id is given decides the title, the address fetched here and the address save() sends
// to. No form widget exists until the view calls build(), so the accessors below have to cope with
// null members.
ProductFormPage::ProductFormPage(AppServices &services, std::optional<qint64> productId, QWidget *parent)
    : SubPage({.title = productId ? u"تعديل صنف"_s : u"صنف جديد"_s}, parent)
    , m_services(services)
    , m_productId(productId)
{
    setObjectName(u"productFormPage"_s);
    const QString path = productId ? u"/admin/inventory/products/"_s
                                         + query_string::pathSegment(QString::number(*productId)) + u"/edit"_s
                                   : u"/admin/inventory/products/create"_s;
    m_view = new ApiView(services.data(),
                         {.path = path,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

QLineEdit *ProductFormPage::lineEdit(const QString &key) const { return m_edits.value(key); }
FieldBox *ProductFormPage::fieldBox(const QString &key) const { return m_boxes.value(key); }
// Null when the card is missing or hidden. isHidden() looks at the card's own flag, so the result
// does not depend on whether the page itself is on screen, as isVisible() would.
QWidget *ProductFormPage::openingCard() const
{
    return m_openingCard && !m_openingCard->isHidden() ? m_openingCard.data() : nullptr;
}
ZvSwitch *ProductFormPage::openingSwitch() const { return openingCard() ? m_openingSwitch.data() : nullptr; }
// Builds on openingSwitch() and so on openingCard(): the box is reported only when the card is
// shown and the switch has its fields unfolded.
QComboBox *ProductFormPage::warehouseBox() const
{
    return openingSwitch() && m_openingFields && !m_openingFields->isHidden() ? m_warehouses.data() : nullptr;
}
QPlainTextEdit *ProductFormPage::notesEdit() const { return m_notes; }
QCompleter *ProductFormPage::categoryCompleter() const { return m_completer; }
QPushButton *ProductFormPage::imageButton() const { return m_imageButton; }
ZvSwitch *ProductFormPage::activeSwitch() const { return m_activeSwitch; }
QPushButton *ProductFormPage::addExtraButton() const { return m_addExtra; }
QPushButton *ProductFormPage::saveButton() const { return m_save; }
QString ProductFormPage::imageText() const { return m_imageLabel ? m_imageLabel->text() : QString(); }
QString ProductFormPage::errorLine() const { return m_error && !m_error->isHidden() ? m_error->text() : QString(); }

// The row follows the order of m_state.extraUnits; field 0 is the unit, 1 its rate and 2 its
// price. Indices out of range give null.
QLineEdit *ProductFormPage::extraEdit(int row, int field) const
{
    if (row < 0 || row >= m_extraEdits.size() || field < 0 || field >= m_extraEdits[row].size())
        return nullptr;
    return m_extraEdits[row][field];
}

QToolButton *ProductFormPage::extraRemoveButton(int row) const
{
    return row >= 0 && row < m_extraRemove.size() ? m_extraRemove[row].data() : nullptr;
}

// Makes a line edit bound to one key of the state and registers it in m_edits, where lineEdit()
// and eventFilter() look it up. The number flag only hints at the keyboard to offer; it does not
// validate.
QLineEdit *ProductFormPage::field(const QString &key, bool number, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(u"product_"_s + key);
    edit->setText(m_state.ctl(key));
    if (number)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Connected after setText(), so filling the field does not write back into the state. The key
    // is captured by value because the handler outlives this call.
    connect(edit, &QLineEdit::textChanged, this, [this, key](const QString &text) { m_state.ctl(key) = text; });
    m_edits.insert(key, edit);
    return edit;
}

// Creates all widgets from the state. The order matters: load() runs first because the fields take
// their starting text from the state, and update() runs last because it touches widgets from every
// card.
QWidget *ProductFormPage::build(const Json &data)
{
    // An answer that is not an object is replaced by an empty one, so the lookups that follow find
    // missing members instead of a wrong type.
    m_data = data.is_object() ? data : Json::object();
    product_form::load(m_state, m_data);
    auto *body = new ScrollBody(16, 1100);

    // The product's texts, image and active flag.
    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(16);
    auto *grid = new QWidget;
    auto *flow = new FlowLayout(grid, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &key : product_form::textKeys()) {
        const QString label = product_form::labelOf(key);
        QWidget *input = nullptr;
        if (key == u"notes"_s) {
            m_notes = new QPlainTextEdit;
            m_notes->setObjectName(u"product_notes"_s);
            m_notes->setPlainText(m_state.ctl(key));
            m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 24);
            // This signal carries no text, unlike the line edit's, so the handler reads the widget
            // back.
            connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
                if (m_notes)
                    m_state.ctl(u"notes"_s) = m_notes->toPlainText();
            });
            input = m_notes;
        } else {
            const bool number = key == u"sale_price"_s || key == u"cost_price"_s || key == u"min_qty"_s;
            QLineEdit *edit = field(key, number, nullptr);
            if (key == u"category_name"_s) {
                // The model and the completer are children of the edit and go with it. update()
                // later swaps the names inside this same model rather than making a new completer.
                auto *model = new QStringListModel(product_form::categoryNames(m_data), edit);
                m_completer = new QCompleter(model, edit);
                m_completer->setFilterMode(Qt::MatchContains);
                m_completer->setCaseSensitivity(Qt::CaseSensitive);
                m_completer->setCompletionMode(QCompleter::PopupCompletion);
                edit->setCompleter(m_completer);
                // An empty field offers every name: the line edit itself hides the list then.
                connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
                    if (text.isEmpty())
                        showCategories();
                });
                // The filter opens the list on focus or click. field() has already put this edit
                // into m_edits, which is how eventFilter() recognises it.
                edit->installEventFilter(this);
            }
            input = edit;
        }
        auto *box = new FieldBox(label, input);
        box->setFixedWidth(300);
        box->setObjectName(u"box_"_s + key);
        m_boxes.insert(key, box);
        flow->addWidget(box);
    }
    mainColumn->addWidget(grid);

    auto *imageRow = new QHBoxLayout;
    imageRow->setSpacing(12);
    m_imageButton = buttons::outlined(u"صورة الصنف"_s);
    m_imageButton->setObjectName(u"productImage"_s);
    m_imageButton->setIcon(icons::icon(u"image"_s, ZV::primary));
    connect(m_imageButton, &QPushButton::clicked, this, &ProductFormPage::pickImage);
    m_imageLabel = widgets::plainLabel(QString::fromUtf16(product_form::noImageText), ZV::bodySm());
    m_imageLabel->setObjectName(u"productImageName"_s);
    imageRow->addWidget(m_imageButton);
    imageRow->addWidget(m_imageLabel);
    imageRow->addStretch(1);
    mainColumn->addLayout(imageRow);

    auto *activeRow = new SwitchRow(u"الصنف مفعّل"_s);
    m_activeSwitch = activeRow->toggle();
    m_activeSwitch->setObjectName(u"productActive"_s);
    m_activeSwitch->setChecked(m_state.active);
    connect(m_activeSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_state.active = on; });
    mainColumn->addWidget(activeRow);
    body->add(new ZvCard(main));

    // The extra units.
    auto *extra = new QWidget;
    auto *extraColumn = new QVBoxLayout(extra);
    extraColumn->setContentsMargins(0, 0, 0, 0);
    extraColumn->setSpacing(8);
    extraColumn->addWidget(widgets::plainLabel(u"وحدات إضافية"_s, ZV::titleMd()));
    extraColumn->addWidget(widgets::plainLabel(u"مثال: علبة = 12 قطعة."_s, ZV::bodySm()));
    auto *rowsHolder = new QWidget;
    m_extraRows = new QVBoxLayout(rowsHolder);
    m_extraRows->setContentsMargins(0, 0, 0, 0);
    m_extraRows->setSpacing(8);
    extraColumn->addWidget(rowsHolder);
    m_addExtra = buttons::text(u"وحدة إضافية"_s);
    m_addExtra->setObjectName(u"addExtraUnit"_s);
    m_addExtra->setIcon(icons::icon(u"add"_s, ZV::primary));
    // While a removal waits for its rebuild, adding is ignored so that the rows on screen and the
    // list do not drift further apart. The rebuild can run directly here, because the add button
    // is not among the rows it deletes.
    connect(m_addExtra, &QPushButton::clicked, this, [this] {
        if (m_extraPending)
            return;
        m_state.extraUnits.append(ExtraUnit());
        rebuildExtraRows();
    });
    extraColumn->addWidget(m_addExtra, 0, Qt::AlignLeading);
    m_extraCard = new ZvCard(extra);
    m_extraCard->setObjectName(u"extraUnitsCard"_s);
    body->add(m_extraCard);

    // The opening balance, once in a product's life.
    auto *opening = new QWidget;
    auto *openingColumn = new QVBoxLayout(opening);
    openingColumn->setContentsMargins(0, 0, 0, 0);
    openingColumn->setSpacing(12);
    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(widgets::plainLabel(u"تسجيل رصيد افتتاحي"_s, ZV::bodyLg()));
    switchTexts->addWidget(widgets::plainLabel(u"مرة واحدة فقط لكل صنف."_s, ZV::bodySm()));
    m_openingSwitch = new ZvSwitch;
    m_openingSwitch->setObjectName(u"openingSwitch"_s);
    m_openingSwitch->setAccessibleName(u"تسجيل رصيد افتتاحي"_s);
    m_openingSwitch->setChecked(m_state.openingOn);
    switchRow->addWidget(m_openingSwitch, 0, Qt::AlignVCenter);
    switchRow->addLayout(switchTexts);
    switchRow->addStretch(1);
    openingColumn->addLayout(switchRow);
    m_openingFields = new QWidget;
    auto *openingFlow = new FlowLayout(m_openingFields, 16, 16);
    openingFlow->setContentsMargins(0, 0, 0, 0);
    m_warehouses = new FormComboBox;
    m_warehouses->setObjectName(u"openingWarehouse"_s);
    m_warehouses->setPlaceholderText(u"اختر المخزن"_s);
    // activated comes only from a choice by the user, so filling the box in code leaves the chosen
    // warehouse in the state alone.
    connect(m_warehouses, &QComboBox::activated, this, [this](int index) {
        if (m_warehouses && index >= 0)
            m_state.openingWarehouse = m_warehouses->itemData(index).toString();
    });
    auto *warehouseBox = new FieldBox(u"المخزن"_s, m_warehouses);
    warehouseBox->setFixedWidth(300);
    openingFlow->addWidget(warehouseBox);
    QLineEdit *quantity = field(u"opening_qty"_s, true, nullptr);
    auto *quantityBox = new FieldBox(product_form::labelOf(u"opening_qty"_s), quantity);
    quantityBox->setFixedWidth(300);
    // field() registers only the edit. Without this entry redraw() would have nowhere to put the
    // server's message about the quantity.
    m_boxes.insert(u"opening_qty"_s, quantityBox);
    openingFlow->addWidget(quantityBox);
    openingColumn->addWidget(m_openingFields);
    connect(m_openingSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.openingOn = on;
        redraw();
    });
    m_openingCard = new ZvCard(opening);
    m_openingCard->setObjectName(u"openingCard"_s);
    body->add(m_openingCard);

    m_error = new QLabel;
    m_error->setObjectName(u"productError"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    AppTheme::setRole(m_error, "zvRole", u"fieldError"_s);
    m_error->hide();
    body->add(m_error);

    auto *saveHolder = new QWidget;
    auto *saveRow = new QHBoxLayout(saveHolder);
    saveRow->setContentsMargins(0, 0, 0, 0);
    m_save = buttons::filled(u"حفظ"_s);
    m_save->setObjectName(u"productSave"_s);
    m_save->setFixedWidth(200);
    // save() checks the flag again itself, which covers a call that does not come through this
    // button.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_state.saving)
            guarded::start(this, [this] { return save(); });
    });
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    body->add(saveHolder);

    rebuildExtraRows();
    update(m_data);
    return body;
}

// Takes a newer answer into the existing widgets. Permissions, categories and warehouses follow
// it, while the typed texts stay because load() does nothing once the state is loaded.
void ProductFormPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    product_form::load(m_state, m_data);
    if (m_completer)
        if (auto *model = qobject_cast<QStringListModel *>(m_completer->model()))
            model->setStringList(product_form::categoryNames(m_data));
    // A warehouse the answer no longer offers is not sent either.
    QList<combo_choices::Item> warehouses;
    for (const Json &warehouse : JsonRead::rows(m_data, "warehouses"))
        warehouses.append({JsonRead::shown(warehouse, "name"), JsonRead::str(warehouse, "id")});
    combo_choices::fill(m_warehouses, warehouses, m_state.openingWarehouse);
    redraw();
}

// Brings the widgets in line with the state and the latest answer, and may be called at any time,
// as each widget is checked for null first. It leaves the input texts alone, so a redraw during
// typing moves no cursor.
void ProductFormPage::redraw()
{
    if (FieldBox *cost = m_boxes.value(u"cost_price"_s))
        cost->setVisible(product_form::isTrue(m_data, "canCost"));
    if (m_openingCard)
        m_openingCard->setVisible(!product_form::isTrue(m_data, "hasOpening"));
    if (m_openingFields)
        m_openingFields->setVisible(m_state.openingOn);
    for (auto box = m_boxes.cbegin(); box != m_boxes.cend(); ++box) {
        if (!box.value())
            continue;
        // The category field shows no server message.
        const QString server = box.key() == u"category_name"_s ? QString() : m_state.fieldErrors.value(box.key());
        // A local message takes precedence; the server's is only the default when validate() found
        // nothing for that key. With neither, the empty text is set, replacing an earlier message.
        box.value()->setError(m_localErrors.value(box.key(), server));
    }
    if (m_imageLabel)
        m_imageLabel->setText(m_state.imagePath ? product_form::fileName(*m_state.imagePath)
                                                : QString::fromUtf16(product_form::noImageText));
    if (m_error) {
        widgets::setPlainText(m_error, m_state.errorText.value_or(QString()));
        m_error->setVisible(m_state.errorText.has_value());
    }
    if (m_save)
        m_save->setEnabled(!m_state.saving);
}

// Throws away all rows and makes them anew from m_state.extraUnits. The handlers capture their
// row's index, so each change in the number of rows has to end here or the remaining handlers
// would address the wrong unit.
void ProductFormPage::rebuildExtraRows()
{
    // Cleared before anything else, so adding and removing work again once the rows match the
    // list.
    m_extraPending = false;
    if (!m_extraRows)
        return;
    while (QLayoutItem *item = m_extraRows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // deleteLater() waits for the event loop, so the old row is hidden at once to keep it
            // from showing beside the new ones. Deleting the layout item does not delete its
            // widget, which is why both are handled.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    m_extraEdits.clear();
    m_extraRemove.clear();
    for (int index = 0; index < m_state.extraUnits.size(); ++index) {
        auto *row = new QWidget;
        auto *line = new FlowLayout(row, 12, 8);
        line->setContentsMargins(0, 0, 0, 0);
        const ExtraUnit &unit = m_state.extraUnits[index];
        // The order here fixes the part numbers used by the handler below and by extraEdit().
        const QList<std::pair<QString, QString>> parts{
            {u"الوحدة"_s, unit.unit}, {u"تساوي كم من الأساسية"_s, unit.rate}, {u"سعر البيع"_s, unit.price}};
        QList<QPointer<QLineEdit>> edits;
        for (int part = 0; part < parts.size(); ++part) {
            auto *edit = new QLineEdit(parts[part].second);
            edit->setObjectName(u"extra_%1_%2"_s.arg(index).arg(part));
            if (part > 0)
                edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            connect(edit, &QLineEdit::textChanged, this, [this, index, part](const QString &text) {
                // Between a removal and its rebuild the last row has no unit any more: after
                // removing one of three, the list holds two and row index 2 has to be ignored.
                if (index >= m_state.extraUnits.size())
                    return;
                ExtraUnit &target = m_state.extraUnits[index];
                (part == 0 ? target.unit : part == 1 ? target.rate : target.price) = text;
            });
            auto *box = new FieldBox(parts[part].first, edit);
            box->setFixedWidth(200);
            line->addWidget(box);
            edits << edit;
        }
        QToolButton *remove = buttons::icon(u"close"_s, u"حذف"_s);
        remove->setObjectName(u"removeExtraUnit"_s);
        connect(remove, &QToolButton::clicked, this, [this, index] {
            // One removal per redraw of the rows: the indices hold until then.
            if (m_extraPending || index >= m_state.extraUnits.size())
                return;
            m_extraPending = true;
            m_state.extraUnits.removeAt(index);
            // Later: the button is emitting.
            QMetaObject::invokeMethod(this, [this] { rebuildExtraRows(); }, Qt::QueuedConnection);
        });
        // Level with the inputs, under the labels' line.
        auto *removeHolder = new QWidget;
        auto *removeColumn = new QVBoxLayout(removeHolder);
        removeColumn->setContentsMargins(0, 24, 0, 0);
        removeColumn->addWidget(remove);
        line->addWidget(removeHolder);
        m_extraRows->addWidget(row);
        m_extraEdits << edits;
        m_extraRemove << remove;
    }
}

// An empty prefix matches every name, so complete() opens the full list.
void ProductFormPage::showCategories()
{
    if (!m_completer)
        return;
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
}

// Offers the categories when their empty field gains focus or is clicked; the click matters when
// the field already has focus. Opening is queued so that the edit finishes handling the event
// first, and the event itself still goes on to the base class.
bool ProductFormPage::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::MouseButtonRelease) && watched == m_edits.value(u"category_name"_s)
        && m_edits.value(u"category_name"_s)->text().isEmpty())
        QMetaObject::invokeMethod(this, [this] { showCategories(); }, Qt::QueuedConnection);
    return SubPage::eventFilter(watched, event);
}

// The page can be closed while the file dialog is open, so the coroutine holds it through a
// QPointer and checks it again after the wait. Leaving the dialog without a path keeps the image
// chosen before.
void ProductFormPage::pickImage()
{
    QPointer<ProductFormPage> page(this);
    guarded::start(this, [page]() -> QCoro::Task<> {
        if (!page)
            co_return;
        QStringList extensions{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s};
        auto picking = file_actions::pickFilePath(page->m_services.fileDialogs(), std::move(extensions));
        const std::optional<QString> path = co_await std::move(picking);
        if (!page || !path)
            co_return;
        page->m_state.imagePath = *path;
        page->redraw();
    });
}

// Checks only that four fields are not blank, where spaces alone count as blank; number formats
// are not examined. Messages of the previous attempt are dropped first, and the redraw shows the
// new ones, or clears the old, before the result is returned.
bool ProductFormPage::validate()
{
    m_localErrors.clear();
    for (const char *key : {"name", "product_code", "sale_price", "base_unit"}) {
        const QString name = QString::fromLatin1(key);
        if (m_state.text(name).trimmed().isEmpty())
            m_localErrors.insert(name, u"أدخل "_s + product_form::labelOf(name));
    }
    redraw();
    return m_localErrors.isEmpty();
}

// Sends the form once it passes validate(). Server messages of the last attempt are cleared before
// sending, so those on show afterwards belong to this one.
QCoro::Task<> ProductFormPage::save()
{
    if (m_state.saving || !validate())
        co_return;
    m_state.fieldErrors.clear();
    m_state.errorText.reset();
    redraw();
    // Taken now and captured by value: an answer or the opening switch may change what is visible
    // while the request runs, and the refusal is to be sorted by the form as it was sent.
    const QStringList shown = product_form::shownKeys(m_state, m_data);
    QString path = m_productId ? u"/admin/inventory/products/"_s + query_string::pathSegment(QString::number(*m_productId))
                               : u"/admin/inventory/products"_s;
    auto saving = form_kit::save(this, m_services.data(), {.path = std::move(path),
                                        .label = m_productId ? u"تعديل صنف"_s : u"إضافة صنف"_s,
                                        .body = product_form::body(m_state, m_data),
                                        .files = product_form::files(m_state),
                                        .sentText = QString::fromUtf16(product_form::savedMessage),
                                        .queuedText = QString::fromUtf16(product_form::queuedMessage),
                                        .busy = [this](bool busy) {
                                            // The saving flag both disables the button through
                                            // redraw() and makes a second save() return at once.
                                            m_state.saving = busy;
                                            redraw();
                                        },
                                        .refused = [this, shown](const ApiException &error) {
                                            product_form::refuse(m_state, error, shown);
                                            redraw();
                                            return true;
                                        }});
    co_await std::move(saving);
}

} // namespace inventory
