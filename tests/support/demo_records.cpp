/*
 * Keeps lists of demo rows in memory, lets requests change them as a real server would, and works
 * out answers that depend on them. DemoRecords::apply finds the list a request means, edits its
 * rows and raises a generation counter. FigureResolver loads JSON files, lays the current rows
 * over them and replaces "$count"-like objects by results, dropping its loaded files when the
 * generation moves. pageAndFilter then narrows and cuts an answer by the query. The helpers at the
 * top compare and convert loosely typed values for both classes, and the last part builds a small
 * workbook as an uncompressed zip.
 */
#include "demo_records.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include "fixture_server.h"

using namespace Qt::StringLiterals;

namespace {

const Json &none()
{
    // A static null, so that member() can return a reference even when there is nothing to refer
    // to.
    static const Json value;
    return value;
}

// A member by name, "owner/id" naming a nested one.
const Json &member(const Json &row, const std::string &name)
{
    // Walks one object per part: "owner/id" steps into "owner", then "id". A missing part, or a
    // step into something that is not an object, gives null, so callers need no check of their
    // own.
    const Json *at = &row;
    for (const QString &part : QString::fromStdString(name).split(u'/')) {
        if (!at->is_object() || !at->contains(part.toStdString()))
            return none();
        at = &(*at)[part.toStdString()];
    }
    return *at;
}

// The text a value reads as, so that 4, "4" and 4.0 compare as one.
QString textOf(const Json &value)
{
    // Whole floats lose their fraction, so 4.0 reads "4", and a flag reads "1" or "0", as forms
    // and queries write it. Null, lists and objects read as the empty text.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? u"1"_s : u"0"_s;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return number == std::floor(number) ? QString::number(qint64(number)) : QString::number(number, 'g', 15);
    }
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return {};
}

bool matches(const Json &row, const Json &where)
{
    // No condition means every row matches; a figure without "where" relies on that.
    if (!where.is_object())
        return true;
    // The conditions are joined by "and", while a list of wanted values means any one of them.
    // Values are compared as JSON, not by textOf: 4 equals 4.0 but not "4". A missing member
    // counts as null, so {"owner": null} also finds rows without an owner.
    for (const auto &[name, wanted] : where.items()) {
        const Json &have = member(row, name);
        const bool any = wanted.is_array()
            ? std::find(wanted.begin(), wanted.end(), have) != wanted.end() : have == wanted;
        if (!any)
            return false;
    }
    return true;
}

// A value as a term of a sum: text is parsed, a flag counts 1 or 0, and text that is no number,
// null, lists and objects add nothing.
double number(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return 0;
}

Json numberJson(double value)
{
    const double rounded = std::round(value * 100) / 100;   // money and quantities: two places
    // Whole results become integers, so that 12.0 is written as 12 while 12.5 stays as it is.
    if (rounded == double(qint64(rounded)))
        return qint64(rounded);
    return rounded;
}

// A figure is an object still to be worked out, such as {"$count": "file#/pointer"}. The walks
// over rows treat it as a single value, since its members are operands and not data.
bool isFigure(const Json &value)
{
    if (!value.is_object())
        return false;
    for (const char *kind : {"$count", "$sum", "$value", "$rows", "$find"})
        if (value.contains(kind))
            return true;
    return false;
}

QList<QString> segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/orders/7/" and "orders/7" both give two segments and leading
    // or trailing slashes do not affect the match.
    QList<QString> segments;
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts))
        segments.append(segment);
    return segments;
}

// The first member of that name, searched through objects (not lists) breadth first.
const Json *findMember(const Json &row, const std::string &name)
{
    if (!row.is_object())
        return nullptr;
    // The row's own member wins over a nested one of the same name. After that the held records
    // are searched in item order, each with what it holds before the next one is tried.
    if (row.contains(name))
        return &row[name];
    for (const auto &[key, value] : row.items()) {
        if (value.is_object() && !isFigure(value)) {
            if (const Json *found = findMember(value, name))
                return found;
        }
    }
    return nullptr;
}

// The row's id: its own, or that of the first record it holds ({"representative": {"id": 11}}).
Json idOf(const Json &row, const std::string &key = "id")
{
    // Without such a member the result is null, which textOf reads as the empty text and number as
    // 0.
    if (const Json *id = findMember(row, key))
        return *id;
    return {};
}

