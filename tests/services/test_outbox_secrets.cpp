/*
 * Takes JSON bodies through the sealing of their password fields: finding a secret, replacing it
 * with protected text, and putting the first value back after a trip through stored text. The
 * protector is an in-memory one that has to be opened before use and can be set to be unavailable.
 * Where a secret can be neither sealed nor opened, the tests expect a ProtectionError rather than
 * a body passed on as it is.
 */
#include <QtTest>

#include "memory_user_data_protector.h"
#include "models/json.h"
#include "services/outbox_secrets.h"

using platform::ProtectionError;

namespace {

// Puts secrets at the top, in an object, in an array and in an array within an array, one of them
// a number. The bare "password" in the list and the password_hint field must be left alone, and
// 3.0 shows whether a number keeps its form.
const char *nestedBody = R"({
  "name": "سارة",
  "password": "Top secret 1",
  "admin": {"email": "a@b.c", "admin_password": "Second secret 2", "limit": 3.0},
  "users": [
    {"password_confirmation": "Third secret 3", "roles": [1, 2]},
    [{"password": 123456}],
    "password"
  ],
  "__files": {"logo": "/tmp/logo.png"},
  "password_hint": "not a secret",
  "last": null
})";

} // namespace

class TestOutboxSecrets : public QObject {
    Q_OBJECT
private slots:
    // The field name decides, at any depth, and must match whole: "passwords" is no secret. A null
    // value holds nothing to hide, but an empty string counts.
    void tellsWhetherABodyCarriesASecret_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("secret");
        QTest::newRow("no body") << QByteArray("null") << false;
        QTest::newRow("plain fields") << QByteArray(R"({"name": "x", "passwords": "y"})") << false;
        QTest::newRow("top level") << QByteArray(R"({"password": "x"})") << true;
        QTest::newRow("in an array of objects") << QByteArray(R"({"a": [{"admin_password": "x"}]})") << true;
        QTest::newRow("confirmation only") << QByteArray(R"({"b": {"password_confirmation": "x"}})") << true;
        QTest::newRow("null password") << QByteArray(R"({"password": null})") << false;
        QTest::newRow("name as a text value") << QByteArray(R"({"field": "password"})") << false;
        QTest::newRow("empty password counts") << QByteArray(R"({"password": ""})") << true;
    }
    void tellsWhetherABodyCarriesASecret()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, secret);
        QCOMPARE(outbox_secrets::carriesSecret(Json::parse(body.toStdString())), secret);
    }

    void protectsNestedPasswordsAndRestoresThemExactly()
    {
        MemoryUserDataProtector protector;
        QVERIFY(QCoro::waitFor(protector.open()));
        const Json body = Json::parse(nestedBody);

        const Json stored = outbox_secrets::protect(body, protector);
        const std::string text = stored.dump();
        // The numeric password is looked for as well, since its digits would show in the text just
        // like a string.
        for (const char *secret : {"Top secret 1", "Second secret 2", "Third secret 3", "123456"})
            QVERIFY2(text.find(secret) == std::string::npos, secret);
        QVERIFY(platform::UserDataProtector::isProtectedForm(
            QString::fromStdString(stored.at("admin").at("admin_password").get<std::string>())));

        // Everything but the secrets is untouched, in its place.
        Json expectedShape = body;
        // The sealed text cannot be known beforehand, so the four sealed values are taken over
        // from the result and the comparison covers all the rest.
        expectedShape["password"] = stored.at("password");
        expectedShape["admin"]["admin_password"] = stored.at("admin").at("admin_password");
        expectedShape["users"][0]["password_confirmation"] = stored.at("users").at(0).at("password_confirmation");
        expectedShape["users"][1][0]["password"] = stored.at("users").at(1).at(0).at("password");
        QCOMPARE(stored.dump(), expectedShape.dump());

        // Through its stored text, as the outbox keeps it.
        const Json sent = outbox_secrets::unprotect(Json::parse(text), protector);
        // Comparing the dumped text is stricter than comparing values, under which 3 and 3.0 could
        // pass as equal.
        QCOMPARE(sent.dump(), body.dump());
        // The type is restored with the value: 123456 must not come back as the string "123456".
        QVERIFY(sent.at("users").at(1).at(0).at("password").is_number_integer());
        QCOMPARE(sent.at("admin").at("limit").dump(), "3.0");
    }

    // The null password is no secret, so both directions return the body unchanged even though the
    // protector could not be opened.
    void bodyWithoutSecretsNeedsNoKey()
    {
        MemoryUserDataProtector protector(MemoryUserDataProtector::Availability::unavailable);
        QVERIFY(!QCoro::waitFor(protector.open()));
        const Json body = Json::parse(R"({"b": 1, "a": {"password": null}})");
        QCOMPARE(outbox_secrets::protect(body, protector).dump(), body.dump());
        QCOMPARE(outbox_secrets::unprotect(body, protector).dump(), body.dump());
    }

    void secretWithoutKeyIsRefused()
    {
        MemoryUserDataProtector protector(MemoryUserDataProtector::Availability::unavailable);
        QVERIFY(!QCoro::waitFor(protector.open()));
        try {
            // Has to throw before it returns a body; the reason lets a caller tell a missing key
            // from other failures.
            outbox_secrets::protect(Json::parse(R"({"x": [{"password": "p"}]})"), protector);
            QFAIL("a password was stored without protection");
        } catch (const ProtectionError &error) {
            QCOMPARE(error.reason(), ProtectionError::Reason::unavailable);
        }
    }

    void unreadableStoredSecretIsADefinedError_data()
    {
        QTest::addColumn<bool>("keyAvailable");
        QTest::newRow("sealed with a key now gone") << true;
        QTest::newRow("keyring unreachable now") << false;
    }
    void unreadableStoredSecretIsADefinedError()
    {
        QFETCH(bool, keyAvailable);
        // Seals with one protector, while a second, separate one tries to open the result.
        MemoryUserDataProtector before;
        QVERIFY(QCoro::waitFor(before.open()));
        const Json stored = outbox_secrets::protect(Json::parse(R"({"password": "p"})"), before);

        MemoryUserDataProtector now(keyAvailable ? MemoryUserDataProtector::Availability::available
                                                 : MemoryUserDataProtector::Availability::unavailable);
        // The result is not checked because it depends on the row.
        QCoro::waitFor(now.open());
        QVERIFY_THROWS_EXCEPTION(ProtectionError, outbox_secrets::unprotect(stored, now));
    }

    void damagedSealedValueIsADefinedError()
    {
        MemoryUserDataProtector protector;
        QVERIFY(QCoro::waitFor(protector.open()));
        // Sealed text that is not a JSON value.
        const Json stored = {{"password", protector.protect(QStringLiteral("{not json")).toStdString()}};
        QVERIFY_THROWS_EXCEPTION(ProtectionError, outbox_secrets::unprotect(stored, protector));
    }
};

QTEST_GUILESS_MAIN(TestOutboxSecrets)
#include "test_outbox_secrets.moc"
