#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "admin_screen_rig.h"
#include "platform/app_assets.h"
#include "screens/admin/subscriptions_pages.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/status_chip.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;
using namespace admin;
using test_support::AdminScreenRig;

namespace {

Json j(const char *text)
{
    std::string s(text);
    std::replace(s.begin(), s.end(), '\'', '"');
    return Json::parse(s);
}

const char listAnswer[] = "{'data':{'data':[{'id':11,'name':'فهد','phone':'0551','company_id':3,'code_id':5,"
                          "'login_counter':'7','last_login_at':'2025-03-01 09:15:00','end_date':'2025-12-31',"
                          "'is_active':0,'is_enabled':'1'},"
                          "{'id':12,'name':null,'phone':'0552','code_id':4,'is_active':true,'is_enabled':0}],"
                          "'current_page':1,'last_page':2}}";

} // namespace

class TestSubscriptionsPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        app_assets::registerFonts();
        AppTheme::light().apply(*qApp);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        OverlayLayer::setTimeScale(0);
    }

    void mode_data()
    {
        QTest::addColumn<QByteArray>("admin");
        QTest::addColumn<bool>("company");
        QTest::newRow("super with a company") << QByteArray("{'is_super':true,'company_id':3}") << false;
        QTest::newRow("company staff") << QByteArray("{'is_super':false,'company_id':3}") << true;
        QTest::newRow("no company") << QByteArray("{'is_super':false,'company_id':null}") << false;
    }
    void mode()
    {
        QFETCH(QByteArray, admin);
        QFETCH(bool, company);
        QCOMPARE(subscriptions::companyMode(Admin::fromJson(j(admin.constData()))), company);
    }

    void rowCells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("lastLogin");
        QTest::newRow("company and code: company") << QByteArray("{'name':'فهد','company_id':3,'code_id':5,"
                                                                 "'last_login_at':'2025-03-01 09:15:00'}")
                                                   << u"فهد"_s << u"شركة"_s << u"2025-03-01"_s;
        QTest::newRow("null name: the phone") << QByteArray("{'name':null,'phone':'0552','code_id':4}") << u"0552"_s
                                              << u"اشتراك"_s << u"—"_s;
        QTest::newRow("empty name stays") << QByteArray("{'name':'','phone':'0553'}") << QString() << u"تجريبي"_s << u"—"_s;
        QTest::newRow("neither") << QByteArray("{}") << QString() << u"تجريبي"_s << u"—"_s;
    }
    void rowCells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, lastLogin);
        const Json value = j(row.constData());
        QCOMPARE(subscriptions::displayName(value), name);
        QCOMPARE(subscriptions::typeOf(value).label, type);
        QCOMPARE(subscriptions::lastLogin(value), lastLogin);
    }

    // What each mode shows and sends: the type column, the state flag and path.
    void listInEachMode_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("togglePath");
        QTest::newRow("platform") << false << u"/admin/subscriptions/activate/11"_s;
        QTest::newRow("company") << true << u"/admin/subscriptions/enabling/11"_s;
    }
    void listInEachMode()
    {
        QFETCH(bool, company);
        QFETCH(QString, togglePath);
        AdminScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s, u"Edit-subscription"_s}));
        Json record = rig.rig.fx.server.adminRecord();
        record["company_id"] = company ? Json(3) : Json();
        rig.rig.fx.server.setAdmin(u"operator@korvane.test"_s, u"secret"_s, record);
        test_support::awaitTask(rig.rig.auth->login(u"operator@korvane.test"_s, u"secret"_s));
        rig.rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        rig.rig.fx.server.route("GET", u"/admin/subscriptions/{way}/{id}"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new SubscriptionsPage);
        QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->table(), 10000);
        QCOMPARE(page->companyMode(), company);
        ResourceList *list = page->list();
        ZvTable *table = list->table();
        QCOMPARE(table->columns().size(), company ? 6 : 7);
        QCOMPARE(table->columns()[0].label, company ? u"المندوب"_s : u"المشترك"_s);
        QCOMPARE(list->pager()->text(), u"صفحة 1 من 2"_s);
        auto *state = qobject_cast<StatusChip *>(table->cell(0, company ? 5 : 6));
        QVERIFY(state);
        QCOMPARE(state->label(), company ? u"فعّال"_s : u"معطّل"_s);
        QCOMPARE(list->headerButtons().size(), 1);
        QCOMPARE(list->headerButtons()[0]->text(), u"تصدير Excel"_s);
        rig.rig.fx.server.clearRequests();
        table->trailingCell(0)->findChildren<QToolButton *>()[0]->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", togglePath).size(), 1, 10000);
        // Without Delete-subscription the delete button asks nothing and sends nothing.
        table->trailingCell(0)->findChildren<QToolButton *>()[1]->click();
        QTest::qWait(200);
        QVERIFY(ConfirmDialog::openIn(rig.rig.root.get()).isEmpty());
        QCOMPARE(rig.sent("DELETE", u"/admin/subscriptions/11"_s).size(), 0);
        QCoreApplication::processEvents();
        test_support::screenshot(rig.rig.root.get(), company ? u"subscriptions_company"_s : u"subscriptions_platform"_s);
    }

    void deleteAsksWithTheDisplayName()
    {
        AdminScreenRig rig;
        QVERIFY(rig.start({u"Delete-subscription"_s}));
        rig.rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        rig.rig.fx.server.route("DELETE", u"/admin/subscriptions/12"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new SubscriptionsPage);
        QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->table(), 10000);
        QVERIFY(page->list()->headerButtons().isEmpty());
        page->list()->table()->trailingCell(1)->findChildren<QToolButton *>()[1]->click();
        ConfirmDialog *dialog = rig.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), u"سيُحذف \"0552\"."_s);
        dialog->answer(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("DELETE", u"/admin/subscriptions/12"_s).size(), 1, 10000);
    }
};

QTEST_MAIN(TestSubscriptionsPages)
#include "test_subscriptions_pages.moc"