// A value as the member it replaces is written: a number stays a number, a flag a flag.
Json likeThe(const Json &before, const Json &value)
{
    // The type of the old value decides, so that clients reading the answer meet the type they met
    // before. A flag over a number gives 1 or 0, and over the texts "0" or "1" it gives one of
    // those texts.
    if (value.is_boolean() && before.is_number())
        return value.get<bool>() ? 1 : 0;
    if (value.is_boolean() && before.is_string() && (before == "0" || before == "1"))
        return value.get<bool>() ? "1" : "0";
    if (value.is_number() && before.is_boolean())
        return value.get<double>() != 0;
    if (!value.is_string())
        return value;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (before.is_boolean())
        return text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0;
    // Text from a form over a number: "7" over 4 becomes 7, and "2" over 1.5 stays a float. Over
    // an integer the value is rounded to two places. Text that does not parse falls through and
    // replaces the number as text.
    if (before.is_number()) {
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        if (ok)
            return before.is_number_float() ? Json(parsed) : numberJson(parsed);
    }
    return value;
}

// Sets every member of that name in the row and the records it holds; true when one was there.
bool setEverywhere(Json &row, const std::string &name, const Json &value)
{
    bool found = false;
    for (auto &[key, held] : row.items()) {
        if (key == name && !isFigure(held)) {
            held = likeThe(held, value);
            found = true;
        } else if (held.is_object() && !isFigure(held)) {
            // The recursive call stands before "|| found", so that it still runs once a match was
            // found; the other way round, later nested records would keep the old value. Figures
            // are neither replaced nor entered.
            found = setEverywhere(held, name, value) || found;
        }
    }
    return found;
}

// Unlike setEverywhere this writes the id as it is, without fitting it to the old type. Nested
// records holding a member of that name get the same id.
void setIds(Json &row, const std::string &name, const Json &id)
{
    for (auto &[key, held] : row.items()) {
        if (key == name)
            held = id;
        else if (held.is_object() && !isFigure(held))
            setIds(held, name, id);
    }
}

// A new row of a list shaped as its first: what the form did not send is empty,
// a new record is active and dated today.
Json blankLike(const Json &row, const QString &today)
{
    Json blank = Json::object();
    // The order of the cases matters: figures and flags must be taken before the plain numbers, or
    // a numeric "is_active" would start at 0. A status is copied from the model row, so the new
    // row carries a word the list already uses. Other texts become null.
    for (const auto &[key, value] : row.items()) {
        if (isFigure(value))
            blank[key] = 0;
        else if (value.is_object())
            blank[key] = blankLike(value, today);
        else if (value.is_array())
            blank[key] = Json::array();
        else if (key == "is_active" || key == "active")
            blank[key] = value.is_boolean() ? Json(true) : value.is_string() ? Json("1") : Json(1);
        else if (key == "status" || key == "state")
            blank[key] = value;
        else if (key.ends_with("_at") || key == "date")
            blank[key] = value.is_string() && value.get<std::string>().size() > 10
                ? (today + u" 09:00:00"_s).toStdString() : today.toStdString();
        else if (value.is_number())
            blank[key] = 0;
        else
            blank[key] = nullptr;
    }
    return blank;
}

// What a change request sends: a JSON object, form fields or the text parts of a multipart body.
Json fieldsOf(const FixtureRequest &request)
{
    Json fields = Json::object();
    const Json body = request.json();
    // A JSON object wins, then multipart parts, then a urlencoded body. Uploaded files are left
    // out, since a row holds only values. A request with none of these gives an empty object,
    // which apply refuses as a new row.
    if (body.is_object()) {
        fields = body;
    } else if (!request.parts.isEmpty()) {
        for (const FixturePart &part : request.parts) {
            if (!part.hasFileName)
                fields[part.name.toStdString()] = QString::fromUtf8(part.data).toStdString();
        }
    } else if (request.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded")) {
        // QUrlQuery leaves "+" alone, so it is turned into a space before the decoding. A real
        // plus arrives as %2B and is decoded only afterwards, so it survives.
        const QUrlQuery form(QString::fromUtf8(QByteArray(request.body).replace('+', ' ')));
        for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded))
            fields[key.toStdString()] = value.toStdString();
    }
    // A secret is never kept in the records, nor the form's own plumbing.
    for (const char *plumbing : {"_method", "_token", "password", "password_confirmation", "id", "device"})
        fields.erase(plumbing);
    return fields;
}

// What a status action makes of a row's status, when the list knows that status.
QString statusAfter(const QString &action)
{
    static const QHash<QString, QString> after = {
        {u"post"_s, u"posted"_s},        {u"cancel"_s, u"cancelled"_s}, {u"reverse"_s, u"reversed"_s},
        {u"approve"_s, u"approved"_s},   {u"accept"_s, u"accepted"_s},  {u"reject"_s, u"rejected"_s},
        {u"receive"_s, u"received"_s},   {u"ready"_s, u"ready"_s},      {u"prepare"_s, u"ready"_s},
        {u"suspend"_s, u"suspended"_s},  {u"activate"_s, u"active"_s},  {u"close"_s, u"closed"_s},
        {u"submit"_s, u"submitted"_s},   {u"deactivate"_s, u"inactive"_s}};
    // An unknown action gives an empty text, by which apply knows there is no status to set.
    return after.value(action);
}

