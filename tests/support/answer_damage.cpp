/*
 * Spoils a fixture server's JSON answers in named ways, so that a test can see how its client
 * copes with data of the wrong shape. A caller takes a damage from the table, directly or by name,
 * and installs it as the server's answer filter, which then rewrites replies in place. The damages
 * that alter JSON parse the body, walk the tree with a callback and write it back, while two
 * others replace the body outright. Apart from the constant table nothing is shared, so the
 * damages do not depend on one another.
 */
#include "answer_damage.h"

#include <QStringView>

#include "models/json_parse.h"

using namespace Qt::StringLiterals;

namespace test_support {

namespace {

// Walks every value of the tree, children before their container, and lets
// `change` replace it.
template<typename Change>
void eachValue(Json &value, const Change &change)
{
    // A scalar Json iterates over itself once, so without this check the recursion would never
    // end.
    if (value.is_object() || value.is_array()) {
        for (auto &child : value)
            eachValue(child, change);
    }
    // Runs after the children, so what `change` puts here is not walked again. Otherwise a text
    // wrapped in an object would be found inside it and wrapped without end.
    change(value);
}

// Walks every object of the tree and hands it each member's key and value.
template<typename Change>
void eachMember(Json &value, const Change &change)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            eachMember(it.value(), change);
            change(it.key(), it.value());
        }
    } else if (value.is_array()) {
        // Elements have no key, so `change` sees only the members of objects inside the array.
        for (auto &child : value)
            eachMember(child, change);
    }
}

bool isIdKey(const std::string &key)
{
    // "company_id" matches, but "paid" and a bare "_id" do not. The size check also keeps size() -
    // 3 from wrapping around on short keys.
    return key == "id" || (key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0);
}

// Applies `change` to the answer's JSON; an answer that is not JSON stays as it was.
template<typename Change>
void changeJson(FixtureReply &reply, const Change &change)
{
    auto parsed = json_parse::parse(reply.body);
    if (!parsed)
        return;
    Json json = std::move(*parsed);
    change(json);
    // Invalid UTF-8 in a text becomes the replacement character; the default handler would throw.
    reply.body = QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void everyValueNull(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachValue(json, [](Json &value) {
            if (!value.is_object() && !value.is_array())
                value = nullptr;
        });
    });
}

void numbersAndStringsSwapped(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachValue(json, [](Json &value) {
            if (value.is_number()) {
                value = value.dump();
            } else if (value.is_string()) {
                bool ok = false;
                const double number = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
                // Both branches are double: "12" becomes 12.0 and "abc" becomes 7.0. Booleans and
                // nulls pass through unchanged.
                value = ok ? number : 7;
            }
        });
    });
}

void listsAndObjectsSwapped(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachValue(json, [](Json &value) {
            // Inner containers are already swapped here: {"data": [5]} becomes {"data": {"0": 5}}
            // and then [{"0": 5}]. An object's keys are lost.
            if (value.is_array()) {
                Json object = Json::object();
                for (std::size_t i = 0; i < value.size(); ++i)
                    object[std::to_string(i)] = std::move(value[i]);
                value = std::move(object);
            } else if (value.is_object()) {
                Json list = Json::array();
                for (auto &member : value)
                    list.push_back(std::move(member));
                value = std::move(list);
            }
        });
    });
}

// Removes the members at odd (or even) places of every object: the two
// together leave out each member once.
template<int Parity>
void membersRemoved(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachValue(json, [](Json &value) {
            if (!value.is_object())
                return;
            Json kept = Json::object();
            int place = 0;
            for (auto it = value.begin(); it != value.end(); ++it, ++place) {
                // Places count from 0, so of members a, b, c a Parity of 1 keeps a and c, and a
                // Parity of 0 keeps only b.
                if (place % 2 != Parity)
                    kept[it.key()] = std::move(it.value());
            }
            value = std::move(kept);
        });
    });
}

template<qint64 Id>
void idsAre(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachMember(json, [](const std::string &key, Json &value) {
            // Null and text ids are overwritten too, so a null "company_id" becomes a number.
            if (isIdKey(key) && !value.is_object() && !value.is_array())
                value = Id;
        });
    });
}

