/*
 * Checks which sections of the admin panel an administrator sees and which paths are listed for
 * warming, given the super flag, company id, permissions and roles held in an Admin. The tests
 * build that Admin through a small helper, hand it to app_sections and mostly compare whole lists,
 * so order counts as much as content. Two tests are data-driven: a _data slot fills a table, and
 * QTest runs the slot of the same name once per row.
 */
#include <QtTest>

#include "core/app_sections.h"
#include "models/admin.h"

using namespace Qt::StringLiterals;

// The data tables carry an Admin in a QVariant, which needs the type known to the meta-type
// system. The macro has to stand at global scope, so it sits outside the unnamed namespace.
Q_DECLARE_METATYPE(Admin)

namespace {

Admin makeAdmin(bool isSuper, std::optional<qint64> companyId, QStringList permissions = {}, QStringList roles = {})
{
    Admin admin;
    admin.name = u"مدير"_s;
    admin.isSuper = isSuper;
    admin.companyId = companyId;
    admin.permissions = std::move(permissions);
    admin.roles = std::move(roles);
    return admin;
}

// Flattens the visible sections of each group into one list, in build order. A group with nothing
// to show adds nothing, so an administrator without access gives an empty list.
QStringList visibleTitles(const Admin &admin)
{
    QStringList titles;
    for (const SectionGroup &group : app_sections::buildSectionGroups())
        for (const AppSection &section : group.visibleTo(admin))
            titles << section.title;
    return titles;
}

} // namespace

class TestAppSections : public QObject {
    Q_OBJECT
private slots:
    // Every section names its page and icon, and no two share a title (the
    // shell opens a section by its title).
    void everySectionIsComplete()
    {
        QStringList titles;
        for (const SectionGroup &group : app_sections::buildSectionGroups()) {
            QVERIFY2(!group.sections.empty(), qPrintable(group.title));
            for (const AppSection &section : group.sections) {
                titles << section.title;
                QVERIFY2(!section.page.isEmpty(), qPrintable(section.title));
                QVERIFY2(!section.icon.isEmpty(), qPrintable(section.title));
            }
        }
        // The set drops repeats, so three titles of which two are equal would compare 2 with 3.
        // Titles are gathered across groups, so a repeat in two different groups fails too.
        QCOMPARE(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size());
    }