// What an action does to a row's active flag; flip turns over whatever it was.
enum class Active { unchanged, on, off, flip };

Active activeAfter(const QString &action, bool actionFirst)
{
    // The place of the word matters for "activate": "/7/activate" switches on, while "/activate/7"
    // turns the state over. The other three words flip in either place.
    if (action == u"activate" || action == u"enabling" || action == u"toggle" || action == u"toggle-status")
        return actionFirst || action != u"activate" ? Active::flip : Active::on;
    if (action == u"enable" || action == u"restore" || action == u"resume")
        return Active::on;
    if (action == u"suspend" || action == u"deactivate" || action == u"disable" || action == u"block")
        return Active::off;
    return Active::unchanged;
}

// Changes the first flag found, "is_active" before "active", and leaves the rest. The caller must
// rule out Active::unchanged, which would be written as off here.
void setActive(Json &row, Active change)
{
    for (const char *name : {"is_active", "active"}) {
        // findMember takes and returns const, but the row itself is not const here, so writing
        // through the pointer is allowed.
        Json *flag = const_cast<Json *>(findMember(row, name));
        if (!flag)
            continue;
        const bool was = textOf(*flag) == u"1" || textOf(*flag) == u"true";
        const bool now = change == Active::flip ? !was : change == Active::on;
        *flag = likeThe(*flag, Json(now ? "1" : "0"));
        return;
    }
}

} // namespace

// ---------------------------------------------------------------- DemoRecords

void DemoRecords::addList(const std::string &name, const std::string &file, const std::string &pointer,
                          const QString &path, Json rows, std::string key)
{
    // The first list of a name stays: adding it again is ignored, so changes already made to its
    // rows are not lost.
    if (listNamed(name))
        return;
    auto list = std::make_unique<List>();
    list->name = name;
    list->file = file;
    list->pointer = pointer;
    list->path = path;
    list->key = std::move(key);
    // Two copies are kept: rows takes the changes, initial stays as it came for changes() to
    // compare with. The copy must come before the move on the next line, which empties the
    // argument.
    list->rows = rows;
    list->initial = std::move(rows);
    m_lists.push_back(std::move(list));
}

const DemoRecords::List *DemoRecords::listNamed(const std::string &name) const
{
    // Names are unique because addList refuses a second one, so the first match is the only one.
    for (const auto &list : m_lists)
        if (list->name == name)
            return list.get();
    return nullptr;
}

// Finds a list also when the pointer names the paginator around it: asking for "/orders" finds a
// list kept at "/orders/data".
const DemoRecords::List *DemoRecords::listAt(const std::string &file, const std::string &pointer) const
{
    for (const auto &list : m_lists)
        if (list->file == file && (list->pointer == pointer || list->pointer == pointer + "/data"))
            return list.get();
    return nullptr;
}

// Puts the current rows in the place of those read from the file. File names are compared as
// spelled, so a list must be added under the same cleaned path that FigureResolver::load passes.
void DemoRecords::overlay(const std::string &file, Json &content) const
{
    for (const auto &list : m_lists) {
        if (list->file != file)
            continue;
        const Json::json_pointer at(list->pointer);
        // A pointer leading nowhere is skipped; assigning through it would add a member to the
        // content, or throw.
        if (content.contains(at))
            content[at] = list->rows;
    }
}

