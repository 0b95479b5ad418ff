#pragma once

#include <optional>
#include <string_view>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "models/ordered_set.h"
#include "models/panel_error.h"

class PanelData;
class QWidget;

// Generated forms: a screen describes its fields, FormPanel draws, validates and
// submits them. The rules of values and bodies are the plain functions below, so
// a test reaches them without a window.

// The kinds of field. The numbers are fixed; 7 is kept free, and a field of any
// number that is not listed is drawn and sent like `text`.
enum class FieldType {
    text = 0,
    email = 1,
    password = 2,
    number = 3,       // only "[0-9.\-]" can be typed; sent as text
    multiline = 4,
    select = 5,
    toggle = 6,
    multi = 8,
    file = 9,
    date = 10,         // chosen with the date picker; sent as "yyyy-MM-dd", empty when none
    money = 11,        // an amount: digits with at most two decimals; sent as the trimmed text
    decimal = 12,      // digits with an optional fraction and sign; sent as the trimmed text
    integer = 13,      // digits only; sent as the trimmed text
    searchSelect = 14, // a drop-down whose list is filtered by what is typed; sent like select
};

// One choice of a select or multi field.
struct Opt {
    QString id;     // the value sent
    QString name;   // the text shown
    bool operator==(const Opt &other) const = default;
};

struct FieldSpec {
    QString key;                 // body key, key of initial values and of server field errors
    QString label;
    FieldType type = FieldType::text;
    bool required = false;       // no effect on toggle, multi and file fields
    QList<Opt> options;
    QString hint;                // a text input's hint; a multi field without options shows it
    bool fullWidth = false;
    QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                              QStringLiteral("webp")};
    // The days a date field offers; an invalid one leaves that side open.
    QDate firstDate = QDate(2020, 1, 1);
    QDate lastDate;
};

// What a form holds at one moment, by field key.
struct FormState {
    Json values = Json::object();               // select and toggle fields: the current value
    QHash<QString, OrderedSet<QString>> ticked; // multi fields: ticked ids, initial ones first
    QHash<QString, QString> texts;              // text-type fields
    QHash<QString, QString> files;              // file fields with a chosen file
    // Text-type fields seeded with an object or a list: the value itself, sent
    // back as it came while the field still shows the text it was seeded with.
    QHash<QString, Json> seeds;
};

// A chosen file per field key, in field order.
using FormFiles = QList<std::pair<QString, QString>>;

namespace form_kit {

inline constexpr char16_t queuedMessage[] =
    u"لا يوجد اتصال: حُفظ الطلب على الجهاز وسيُرسل تلقائياً عند عودة الإنترنت.";
inline constexpr char16_t savedMessage[] = u"تم الحفظ.";
inline constexpr char16_t doneMessage[] = u"تم.";
inline constexpr char16_t fieldsWarningPrefix[] = u"راجع الحقول المظلّلة: ";
inline constexpr const char16_t *unexpectedMessage = PanelError::unexpectedMessage;

// Fields typed into a text input: every type but the choices, toggle, date and file.
bool isTextType(FieldType type);
// select and searchSelect: one value chosen from options.
bool isChoiceType(FieldType type);

// A date value as the form keeps and sends it: "yyyy-MM-dd" from a date text
// (a time after the day is dropped) or a date; the empty text when it is no date.
QString dateText(const Json &value);
QString dateText(const QDate &date);

// The options of a select or multi field from a server list, in one call: each
// object item gives its `valueKey` member's text as the id and its `labelKey`
// member's text as the name; items that are not objects or have no id are
// skipped. An object (id to name, as some answers carry their lookups) gives
// one option per member.
QList<Opt> options(const Json &list, std::string_view valueKey = "id", std::string_view labelKey = "name");

// A switch is on for true, the number 1 and the text "1".
bool isOn(const Json &value);

// The text an input starts from: a text unchanged, a number in its text form
// (5, 2.5), an object of translations its Arabic (else English) text, absent,
// null, a list or any other object empty (JsonRead::shownText).
QString initialText(const Json &initial, const QString &key);

// A server value as a text field's initial value: a text as it is, a number or
// a boolean in its text form, null the empty text, an object or a list as it
// came (the field shows its shown text and sends it back as it came while that
// text is left unchanged).
Json seed(const Json &value);

// Adds one field's starting value to the state from the initial values. Initial
// values of an unexpected type never fail: a multi field given anything but a
// list starts empty; a text-type field given an object or a list shows its
// shown text and keeps the value as its seed. Texts are set only when
// `withText` (a caller-supplied input keeps its own text).
void addField(FormState &state, const FieldSpec &field, const Json &initial, bool withText = true);
FormState initialState(const QList<FieldSpec> &fields, const Json &initial);

// The local check of one field: "أدخل " / "اختر " + label, or none.
std::optional<QString> validate(const FieldSpec &field, const FormState &state);

// The request body, fields in order: texts trimmed (passwords exactly as typed;
// a seeded field whose text is still the one it was seeded with sends its seed),
// a select's value unchanged, a date as "yyyy-MM-dd" (empty when none), a toggle that is on as 1 and one that is off left
// out, a multi field's ids in the order of the set; file fields are not in it.
Json collectValues(const QList<FieldSpec> &fields, const FormState &state);
FormFiles collectFiles(const QList<FieldSpec> &fields, const FormState &state);

// The base name shown for a chosen file: after the last "/" or "\".
QString fileName(const QString &path);

// The queued wording of an action: the label quoted inside the sentence.
QString actionQueuedMessage(const QString &label);

// A one-shot server action (approve, cancel, delete, change state).
struct Action {
    QString label;   // the action's Arabic name: the outbox keeps it, the queued wording quotes it
    QString method = QStringLiteral("POST");
    QString path;
    std::optional<Json> body{};
};

// Runs an action through the gateway on the save road with the standard
// wordings: true when it was sent or queued, false when it was refused (shown
// as an error alert; field errors are not shown). Notices show only while
// `context` is alive, and the page it is on stays open. It never asks for
// confirmation, and never throws: a failure that is not the server's ends with
// the unexpected-error alert and false.
QCoro::Task<bool> runAction(QWidget *context, PanelData &data, Action action);

} // namespace form_kit