// Every text of the answer in an object: the server's translations of it
// ("ar" and "en", as translated titles come), or an object of its own that
// holds it (a text a screen must never show as JSON).
template<bool Translations>
void textsInObjects(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        eachValue(json, [](Json &value) {
            if (!value.is_string())
                return;
            Json text = std::move(value);
            // An empty text stays empty in both languages.
            const std::string &arabic = text.get_ref<const std::string &>();
            // Braced initializers run left to right, so "en" must come first: it reads `arabic`,
            // which refers into `text`, before "ar" moves `text` away.
            if (Translations)
                value = Json{{"en", arabic.empty() ? std::string() : "English " + arabic}, {"ar", std::move(text)}};
            else
                value = Json{{"t", std::move(text)}};
        });
    });
}

void emptyBody(FixtureReply &reply)
{
    reply.status = 200;
    reply.body.clear();
}

void notJson(FixtureReply &reply)
{
    reply.status = 200;
    reply.body = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
}

void dataString(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) {
        // An answer such as [1, 2] has no members, so it is replaced by an object holding only
        // "data"; an object keeps its other members.
        if (!json.is_object())
            json = Json::object();
        json["data"] = "البيانات غير متاحة";
    });
}

void longTexts(FixtureReply &reply)
{
    changeJson(reply, [](Json &json) { json = withLongTexts(json); });
}

bool isJson(const FixtureReply &reply)
{
    for (const auto &[name, value] : reply.headers) {
        // A prefix match, so "application/json; charset=utf-8" counts too.
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            return value.startsWith("application/json");
    }
    return false;
}

} // namespace

const QList<AnswerDamage> &answerDamages()
{
    static const QList<AnswerDamage> damages{
        {u"every value null"_s, everyValueNull},
        {u"numbers and strings swapped"_s, numbersAndStringsSwapped},
        {u"lists and objects swapped"_s, listsAndObjectsSwapped},
        {u"members at odd places removed"_s, membersRemoved<1>},
        {u"members at even places removed"_s, membersRemoved<0>},
        {u"ids of 2^53"_s, idsAre<(qint64(1) << 53)>},
        {u"ids of -1"_s, idsAre<-1>},
        {u"empty body"_s, emptyBody},
        {u"a 200 that is not JSON"_s, notJson},
        {u"data a string"_s, dataString},
        {u"every text 100,000 characters long"_s, longTexts},
        {u"every text a translation object"_s, textsInObjects<true>},
        {u"every text inside a plain object"_s, textsInObjects<false>},
    };
    return damages;
}

const AnswerDamage *answerDamage(const QString &name)
{
    // The returned pointer stays valid because the list is static and constant. Names must match
    // exactly, including case.
    for (const AnswerDamage &damage : answerDamages()) {
        if (damage.name == name)
            return &damage;
    }
    return nullptr;
}

Json withLongTexts(const Json &value, int length)
{
    Json result = value;
    eachValue(result, [length](Json &item) {
        if (!item.is_string())
            return;
        QString seed = QString::fromStdString(item.get<std::string>());
        if (seed.trimmed().isEmpty())
            seed = u"نص طويل"_s;
        QString text;
        text.reserve(length + seed.size() + 1);
        // Overshoots and is then cut: "ab" with length 7 grows to "ab ab ab " and ends as "ab ab
        // a". A text already longer than `length` is shortened.
        while (text.size() < length)
            text += seed + u' ';
        text.truncate(length);
        item = text.toStdString();
    });
    return result;
}

void damageAnswers(FixtureServer &server, const AnswerDamage &damage)
{
    // Copies `apply` into the filter, so `damage` need not outlive this call.
    server.setAnswerFilter([apply = damage.apply](const FixtureRequest &request, FixtureReply &reply) {
        if (request.path.startsWith(u"/api/panel/"_s) || !isJson(reply))
            return;
        apply(reply);
    });
}

} // namespace test_support