// Finds the list, works out the fields, then acts by what is left of the path: nothing creates, an
// id edits or deletes, an id with an action switches a state. The change value from the route can
// name the list and adjust the fields. Returns true when rows were changed, and false with the
// rows untouched when nothing fits.
bool DemoRecords::apply(const FixtureRequest &request, const QString &today, const Json &change)
{
    // One request may change several lists: a person is a subscriber and a representative.
    if (change.is_array()) {
        bool changed = false;
        // The call comes before "|| changed" so that each change is applied, even after an earlier
        // one succeeded.
        for (const Json &each : change)
            changed = apply(request, today, each) || changed;
        return changed;
    }
    const QList<QString> segments = segmentsOf(request.path);
    List *list = nullptr;
    QList<QString> rest;
    QByteArray method = request.method.toUpper();
    const Json bodyJson = request.json();
    // Forms send PUT or DELETE as a POST with a "_method" field, so the real method is taken from
    // the JSON body here, or from a multipart part below.
    if (method == "POST" && bodyJson.is_object() && bodyJson.value("_method", Json()).is_string())
        method = QByteArray::fromStdString(bodyJson["_method"].get<std::string>()).toUpper();
    if (const FixturePart *part = request.part(u"_method"))
        method = part->data.toUpper();
    if (change.is_object() && change.value("list", Json()).is_string()) {
        // The route says which list and what: a path the rule below does not read.
        for (const auto &candidate : m_lists)
            if (candidate->name == change["list"].get<std::string>())
                list = candidate.get();
        const std::string does = change.value("does", std::string("edit"));
        const QString id = request.params.value(u"id"_s);
        // The path is not read in this case. The id comes from the route's parameters, and rest
        // and method are rewritten so that the shared branches below carry the change out.
        // Anything but "create" and "delete" is an edit.
        if (does == "create") {
            rest = {};
            method = "POST";
        } else if (does == "delete") {
            rest = {id};
            method = "DELETE";
        } else {
            rest = {id};
            method = "PUT";
        }
    } else {
        // The longest matching path wins: with lists at "/orders" and "/orders/drafts", the
        // request "/orders/drafts/7" goes to the second and leaves "7" as rest. Of two equally
        // long matches the first added is taken.
        qsizetype matched = -1;
        for (const auto &candidate : m_lists) {
            const QList<QString> own = segmentsOf(candidate->path);
            if (own.size() > segments.size() || own.size() <= matched || segments.mid(0, own.size()) != own)
                continue;
            list = candidate.get();
            matched = own.size();
        }
        if (list)
            rest = segments.mid(matched);
    }
    if (!list)
        return false;
    Json fields = fieldsOf(request);
    if (change.is_object() && change.value("as", Json()).is_object()) {
        // {"is_enabled": "is_active"}: the member this list calls otherwise takes the sent value.
        for (const auto &[name, sent] : change["as"].items())
            if (sent.is_string() && fields.contains(sent.get<std::string>()))
                fields[name] = fields[sent.get<std::string>()];
    }
    // Runs after "as" and after the sent fields, so a value the route sets has the last word.
    if (change.is_object() && change.value("set", Json()).is_object())
        for (const auto &[name, value] : change["set"].items())
            fields[name] = value;

    Json &rows = list->rows;
    if (!rows.is_array())
        return false;
    const std::string key = list->key;
    // Ids are compared as text, because the path gives text while a row may hold 7 or "7". The
    // pointer is good only until rows are inserted or erased.
    const auto rowWithId = [&rows, &key](const QString &id) -> Json * {
        for (Json &row : rows)
            if (textOf(idOf(row, key)) == id)
                return &row;
        return nullptr;
    };

    bool changed = false;
    if (rest.isEmpty() && method == "POST") {
        if (fields.empty())
            return false;
        // The new id is one above the highest: ids 3, 11 and 7 give 12, and an empty list starts
        // at 1.
        qint64 next = 0;
        for (const Json &row : rows)
            next = std::max(next, qint64(number(idOf(row, key))));
        Json row = rows.empty() ? Json::object() : blankLike(rows.front(), today);
        // The fill values go in before the fields, so they are defaults that a sent value
        // replaces.
        if (change.is_object() && change.value("fill", Json()).is_object())
            for (const auto &[name, value] : change["fill"].items())
                row[name] = value;
        // A field lands where the model row has a member of that name, even in a nested record;
        // otherwise it is added at the top. Objects and lists are left out.
        for (const auto &[name, value] : fields.items()) {
            if (!value.is_object() && !value.is_array() && !setEverywhere(row, name, value))
                row[name] = value;
        }
        if (!findMember(row, key))
            row[key] = next + 1;
        // Comes after the fields, so that nothing sent can stand in for the new id.
        setIds(row, key, next + 1);
        // New rows go first, so they show on the first page of a list. The next new row is then
        // modelled on this one.
        rows.insert(rows.begin(), std::move(row));
        changed = true;
    } else if (rest.size() == 1 && (method == "DELETE")) {
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (textOf(idOf(*it, key)) == rest[0]) {
                rows.erase(it);
                changed = true;
                // The erase made the iterator invalid, so the loop must end here.
                break;
            }
        }
    } else if (rest.size() == 1 && (method == "POST" || method == "PUT" || method == "PATCH")) {
        if (Json *row = rowWithId(rest[0])) {
            // An edit changes members the row already has; a field it does not know is dropped and
            // does not count as a change. An unknown id changes nothing and gives false.
            for (const auto &[name, value] : fields.items()) {
                // The text "flip" is an instruction and not a value: it turns the flag over, from
                // "1" or "true" to off and from anything else to on. likeThe keeps the flag's own
                // type.
                if (value.is_string() && value.get<std::string>() == "flip") {
                    if (const Json *flag = findMember(*row, name)) {
                        const bool was = textOf(*flag) == u"1" || textOf(*flag) == u"true";
                        changed = setEverywhere(*row, name, likeThe(*flag, Json(was ? "0" : "1"))) || changed;
                    }
                } else if (!value.is_object() && !value.is_array()) {
                    changed = setEverywhere(*row, name, value) || changed;
                }
            }
        }
    } else if (rest.size() == 2) {
        // "/{id}/suspend", or "/activate/{id}" (a switch that turns the state over).
        const bool actionFirst = rowWithId(rest[1]) && !rowWithId(rest[0]);
        // The ids decide which segment is the action: it comes first only when the second segment
        // names a row and the first does not.
        const QString action = actionFirst ? rest[0] : rest[1];
        Json *row = rowWithId(actionFirst ? rest[1] : rest[0]);
        if (!row)
            return false;
        // Reading "/7/lines" must not change the row. A GET on "/activate/7" does go on, as there
        // the path itself is the switch.
        if (method == "GET" && !actionFirst)
            return false;
        const QString status = statusAfter(action);
        if (!status.isEmpty() && findMember(*row, "status")) {
            // Only a status the list already knows: another list's words mean another thing.
            bool known = false;
            for (const Json &other : rows)
                known = known || (findMember(other, "status") && textOf(*findMember(other, "status")) == status);
            if (known) {
                setEverywhere(*row, "status", Json(status.toStdString()));
                changed = true;
            }
        }
        // Independent of the status above, so "/7/suspend" can set both the status and the flag.
        // The check for a flag keeps rows without one from counting as changed.
        const Active active = activeAfter(action, actionFirst);
        if (active != Active::unchanged && (findMember(*row, "is_active") || findMember(*row, "active"))) {
            setActive(*row, active);
            changed = true;
        }
    }
    // The new generation tells FigureResolver::refresh that the files it holds were built on old
    // rows. Only real changes raise it, so refused requests leave those files in place.
    if (changed)
        ++m_generation;
    return changed;
}

