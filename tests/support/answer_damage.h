#pragma once

#include <QList>
#include <QString>

#include "fixture_server.h"
#include "models/json.h"

namespace test_support {

// One way a server's answer can be wrong, for the checks that the panel stands
// whatever the server says: a name for the test's row and what it does to a
// JSON answer.
struct AnswerDamage {
    QString name;
    void (*apply)(FixtureReply &reply);
};

// Every damage the walks over the sections try, in a fixed order.
const QList<AnswerDamage> &answerDamages();
// The damage of that name; nullptr when there is none.
const AnswerDamage *answerDamage(const QString &name);

// The length every text of an answer takes under the "long texts" damage.
constexpr int longTextLength = 100000;

// The value with every text in it as long as `length`: its own words repeated
// (a filler when it was empty), so that it wraps as a long real text would.
Json withLongTexts(const Json &value, int length = longTextLength);

// From now on the server damages each of its JSON answers but those of the
// sign-in and the session (so the administrator stays signed in).
void damageAnswers(FixtureServer &server, const AnswerDamage &damage);

} // namespace test_support
