/*
 * Turns field descriptions and server JSON into a form's state, and that state back into a request
 * body. addField() files a starting value under the part of FormState that suits the field's type,
 * and validate() and collectValues() read the same part back, so the type groupings in these
 * functions must agree. Only runAction() deals with a widget and the network road: it hands a
 * one-shot action to save() and reduces the outcome to a bool.
 */
#include "widgets/forms/form_kit.h"

#include "models/iso_date.h"
#include "models/json_member.h"
#include "models/json_read.h"
#include "widgets/forms/form_save.h"

namespace form_kit {

namespace {

std::string keyOf(const QString &key)
{
    return key.toStdString();
}

} // namespace

bool isTextType(FieldType type)
{
    switch (type) {
    case FieldType::select:
    case FieldType::searchSelect:
    case FieldType::date:
    case FieldType::toggle:
    case FieldType::multi:
    case FieldType::file:
        return false;
    // A new type that is not typed text must be listed above, or it is seeded, checked and sent
    // from `texts`.
    default:
        return true;
    }
}

bool isChoiceType(FieldType type)
{
    return type == FieldType::select || type == FieldType::searchSelect;
}

bool isOn(const Json &value) { return JsonRead::isOn(value); }

QString dateText(const QDate &date)
{
    return iso_date::dayText(date);
}

QString dateText(const Json &value)
{
    if (!value.is_string())
        return {};
    // Server dates come as "2025-03-05", "2025-03-05 10:00:00" or an ISO date-time: the day is the first ten.
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // The trim above has to come first: a leading space would push the last digit of the day out
    // of the ten characters.
    return dateText(iso_date::parseDay(text.left(10)));
}

QList<Opt> options(const Json &list, std::string_view valueKey, std::string_view labelKey)
{
    QList<Opt> result;
    if (list.is_object()) {
        // The member name is the id: {"3": "Open"} gives the option with id "3" and name "Open".
        for (auto it = list.begin(); it != list.end(); ++it)
            result.append({QString::fromStdString(it.key()), JsonRead::shownText(it.value())});
        return result;
    }
    if (!list.is_array())
        return result;
    for (const Json &item : list) {
        if (!item.is_object())
            continue;
        const QString id = JsonRead::str(item, valueKey);
        if (id.isEmpty())
            continue;
        result.append({id, JsonRead::shown(item, labelKey)});
    }
    return result;
}

QString initialText(const Json &initial, const QString &key)
{
    return JsonRead::shownText(JsonRead::member(initial, keyOf(key)));
}

Json seed(const Json &value)
{
    // Objects and lists stay whole so that addField() can keep them as a seed; anything else
    // becomes a JSON string, so the number 5 turns into "5".
    if (value.is_structured())
        return value;
    return JsonRead::text(value).toStdString();
}

void addField(FormState &state, const FieldSpec &field, const Json &initial, bool withText)
{
    const Json &value = JsonRead::member(initial, keyOf(field.key));
    switch (field.type) {
    case FieldType::multi: {
        OrderedSet<QString> ticked;
        if (value.is_array()) {
            for (const Json &item : value)
                ticked.insert(JsonRead::text(item));
        }
        state.ticked.insert(field.key, ticked);
        break;
    }
    case FieldType::toggle:
        state.values[keyOf(field.key)] = value.is_null() ? Json(false) : value;
        break;
    case FieldType::select:
    case FieldType::searchSelect:
        state.values[keyOf(field.key)] = value.is_null() ? Json("") : value;
        break;
    case FieldType::date:
        state.values[keyOf(field.key)] = dateText(value).toStdString();
        break;
    case FieldType::file:
        break;
    default:
        // Leaving here skips the seed as well: a caller's input holds its own text, so there is no
        // seeded text to compare it with later.
        if (!withText)
            break;
        state.texts.insert(field.key, JsonRead::shownText(value));
        // What the server sent comes back as it came unless the user changes
        // it: a form never writes a text of its own making over it.
        if (value.is_structured())
            state.seeds.insert(field.key, value);
        break;
    }
}

FormState initialState(const QList<FieldSpec> &fields, const Json &initial)
{
    FormState state;
    for (const FieldSpec &field : fields)
        addField(state, field, initial);
    return state;
}

std::optional<QString> validate(const FieldSpec &field, const FormState &state)
{
    if (!field.required)
        return std::nullopt;
    if (isChoiceType(field.type) || field.type == FieldType::date) {
        const Json &value = JsonRead::member(state.values, keyOf(field.key));
        // Only null and the empty string count as not chosen; a 0 or a false is a choice and
        // passes. A server date that could not be read was stored by addField() as the empty text,
        // so a required date field asks for it again.
        if (value.is_null() || (value.is_string() && value.get_ref<const Json::string_t &>().empty()))
            return QStringLiteral("اختر ") + field.label;
        return std::nullopt;
    }
    if (!isTextType(field.type))
        return std::nullopt;
    // The trim serves the check alone: a required password of nothing but spaces is refused,
    // although collectValues() keeps the spaces of one that passes.
    if (state.texts.value(field.key).trimmed().isEmpty())
        return QStringLiteral("أدخل ") + field.label;
    return std::nullopt;
}

Json collectValues(const QList<FieldSpec> &fields, const FormState &state)
{
    // Starts as an object, so a form with no fields, or with file fields only, gives {} and not
    // null.
    Json values = Json::object();
    for (const FieldSpec &field : fields) {
        const std::string key = keyOf(field.key);
        if (isTextType(field.type)) {
            const auto seed = state.seeds.constFind(field.key);
            // Whether the field was left alone is judged by its text, not by an edit flag, so a
            // change that is typed and then undone still sends the seed. A seed shown as "Pen"
            // goes back as its whole object while the field reads "Pen", and as the plain string
            // "Pens" once edited to that. This runs ahead of the switch, which would send the text
            // alone.
            if (seed != state.seeds.cend() && state.texts.value(field.key) == JsonRead::shownText(*seed)) {
                values[key] = *seed;
                continue;
            }
        }
        switch (field.type) {
        case FieldType::file:
            break;
        case FieldType::toggle:
            if (isOn(JsonRead::member(state.values, keyOf(field.key))))
                values[key] = 1;
            break;
        case FieldType::multi: {
            Json ids = Json::array();
            for (const QString &id : state.ticked.value(field.key))
                ids.push_back(id.toStdString());
            // With nothing ticked the key is still sent, with an empty list, unlike a toggle that
            // is off.
            values[key] = std::move(ids);
            break;
        }
        case FieldType::select:
        case FieldType::searchSelect: {
            const Json &value = JsonRead::member(state.values, keyOf(field.key));
            values[key] = value.is_null() ? Json("") : value;
            break;
        }
        case FieldType::date:
            values[key] = JsonRead::text(JsonRead::member(state.values, keyOf(field.key))).toStdString();
            break;
        case FieldType::password:
            // Sent exactly as typed, as the sign-in sends it: spaces may be part of it.
            values[key] = state.texts.value(field.key).toStdString();
            break;
        default:
            values[key] = state.texts.value(field.key).trimmed().toStdString();
            break;
        }
    }
    return values;
}

FormFiles collectFiles(const QList<FieldSpec> &fields, const FormState &state)
{
    FormFiles files;
    for (const FieldSpec &field : fields) {
        if (field.type != FieldType::file)
            continue;
        const auto found = state.files.constFind(field.key);
        // An empty path counts as no file chosen.
        if (found != state.files.cend() && !found->isEmpty())
            files.append({field.key, *found});
    }
    return files;
}

QString fileName(const QString &path)
{
    // lastIndexOf() gives -1 when there is no match, so the larger result is the last separator of
    // either kind. For "C:\docs\a.png" the cut is 7 and the name starts at 8; for a bare "a.png"
    // it is -1 and the name starts at 0.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString actionQueuedMessage(const QString &label)
{
    return QStringLiteral("لا يوجد اتصال: سيُنفَّذ \"") + label + QStringLiteral("\" عند عودة الإنترنت.");
}

QCoro::Task<bool> runAction(QWidget *context, PanelData &data, Action action)
{
    // Built before the call because the initializers below run in order and move the label away
    // before `queuedText` is set.
    const QString queued = actionQueuedMessage(action.label);
    auto sending = save(context, data,
                        {.method = std::move(action.method),
                         .path = std::move(action.path),
                         .label = std::move(action.label),
                         .body = std::move(action.body),
                         .sentText = QString::fromUtf16(doneMessage),
                         .queuedText = queued,
                         .done = [](const SubmitResult &) {}});
    const SaveOutcome outcome = co_await std::move(sending);
    co_return outcome == SaveOutcome::sent || outcome == SaveOutcome::queued;
}

} // namespace form_kit