// Replaces texts of the form "{{name}}" in an answer by what the request sent under that name,
// going through objects and lists in place. A JSON value keeps its type, a multipart part becomes
// text, and a name found in neither becomes the empty text.
void DemoRecords::fillFromRequest(Json &answer, const FixtureRequest &request)
{
    if (answer.is_object() || answer.is_array()) {
        for (Json &item : answer)
            fillFromRequest(item, request);
        return;
    }
    if (!answer.is_string())
        return;
    const std::string &text = answer.get_ref<const std::string &>();
    // Five characters are the least that leave a name between the braces; "{{}}" stays as it is.
    if (text.size() < 5 || !text.starts_with("{{") || !text.ends_with("}}"))
        return;
    const Json sent = request.json();
    // A copy is needed, since text refers into the answer that is overwritten below. For
    // "{{title}}", nine characters long, it takes five from position 2.
    const std::string name = text.substr(2, text.size() - 4);
    if (sent.is_object() && sent.contains(name))
        answer = sent[name];
    else if (const FixturePart *part = request.part(QString::fromStdString(name)))
        answer = QString::fromUtf8(part->data).toStdString();
    else
        answer = "";
}

// Holds whole lists, and just those that differ from their first rows; restore() takes the same
// shape back.
Json DemoRecords::changes() const
{
    Json saved = Json::object();
    for (const auto &list : m_lists)
        if (list->rows != list->initial)
            saved[list->name] = list->rows;
    return saved;
}

void DemoRecords::restore(const Json &saved)
{
    if (!saved.is_object())
        return;
    // Lists the saved object does not name keep their present rows; they are not set back to the
    // initial ones. Names without a list here are ignored.
    for (const auto &list : m_lists) {
        if (saved.contains(list->name) && saved[list->name].is_array())
            list->rows = saved[list->name];
    }
    ++m_generation;
}