    void superAdministratorWithoutCompany()
    {
        const Admin admin = makeAdmin(true, std::nullopt);
        // Every section but the two of a company.
        QStringList all;
        // The expected list comes from the build itself, so a section added later is expected here
        // without a change to the test; one hidden from this administrator must be removed below.
        for (const SectionGroup &group : app_sections::buildSectionGroups())
            for (const AppSection &section : group.sections)
                all << section.title;
        all.removeOne(u"مناديب الشركة"_s);
        all.removeOne(u"بيانات الشركة"_s);
        QCOMPARE(visibleTitles(admin), all);

        const QStringList paths = app_sections::warmPathsFor(admin);
        QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), paths.size());
        QCOMPARE(paths.mid(0, 2), (QStringList{u"/admin/dashboard"_s, u"/admin/profile"_s}));
        // Without a company id there is no number to put between the prefix and /edit, so no such
        // path may be listed.
        QVERIFY(std::none_of(paths.cbegin(), paths.cend(),
                             [](const QString &p) { return p.startsWith(u"/admin/companies/"_s) && p.endsWith(u"/edit"_s); }));
        QVERIFY(paths.contains(u"ajax:/admin/notifications"_s));
    }

    void visibility_data()
    {
        QTest::addColumn<Admin>("admin");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("company admin role without permissions")
            << makeAdmin(false, 7, {}, {u"Company Admin"_s}) << QStringList{u"بيانات الشركة"_s};
        QTest::newRow("company user without permissions or role") << makeAdmin(false, 7) << QStringList{};
        QTest::newRow("no company, no permissions: operator-only open sections")
            << makeAdmin(false, std::nullopt) << QStringList{u"الإعدادات"_s, u"سجل النظام"_s};
        // The role shows the company's data only together with a company id: with 7 in the first
        // row it does, while here the result equals the row above.
        QTest::newRow("role without a company id shows nothing of it")
            << makeAdmin(false, std::nullopt, {}, {u"Company Admin"_s}) << QStringList{u"الإعدادات"_s, u"سجل النظام"_s};
        QTest::newRow("roles are case-sensitive")
            << makeAdmin(false, 7, {}, {u"company admin"_s}) << QStringList{};
        QTest::newRow("permissions are case-sensitive")
            << makeAdmin(false, 7, {u"view-catalog"_s}) << QStringList{};
        QTest::newRow("company user holding View-catalog")
            << makeAdmin(false, 7, {u"View-catalog"_s}) << QStringList{u"نظرة عامة"_s, u"المنتجات"_s};
        QTest::newRow("company user sees the company representatives, not the subscribers")
            << makeAdmin(false, 7, {u"Index-subscription"_s}) << QStringList{u"مناديب الشركة"_s};
    }

    void visibility()
    {
        QFETCH(Admin, admin);
        QFETCH(QStringList, expected);
        QCOMPARE(visibleTitles(admin), expected);
    }

    // The super flag outweighs the company id 3: the subscribers show, and the company's own
    // sections stay hidden. Adding the Company Admin role brings back the company's data.
    void superAdministratorWithCompanyIsNoCompanyUser()
    {
        const QStringList plain = visibleTitles(makeAdmin(true, 3));
        QVERIFY(plain.contains(u"المشتركون"_s));
        QVERIFY(!plain.contains(u"مناديب الشركة"_s));
        QVERIFY(!plain.contains(u"بيانات الشركة"_s));
        QVERIFY(visibleTitles(makeAdmin(true, 3, {}, {u"Company Admin"_s})).contains(u"بيانات الشركة"_s));
    }

    void warmPaths_data()
    {
        QTest::addColumn<Admin>("admin");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("company admin role only")
            << makeAdmin(false, 12, {}, {u"Company Admin"_s})
            << QStringList{u"/admin/dashboard"_s, u"/admin/profile"_s, u"/admin/companies/12/edit"_s};
        // The company's edit path, built from id 12, is expected here even without the Company
        // Admin role.
        QTest::newRow("View-catalog")
            << makeAdmin(false, 12, {u"View-catalog"_s})
            << QStringList{u"/admin/dashboard"_s, u"/admin/profile"_s, u"/admin/companies/12/edit"_s,
                           u"/admin/inventory"_s, u"/admin/inventory/products"_s, u"/admin/inventory/products/create"_s};
        QTest::newRow("a shared path stands once")
            << makeAdmin(false, 12, {u"Index-subscription"_s, u"View-custody"_s})
            << QStringList{u"/admin/dashboard"_s, u"/admin/profile"_s, u"/admin/companies/12/edit"_s,
                           u"/admin/inventory"_s, u"/admin/subscriptions"_s, u"/admin/inventory/representatives"_s,
                           u"/admin/inventory/merchants"_s, u"/admin/inventory/custody"_s};
    }

    void warmPaths()
    {
        QFETCH(Admin, admin);
        QFETCH(QStringList, expected);
        QCOMPARE(app_sections::warmPathsFor(admin), expected);
    }

    void eachBuildIsAFreshCopy()
    {
        // Size and title are saved before the first copy is changed; if builds shared storage, the
        // second would come back with no sections and the title x.
        auto first = app_sections::buildSectionGroups();
        const std::size_t size = first[0].sections.size();
        const QString title = first[0].title;
        first[0].sections.clear();
        first[0].title = u"x"_s;
        const auto second = app_sections::buildSectionGroups();
        QCOMPARE(second[0].sections.size(), size);
        QCOMPARE(second[0].title, title);
    }
};

QTEST_GUILESS_MAIN(TestAppSections)
#include "test_app_sections.moc"
