/*
 * Checks how Admin::fromJson turns a JSON record into an Admin and how can, hasRole and
 * outboxOwner then answer from it. The cases expect strict typing: a member of the wrong kind
 * counts as absent instead of being converted or raising an error. A slot with a matching _data
 * slot runs once per row of that table, and the others build their record inline. The slots share
 * no state, so their order does not matter.
 */
#include <QtTest>

#include "models/admin.h"

using namespace Qt::Literals::StringLiterals;

namespace {
Json json(const char *text) { return Json::parse(text); }
}

// Every section and action asks Admin::can; a wrong answer shows or hides
// whole parts of the panel.
class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void readsFullRecord()
    {
        const Admin admin = Admin::fromJson(json(R"({"id": 4, "email": "a@b.c", "name": "سارة", "company_id": 12,
            "is_super": false, "permissions": ["View-catalog", "Manage-accounting"], "roles": ["Company Admin"],
            "company": {"title": "شركة النور", "code": "NR-1"}})"));
        QCOMPARE(admin.name, u"سارة"_s);
        QCOMPARE(admin.id, std::optional<qint64>(4));
        // The owner is the id written as text: id 4 gives "4".
        QCOMPARE(admin.outboxOwner(), std::optional<QString>(u"4"_s));
        QCOMPARE(admin.companyId, std::optional<qint64>(12));
        QVERIFY(!admin.isSuper);
        QCOMPARE(admin.permissions, QStringList({u"View-catalog"_s, u"Manage-accounting"_s}));
        QVERIFY(admin.hasRole(u"Company Admin"_s));
        // Role names compare with case, so a differently cased name is another role.
        QVERIFY(!admin.hasRole(u"company admin"_s));
        QCOMPARE(admin.companyTitle, std::optional<QString>(u"شركة النور"_s));
        QCOMPARE(admin.companyCode, std::optional<QString>(u"NR-1"_s));
    }

    void bareRecordHasDefaults()
    {
        const Admin admin = Admin::fromJson(json(R"({"id": 1, "email": "a@b.c"})"));
        QCOMPARE(admin.name, QString());
        QVERIFY(!admin.companyId);
        QVERIFY(!admin.isSuper);
        QVERIFY(admin.permissions.isEmpty());
        QVERIFY(admin.roles.isEmpty());
        QVERIFY(!admin.companyTitle);
        QVERIFY(!admin.companyCode);
        QVERIFY(!admin.can(u"View-catalog"_s));
        // An empty permission name is refused too; it must not pass as "nothing required".
        QVERIFY(!admin.can(QString()));
    }

    // A key that is present but null takes another path than a missing key, yet has to end in the
    // same defaults.
    void nullMembersHaveDefaults()
    {
        const Admin admin = Admin::fromJson(json(R"({"name": null, "company_id": null, "is_super": null,
            "permissions": null, "roles": null, "company": null})"));
        QCOMPARE(admin.name, QString());
        QVERIFY(!admin.companyId);
        QVERIFY(!admin.isSuper);
        QVERIFY(admin.permissions.isEmpty());
        QVERIFY(!admin.companyTitle);
    }

    void idMustBeAnInteger_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("absent") << QByteArray(R"({"email": "a@b.c"})");
        QTest::newRow("null") << QByteArray(R"({"id": null})");
        QTest::newRow("text") << QByteArray(R"({"id": "4"})");
        // A fraction is rejected rather than cut to 4, which could be another admin's id.
        QTest::newRow("real") << QByteArray(R"({"id": 4.5})");
        // This is 2^64 - 1, which fits an unsigned 64-bit number but not qint64; a plain cast
        // would wrap it to -1.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"id": 18446744073709551615})");
    }
    void idMustBeAnInteger()
    {
        QFETCH(QByteArray, record);
        const Admin admin = Admin::fromJson(Json::parse(record.toStdString()));
        QCOMPARE(admin.id, std::nullopt);
        // The owner derives from the id, so a record without a usable id has no owner either, not
        // an empty or "0" one.
        QCOMPARE(admin.outboxOwner(), std::nullopt);
    }

    void can_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("expected");
        // This record has no is_super, so its rows are decided by the permission list alone.
        const QByteArray staff = R"({"permissions": ["View-catalog"]})";
        QTest::newRow("held") << staff << u"View-catalog"_s << true;
        QTest::newRow("not held") << staff << u"Manage-accounting"_s << false;
        QTest::newRow("case matters") << staff << u"view-catalog"_s << false;
        QTest::newRow("no partial match") << staff << u"View"_s << false;
        // The record holds no permissions at all, so the answer can come from is_super alone.
        QTest::newRow("super may do everything") << QByteArray(R"({"is_super": true})") << u"Anything-else"_s << true;
        // A truthy number must not grant full rights; the flag counts when it is the JSON value
        // true.
        QTest::newRow("super only when boolean true") << QByteArray(R"({"is_super": 1})") << u"View-catalog"_s << false;
        QTest::newRow("super text is not super") << QByteArray(R"({"is_super": "true"})") << u"View-catalog"_s << false;
        // Asking for "1" shows that the number 1 in the list was not turned into text.
        QTest::newRow("non-text permissions are skipped")
            << QByteArray(R"({"permissions": [1, null, "Manage-accounting"]})") << u"1"_s << false;
        // A bare text is not read as a list of one, even when it equals the permission asked for.
        QTest::newRow("permissions of another kind")
            << QByteArray(R"({"permissions": "View-catalog"})") << u"View-catalog"_s << false;
    }
    void can()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, permission);
        QFETCH(bool, expected);
        QCOMPARE(Admin::fromJson(Json::parse(record.toStdString())).can(permission), expected);
    }

    void companyThatIsNotAnObjectLeavesTitleEmpty()
    {
        const Admin admin = Admin::fromJson(json(R"({"company": "شركة"})"));
        QVERIFY(!admin.companyTitle);
        QVERIFY(!admin.companyCode);
    }

    void recordOfAnotherKindHasDefaults()
    {
        const Admin admin = Admin::fromJson(json(R"(["x"])"));
        QVERIFY(!admin.isSuper);
        QVERIFY(!admin.companyId);
        // Text digits are not converted for company_id: "7" leaves it unset.
        QVERIFY(Admin::fromJson(json(R"({"company_id": "7"})")).companyId == std::nullopt);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestAdmin)
#include "test_admin.moc"