// Works on the answer in place: the filters run first and the page is cut from what they leave, so
// the totals count the filtered rows. A bad pointer, or one leading to no list, leaves the answer
// as it was.
void DemoRecords::pageAndFilter(Json &answer, const std::string &pointer, const QByteArray &rawQuery)
{
    Json::json_pointer at;
    try {
        at = Json::json_pointer(pointer);
    } catch (const std::exception &) {
        return;
    }
    if (!answer.contains(at))
        return;
    Json &target = answer[at];
    const bool paginator = target.is_object() && target.contains("data") && target["data"].is_array();
    Json &rows = paginator ? target["data"] : target;
    if (!rows.is_array())
        return;

    const QUrlQuery query(QString::fromUtf8(QByteArray(rawQuery).replace('+', ' ')));
    int page = 1;
    // The answer's own page size holds unless the query names another; 0 means not known yet.
    int perPage = paginator && target.contains("per_page") ? int(number(target["per_page"])) : 0;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"page") {
            // Text that is no number parses as 0, so it falls back to the first page, like
            // negative numbers.
            page = std::max(1, value.toInt());
            continue;
        }
        if (key == u"per_page") {
            perPage = value.toInt();
            continue;
        }
        // These narrow nothing: an empty value or "all" is a filter left open, and the names
        // concern order or format. The rows are not sorted here.
        if (value.isEmpty() || value == u"all" || key == u"sort" || key == u"direction" || key == u"order"
            || key == u"export" || key == u"format")
            continue;
        Json kept = Json::array();
        if (key == u"q" || key == u"search" || key == u"keyword" || key == u"term") {
            // A std::function, because the lambda has to call itself for nested records. It looks
            // at values and not at member names, so searching "12" also finds a row whose id is
            // 112.
            const std::function<bool(const Json &)> holds = [&](const Json &item) {
                if (item.is_object() || item.is_array()) {
                    for (const Json &inner : item)
                        if (holds(inner))
                            return true;
                    return false;
                }
                return textOf(item).contains(value, Qt::CaseInsensitive);
            };
            for (const Json &row : rows)
                if (holds(row))
                    kept.push_back(row);
        } else {
            // A parameter filters when the rows hold a member of its name; other
            // parameters (a date range, a view's own switches) leave them whole.
            // "supplier_id" also names the id of the record a row holds as "supplier".
            const std::string name = key.toStdString();
            const auto memberOf = [&name](const Json &row) -> const Json * {
                if (const Json *have = findMember(row, name))
                    return have;
                if (name.size() > 3 && name.ends_with("_id")) {
                    const Json *held = findMember(row, name.substr(0, name.size() - 3));
                    if (held && held->is_object() && held->contains("id"))
                        return &(*held)["id"];
                }
                return nullptr;
            };
            // One row with the member is enough to make the parameter a filter; rows without it
            // are then left out.
            const bool known = std::any_of(rows.begin(), rows.end(), [&](const Json &row) { return memberOf(row); });
            if (!known)
                continue;
            for (const Json &row : rows) {
                const Json *have = memberOf(row);
                // Compared as text, so "1" in the query matches 1, "1" and true.
                if (have && textOf(*have) == value)
                    kept.push_back(row);
            }
        }
        // rows refers into the answer, so the next parameter narrows what this one left.
        rows = std::move(kept);
    }
    // A plain list has no place for page numbers, so it is filtered but not cut.
    if (!paginator)
        return;
    const qint64 total = qint64(rows.size());
    if (perPage <= 0)
        perPage = int(std::max<qint64>(total, 1));
    // Rounds up: 45 rows at 20 a page give 3 pages. Page 9 is brought back to 3, from becomes 40,
    // and rows 40 to 44 are kept. An empty list still has one page.
    const int last = int(std::max<qint64>(1, (total + perPage - 1) / perPage));
    page = std::min(page, last);
    const qint64 from = qint64(page - 1) * perPage;
    Json slice = Json::array();
    for (qint64 i = from; i < std::min(total, from + perPage); ++i)
        slice.push_back(rows[size_t(i)]);
    target["data"] = std::move(slice);
    target["current_page"] = page;
    target["last_page"] = last;
    target["total"] = total;
    target["per_page"] = perPage;
    // "from" and "to" count from 1, so the example gives 41 and 45. They are written only where
    // the answer had them, and are null when no row is left.
    if (target.contains("from"))
        target["from"] = total ? Json(from + 1) : Json(nullptr);
    if (target.contains("to"))
        target["to"] = total ? Json(std::min(total, from + perPage)) : Json(nullptr);
}

// ---------------------------------------------------------------- FigureResolver

std::string FigureResolver::fullPath(const QString &path) const
{
    // Cleaning makes "a/../b.json" and "b.json" one key, so a file is loaded once and matches the
    // names the lists were added under.
    return QDir::cleanPath(m_root.filePath(path)).toStdString();
}

// Must run before a loaded file is used. Clearing also ends the life of the pointers load()
// returned, so they must not be kept across a change of the records.
void FigureResolver::refresh()
{
    const int generation = m_records ? m_records->generation() : 0;
    if (generation != m_generation) {
        m_files.clear();
        m_generation = generation;
    }
}

// Works out the figures in a value in place and stops at the first failure, when earlier ones may
// already be replaced. The depth counts files loaded from within one another, not the nesting
// inside a file: load() passes depth + 1, the other calls pass it on unchanged.
bool FigureResolver::resolve(Json &value, QString *error, int depth)
{
    refresh();
    if (depth > 8) {
        if (error)
            *error = u"figures refer to each other in a circle"_s;
        return false;
    }
    if (value.is_array()) {
        for (Json &item : value)
            if (!resolve(item, error, depth))
                return false;
        return true;
    }
    if (!value.is_object())
        return true;
    for (const char *kind : {"$count", "$sum", "$value", "$rows", "$find"}) {
        // The whole object gives way to its result, so its other members, such as "where", are not
        // resolved themselves.
        if (value.contains(kind))
            return figure(value, kind, error, depth);
    }
    for (auto &[key, member] : value.items())
        if (!resolve(member, error, depth))
            return false;
    return true;
}

// Splits "file#/pointer", loads the file, finds the target there and overwrites value with the
// result. Until that last step value is left alone, since "where", "of" and "pick" are read from
// it.
bool FigureResolver::figure(Json &value, const std::string &kind, QString *error, int depth)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QString::fromStdString(kind) + u": "_s + why;
        return false;
    };
    if (!value[kind].is_string())
        return fail(u"expected \"file#/pointer\""_s);
    const QString reference = QString::fromStdString(value[kind].get<std::string>());
    const qsizetype hash = reference.indexOf(u'#');
    const QString path = hash < 0 ? reference : reference.left(hash);
    // Without "#" the pointer is empty, which names the whole file.
    const std::string pointer = hash < 0 ? std::string() : reference.mid(hash + 1).toStdString();
    const Json *file = load(path, error, depth);
    if (!file)
        return false;
    Json::json_pointer at;
    try {
        at = Json::json_pointer(pointer);
    } catch (const std::exception &) {
        return fail(u"not a JSON pointer: "_s + reference);
    }
    if (!file->contains(at))
        return fail(u"nothing at "_s + reference);
    const Json &target = file->at(at);
    // Takes the target as it is, so it may be of any type; the other kinds need a list.
    if (kind == "$value") {
        value = target;
        return true;
    }
    const Json *rows = &target;
    if (rows->is_object() && rows->contains("data") && (*rows)["data"].is_array())
        rows = &(*rows)["data"];   // a paginator's rows
    if (!rows->is_array())
        return fail(u"not a list at "_s + reference);
    const Json where = value.value("where", Json::object());
    const std::string of = value.value("of", std::string());
    if (kind == "$rows" || kind == "$find") {
        // The rows themselves (a details page's lines), each as a whole or
        // as the members "pick" names: a list of names, or {"shown as": "member"}.
        const Json pick = value.value("pick", Json());
        const auto picked = [&pick](const Json &row) {
            if (pick.is_array()) {
                Json out = Json::object();
                for (const Json &name : pick)
                    if (name.is_string())
                        out[name.get<std::string>()] = member(row, name.get<std::string>());
                return out;
            }
            if (pick.is_object()) {
                Json out = Json::object();
                // A text names a member to copy, and anything else is a constant shown as it is:
                // {"no": "id", "kind": 5} gives the row's id and 5.
                for (const auto &[shown, name] : pick.items())
                    out[shown] = name.is_string() ? member(row, name.get<std::string>()) : name;
                return out;
            }
            return row;
        };
        // The results for no match differ: "$rows" gives an empty list, "$find" gives null.
        Json found = kind == "$rows" ? Json::array() : Json();
        for (const Json &row : *rows) {
            if (!matches(row, where))
                continue;
            if (kind == "$find") {
                // Only the first match counts. With "of" the result is that one member, and "pick"
                // is not used.
                found = of.empty() ? picked(row) : member(row, of);
                break;
            }
            found.push_back(picked(row));
        }
        value = std::move(found);
        return true;
    }
    double sum = 0;
    qint64 count = 0;
    for (const Json &row : *rows) {
        if (!matches(row, where))
            continue;
        ++count;
        // Missing or unreadable members add 0. For rows holding 12.5 and "7.25" the sum is 19.75,
        // and without "of" it stays 0. "$count" counts matching rows whether or not they hold the
        // member.
        if (!of.empty())
            sum += number(member(row, of));
    }
    value = kind == "$count" ? Json(count) : numberJson(sum);
    return true;
}

// Returns the file with the current rows laid in and its figures worked out, or nullptr with the
// error filled in. The file is kept until the records change.
const Json *FigureResolver::load(const QString &path, QString *error, int depth)
{
    refresh();
    const std::string full = fullPath(path);
    auto found = m_files.find(full);
    if (found == m_files.end()) {
        QFile file(QString::fromStdString(full));
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = u"cannot read "_s + QString::fromStdString(full);
            return nullptr;
        }
        // Parsing without exceptions gives a discarded value for bad JSON, so the failure goes out
        // through error like the others.
        Json body = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (body.is_discarded()) {
            if (error)
                *error = u"not JSON: "_s + QString::fromStdString(full);
            return nullptr;
        }
        // Must come before the figures are resolved, or they would count the rows of the file
        // instead of the changed ones.
        if (m_records)
            m_records->overlay(full, body);
        // Kept before its own figures are worked out, so that a list's answer
        // may count its own rows (an orders page's chips).
        found = m_files.emplace(full, std::move(body)).first;
        if (!resolve(found->second, error, depth + 1)) {
            // A file that failed must not stay, or the next call would find it and return it half
            // worked out.
            m_files.erase(full);
            return nullptr;
        }
    }
    return &found->second;
}

// ---------------------------------------------------------------- the workbook

quint32 crc32Of(const QByteArray &bytes)
{
    // The CRC-32 that zip uses, taken a byte at a time from a table built on the first call. Each
    // entry is the result of shifting one byte value through the polynomial, lowest bit first.
    static const auto table = [] {
        std::array<quint32, 256> values{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[i] = c;
        }
        return values;
    }();
    // Starts from all ones and is inverted at the end, as the zip format wants it. Empty input
    // gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Zip numbers are little-endian, so the low byte goes first: 0x0800 is written as 00 08.
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

QString xmlEscaped(QString text)
{
    // The ampersand must be replaced first; later it would also hit the ones the other
    // replacements bring in and turn "&lt;" into "&amp;lt;".
    return text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s).replace(u'"', u"&quot;"_s);
}

QString columnName(int column)
{
    QString name;
    // Letters count from 1 with no zero, hence the - 1 in both steps. Column 0 is A, 25 is Z and
    // 26 is AA; 27 becomes 28, gives B, goes on with 1, gives A, and so reads AB.
    for (++column; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

QString cellXml(int row, int column, const Json &value)
{
    // Row and column count from 0 here, while the sheet counts rows from 1: 0 and 0 give A1.
    const QString ref = columnName(column) + QString::number(row + 1);
    if (value.is_number())
        return u"<c r=\""_s + ref + u"\"><v>"_s + textOf(value) + u"</v></c>"_s;
    // Text stands in the cell itself, so the workbook needs no shared strings part. The space
    // attribute keeps blanks at either end, and null becomes an empty text.
    return u"<c r=\""_s + ref + u"\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"_s
        + xmlEscaped(textOf(value)) + u"</t></is></c>"_s;
}

} // namespace

// Writes a header and the bytes for each file, then the central directory that lists them, then
// the end record. Nothing is compressed, so both size fields hold the same number. Sizes and
// offsets have 32 bits and the file count 16, which limits what it can hold.
QByteArray storedZip(const QList<std::pair<QString, QByteArray>> &files)
{
    // 1 January 2026, 00:00, in DOS form: the bytes do not depend on the clock.
    constexpr quint16 dosTime = 0;
    // The year counts from 1980 in the upper seven bits, then four for the month and five for the
    // day: 46, 1 and 1 make 0x5C21.
    constexpr quint16 dosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
    QByteArray out;
    QByteArray directory;
    for (const auto &[name, data] : files) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = crc32Of(data);
        // Taken before the header is written, because the directory must point at the header's
        // first byte.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);            // version needed: 2.0
        put16(out, 0x0800);        // names in UTF-8
        put16(out, 0);             // stored
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint16(fileName.size()));
        put16(out, 0);
        out += fileName;
        out += data;

        // The directory entry repeats the header's values and must agree with them. It is gathered
        // apart, since it can follow only after the last file.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, dosTime);
        put16(directory, dosDate);
        put32(directory, crc);
        put32(directory, quint32(data.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint16(fileName.size()));
        put16(directory, 0);       // extra
        put16(directory, 0);       // comment
        put16(directory, 0);       // disk
        put16(directory, 0);       // internal attributes
        put32(directory, 0);       // external attributes
        put32(directory, offset);
        directory += fileName;
    }
    // Must be read before the directory is appended, as the end record gives the place where it
    // starts.
    const quint32 directoryAt = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice: the entries on this disk and those in the whole archive, the
    // same for an archive in one piece.
    put16(out, quint16(files.size()));
    put16(out, quint16(files.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

// Builds a workbook of one sheet, read from right to left, with the header as its first row.
// Number cells stay numbers, and other values are written as text.
QByteArray demoWorkbook(const QStringList &header, const QList<QList<Json>> &rows)
{
    QString sheet = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews><sheetData>"_s;
    QList<QList<Json>> all;
    QList<Json> head;
    for (const QString &title : header)
        head.append(Json(title.toStdString()));
    all.append(head);
    all += rows;
    // Rows may differ in length; a short one just has fewer cells. The row number written here
    // must agree with the one cellXml puts in each cell's reference.
    for (qsizetype r = 0; r < all.size(); ++r) {
        sheet += u"<row r=\""_s + QString::number(r + 1) + u"\">"_s;
        for (qsizetype c = 0; c < all[r].size(); ++c)
            sheet += cellXml(int(r), int(c), all[r][c]);
        sheet += u"</row>"_s;
    }
    sheet += u"</sheetData></worksheet>"_s;

    // Gives the type of each part by its path, so the names here must match those in the zip
    // below.
    const QByteArray types = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)";
    // The entry point: a reader starts from this part and follows it to the workbook.
    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // The sheet is named by the relationship id rId1, which workbookRels below turns into the path
    // of the sheet's part. The two ids must stay the same.
    const QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    const QByteArray workbookRels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    return storedZip({{u"[Content_Types].xml"_s, types},
                      {u"_rels/.rels"_s, rels},
                      {u"xl/workbook.xml"_s, workbook},
                      {u"xl/_rels/workbook.xml.rels"_s, workbookRels},
                      {u"xl/worksheets/sheet1.xml"_s, sheet.toUtf8()}});
}
