/*
 * Tests the administration of companies, subscriptions, packages and app icons in two layers. The
 * first cases feed JSON straight to the cell, form and icon-state functions and compare the
 * results. The later ones open real pages against a fixture server, click and type in them, and
 * compare the requests the server received with what is then on screen. Both rest on a rig that
 * init starts and cleanup ends, and many page cases load shared demo data, whose counts and names
 * the expected values repeat.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "models/record_id.h"
#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/admin/app_icons_page.h"
#include "screens/admin/company_pages.h"
#include "screens/admin/package_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using test_support::awaitTask;

namespace {

// Keeps the order of the fields, so a comparison with an expected list also fails when fields
// merely change places.
QStringList keysOf(const QList<FieldSpec> &fields)
{
    QStringList keys;
    for (const FieldSpec &field : fields)
        keys << field.key;
    return keys;
}

// An answer with four tiles. The tile '3' is hidden by the number 3 although its key is text, so
// the two must match across types. What remains shown is orders, visits and custody, in that
// order. Company 1 is the one on screen; company 2 can be chosen.
const char *icons = "{'icons':{'orders':'الطلبيات','visits':'الزيارات','3':'الخريطة','custody':'العهدة'},"
                    "'hidden':[3],'companies':[{'id':1,'title':{'ar':'الريان'}},{'id':2,'title':{'ar':'النخبة'}}],"
                    "'company':{'id':1,'title':{'ar':'الريان'}}}";

} // namespace

class TestCompanyPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a case starts on a freshly
    // started rig. The user is a super administrator with no permissions listed; cases about
    // rights sign in again as someone else.
    void init()
    {
        QVERIFY(startRig(QSize(1280, 800)));
        signInAs(j("{'id':1,'name':'مدير النظام','is_super':true,'permissions':[]}"));
    }

    // Qt Test calls this after a failed case as well, so the rig does not outlive it.
    void cleanup() { endRig(); }

    // ---- rules without a window ----------------------------------------------------

    void listCells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("package");
        // The first four rows give the absent subscription in different shapes: no key, an empty
        // list, an empty object and null. They must read alike.
        QTest::newRow("none") << QByteArray("{}") << u"بلا اشتراك"_s;
        QTest::newRow("empty list") << QByteArray("{'active_subscription':[]}") << u"بلا اشتراك"_s;
        QTest::newRow("empty object") << QByteArray("{'active_subscription':{}}") << u"بلا اشتراك"_s;
        QTest::newRow("null") << QByteArray("{'active_subscription':null}") << u"بلا اشتراك"_s;
        // The time is cut from the end date. U+2066 and U+2069 isolate the date as left-to-right
        // text, so its parts keep their order inside the Arabic line.
        QTest::newRow("five until January")
            << QByteArray("{'active_subscription':{'no_of_subscriptions':5,'end_date':'2026-01-31 00:00:00'}}")
            << u"5 مندوب · حتى \u20662026-01-31\u2069"_s;
    }

    void listCells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, package);
        QCOMPARE(admin::company::packageCell(j(row.constData())), package);
    }

    void packageCells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("state");
        QTest::newRow("no discount") << QByteArray("{'discounted_price':null,'duration_months':6,'is_active':1}") << u"—"_s
                                     << u"6 شهر"_s << u"مفعّلة"_s;
        // Zero must not be taken for a missing discount, which shows a dash. The months and the
        // state arrive as text here: '12' reads as 12 and '0' as disabled.
        QTest::newRow("zero discount") << QByteArray("{'discounted_price':0,'duration_months':'12','is_active':'0'}")
                                       << u"0"_s << u"12 شهر"_s << u"معطّلة"_s;
        // '1099.50' gains a thousands separator and loses its last zero. Without a duration the
        // unit stands alone after its space, and a missing is_active counts as disabled.
        QTest::newRow("text discount, no duration") << QByteArray("{'discounted_price':'1099.50'}") << u"1,099.5"_s
                                                    << u" شهر"_s << u"معطّلة"_s;
        QTest::newRow("absent discount") << QByteArray("{'is_active':true}") << u"—"_s << u" شهر"_s << u"مفعّلة"_s;
    }

    void packageCells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, discount);
        QFETCH(QString, duration);
        QFETCH(QString, state);
        const Json package = j(row.constData());
        QCOMPARE(admin::package::discountCell(package), discount);
        QCOMPARE(admin::package::durationCell(package), duration);
        QCOMPARE(admin::package::stateLabel(package), state);
    }

    void companyFields_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("companyMode");
        QTest::addColumn<QStringList>("extra");
        // The four administrator fields belong to a new company alone. An edit on the platform
        // keeps the activation switch, and an edit in company mode adds nothing. No row pairs a
        // new company with company mode.
        const QStringList admins{u"admin_name"_s, u"admin_phone"_s, u"admin_email"_s, u"admin_password"_s};
        QTest::newRow("new, platform") << true << false << (QStringList{u"is_active"_s} + admins);
        QTest::newRow("edit, platform") << false << false << QStringList{u"is_active"_s};
        QTest::newRow("edit, company mode") << false << true << QStringList();
    }

    void companyFields()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, companyMode);
        QFETCH(QStringList, extra);
        const QStringList common{u"title_ar"_s,  u"title_en"_s, u"phone"_s, u"email"_s,      u"commercial_register"_s,
                                 u"tax_card"_s, u"tax"_s,      u"image"_s, u"stamp_image"_s};
        // The extra fields must come last. A new company has the 9 common keys, then is_active,
        // then the 4 of the administrator, 14 in all.
        QCOMPARE(keysOf(admin::company::formFields(isNew, companyMode)), common + extra);
    }

    void companyInitial()
    {
        // A new company starts with both titles empty and the activation switch on; no other key
        // is seeded.
        QCOMPARE(dumped(admin::company::formInitial(Json::object(), true)),
                 dumped(j("{'title_ar':'','title_en':'','is_active':true}")));
        // The number 15 becomes the text '15', as a line edit needs, and '0' becomes false for the
        // switch. The missing English title becomes an empty text, while the null e-mail is left
        // out altogether.
        QCOMPARE(dumped(admin::company::formInitial(
                     j("{'title':{'ar':'الريان'},'phone':'011','tax':15,'is_active':'0','email':null}"), false)),
                 dumped(j("{'title_ar':'الريان','title_en':'','phone':'011','tax':'15','is_active':false}")));
        // A title that is plain text instead of an object by language is not copied into the
        // Arabic field.
        QCOMPARE(JsonRead::str(admin::company::formInitial(j("{'title':'نص'}"), false), "title_ar"), QString());
    }

    void packageChoices()
    {
        // Of four packages two are offered: number 2 is inactive and the third has no id to send.
        // '499.00' is shown as 499, the unreadable price 'x' as 0, and a title given as plain text
        // is taken as it is.
        const QList<Opt> options = admin::company::packageOptions(
            j("{'packages':{'data':[{'id':1,'title':{'ar':'الأساسية'},'price':'499.00','is_active':1},"
              "{'id':2,'title':{'ar':'المتقدمة'},'price':1299,'is_active':0},"
              "{'title':{'ar':'بلا رقم'},'is_active':true},{'id':4,'title':'خاصة','price':'x','is_active':'1'}]}}"));
        QCOMPARE(options, (QList<Opt>{{u"1"_s, u"الأساسية — 499"_s}, {u"4"_s, u"خاصة — 0"_s}}));
    }

    void packageInitial()
    {
        const Json fresh = admin::package::formInitial(Json::object());
        QVERIFY(fresh["is_active"].get<bool>());
        QVERIFY(!fresh["is_special"].get<bool>());
        const Json edited = admin::package::formInitial(
            j("{'title':'نص','price':499,'discounted_price':null,'duration_months':'24','is_active':0,'is_special':'1'}"));
        // The switches are read from mixed types, 0 as false and '1' as true. The null discount is
        // left out, while titles and descriptions without a usable value are present as empty
        // texts.
        QCOMPARE(dumped(edited), dumped(j("{'title_ar':'','title_en':'','description_ar':'','description_en':'',"
                                          "'price':'499','duration_months':'24','is_active':false,'is_special':true}")));
    }

    void iconsSeedAndSave()
    {
        admin::IconsState state;
        // receive is true here, where the answer seeds the switches, and false below, where the
        // same company is already shown.
        QVERIFY(state.receive(j(icons)));
        QCOMPARE(state.shown->values(), (QStringList{u"orders"_s, u"visits"_s, u"custody"_s}));
        QCOMPARE(dumped(state.saveBody()), dumped(j("{'company':1,'shown':['orders','visits','custody']}")));
        // A later answer for the same company keeps what was switched.
        state.toggle(u"orders"_s, false);
        // Off and on again moves orders to the end. That order tells the two outcomes apart: a
        // fresh seed from the answer would put orders first again.
        state.toggle(u"orders"_s, true);
        QVERIFY(!state.receive(j(icons)));
        QCOMPARE(state.shown->values(), (QStringList{u"visits"_s, u"custody"_s, u"orders"_s}));
        QVERIFY(state.canSave());
        // A save under way blocks a second one, though the set itself is fit to be sent.
        state.saving = true;
        QVERIFY(!state.canSave());
    }

    void iconsAcrossCompanies()
    {
        admin::IconsState state;
        state.receive(j(icons));
        state.choose(u"2"_s);
        // Until company 2's answer comes the tiles still belong to company 1; a save now would
        // pair one company with the other's switches.
        QVERIFY(!state.canSave());
        QCOMPARE(state.query(), (Query{{u"company"_s, u"2"_s}}));
        state.receive(j("{'icons':{'orders':'الطلبيات','visits':'الزيارات'},'hidden':['orders'],"
                        "'company':{'id':'2','title':'النخبة'}}"));
        QCOMPARE(state.shown->values(), QStringList{u"visits"_s});
        // This change belongs to company 2. The return to company 1 seeds from its own answer
        // again, so the change must not travel along.
        state.toggle(u"orders"_s, true);
        state.choose(u"1"_s);
        state.receive(j(icons));
        QCOMPARE(state.shown->values(), (QStringList{u"orders"_s, u"visits"_s, u"custody"_s}));
        // No companies to choose from: no drop-down, the answer's company is still named.
        QVERIFY(state.companies().size() == 2);
        admin::IconsState alone;
        // The id goes back in the type it came in: the text '9' here, the number 1 in
        // iconsSeedAndSave.
        alone.receive(j("{'icons':{'a':'أ'},'company':{'id':'9'}}"));
        QVERIFY(alone.companies().isEmpty());
        QCOMPARE(dumped(alone.saveBody()), dumped(j("{'company':'9','shown':['a']}")));
        // Without tiles there is nothing to save: an empty set would hide every tile.
        admin::IconsState broken;
        // A list in place of the object of tiles yields no tiles, although the company itself is
        // named.
        broken.receive(j("{'icons':['a'],'company':{'id':1}}"));
        QVERIFY(!broken.canSave());
    }

    void iconsOfferCompaniesByRecordId_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("offered");
        // Each row is raw JSON, so the inner quotes in the second row make its id a text. An empty
        // expectation means that the id is refused.
        QTest::newRow("number") << QByteArray("3") << u"3"_s;
        QTest::newRow("digits") << QByteArray("'4'") << u"4"_s;
        QTest::newRow("word") << QByteArray("'x'") << QString();
        QTest::newRow("zero") << QByteArray("0") << QString();
        QTest::newRow("fraction") << QByteArray("1.5") << QString();
        QTest::newRow("object") << QByteArray("{}") << QString();
    }

    // A company is offered, and asked for, only by an id the server's routes take.
    void iconsOfferCompaniesByRecordId()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, offered);
        admin::IconsState state;
        // The same id goes into the list and into the company on screen, so one row covers both
        // the offer and the selection.
        state.receive(j("{'icons':{'a':'أ'},'companies':[{'id':" + id + ",'title':'الريان'}],'company':{'id':" + id + "}}"));
        const QList<std::pair<QString, QString>> companies = state.companies();
        QCOMPARE(companies.size(), offered.isEmpty() ? 0 : 1);
        if (!offered.isEmpty())
            QCOMPARE(companies.first().first, offered);
        QCOMPARE(state.selectedCompany(), offered);
    }

    // ---- pages on the fixture server -----------------------------------------------------

    void companiesListOnTheDemoData()
    {
        QVERIFY(m_rig->loadDemo());
        auto *page = open(new admin::CompaniesPage(*m_rig->services));
        // The table appears once the answer has arrived, so the test polls for it; the checks that
        // follow can then be immediate.
        QTRY_VERIFY(page->table());
        ZvTable *table = page->table();
        QCOMPARE(table->lineCount(), 5);
        QCOMPARE(table->cellText(2, 4), u"بلا اشتراك"_s);
        QVERIFY(table->cellText(2, 2).contains(u"0138765432"_s));
        // This column holds a chip widget, so the label is read from the widget and not through
        // cellText.
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(1, 5))->label(), u"مفعّلة"_s);
        QVERIFY(page->createButton());
        shot(u"companies-list"_s);
    }

    // A company the server sends without a phone, and an earlier plan without
    // its package: dashes, not empty cells (the demo's companies have both).
    void missingValuesShowADash()
    {
        m_rig->fx.server.route("GET", u"/admin/companies"_s)
            .reply(FixtureReply::json(j("{'data':{'companies':{'data':[{'id':3,'title':{'ar':'شركة الأفق'},"
                                        "'code':'AFQ','phone':null,'subscriptions_count':0,'active_subscription':[],"
                                        "'is_active':0}],'current_page':1,'last_page':1}}}")));
        auto *page = open(new admin::CompaniesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        QCOMPARE(page->table()->cellText(0, 2), u"—"_s);

        m_rig->fx.server.route("GET", u"/admin/companies/3/subscriptions"_s)
            .reply(FixtureReply::json(j("{'data':{'activeSubscription':[],'inactiveSubscriptions':{'data':["
                                        "{'id':9,'package':null,'no_of_subscriptions':3,'price':'0',"
                                        "'start_date':'2025-03-01','end_date':'2025-03-31'}]}}}")));
        auto *subscriptions = new admin::CompanySubscriptionsPage(*m_rig->services, j("{'id':3,'title':{'ar':'شركة الأفق'}}"));
        m_stack->push(subscriptions);
        QTRY_VERIFY(subscriptions->historyTable());
        QCOMPARE(subscriptions->historyTable()->lineCount(), 1);
        // The first column holds an ElidedLabel. A null package gives a dash there, while the
        // price '0' two columns on is a value and stays 0.
        QCOMPARE(qobject_cast<ElidedLabel *>(subscriptions->historyTable()->cell(0, 0))->text(), u"—"_s);
        QCOMPARE(subscriptions->historyTable()->cellText(0, 2), u"0"_s);
    }

    void newCompanySendsItsAdministrator()
    {
        m_rig->fx.server.route("POST", u"/admin/companies"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم'}}")));
        auto *list = open(new admin::CompaniesPage(*m_rig->services));
        m_rig->fx.server.route("GET", u"/admin/companies"_s).reply(FixtureReply::json(j("{'data':{'companies':[]}}")));
        QTRY_VERIFY(list->createButton());
        list->createButton()->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<admin::CompanyFormPage *>(m_stack->top());
        QTRY_VERIFY(form->form());
        FormPanel *panel = form->form();
        QVERIFY(panel->toggle(u"is_active"_s)->isChecked());
        const QList<std::pair<QString, QString>> typed{{u"title_ar"_s, u"شركة الندى"_s},    {u"title_en"_s, u"Nada"_s},
                                                       {u"admin_name"_s, u"سالم"_s},         {u"admin_phone"_s, u"0500"_s},
                                                       {u"admin_email"_s, u"s@nada.example"_s}};
        for (const auto &[key, text] : typed)
            test_support::typeText(panel->lineEdit(key), text);
        // The spaces around the password are part of it: the body below must carry them untrimmed.
        test_support::typeText(panel->lineEdit(u"admin_password"_s), u" pass 1 "_s);
        shot(u"companies-new-form"_s);
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/companies"_s).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/companies"_s)[0];
        // No file was picked, so the request is plain JSON without multipart parts.
        QVERIFY(sent.parts.isEmpty());
        // Fields left alone are sent as empty texts, the switch as the number 1, and the two image
        // fields not at all.
        QCOMPARE(dumped(sent.json()),
                 dumped(j("{'title_ar':'شركة الندى','title_en':'Nada','phone':'','email':'','commercial_register':'',"
                          "'tax_card':'','tax':'','is_active':1,'admin_name':'سالم','admin_phone':'0500',"
                          "'admin_email':'s@nada.example','admin_password':' pass 1 '}")));
        // A saved form leaves the stack, which brings the list back as the one page on it.
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // The company administrator edits the own company: no activation switch, no
    // administrator fields; a picked logo goes as multipart with the PUT override.
    void ownCompanyInCompanyMode()
    {
        // The page is given no id; the company 1 in the request path below matches this user's
        // company_id.
        signInAs(j("{'id':7,'name':'مدير الريان','company_id':1,'is_super':false,'permissions':['Manage-rep-data'],"
                   "'roles':['Company Admin']}"));
        QVERIFY(m_rig->loadDemo());
        QTemporaryDir dir;
        const QString logo = dir.filePath(u"logo.png"_s);
        // QImage picks the PNG format from the file name's suffix, so the chosen path leads to a
        // real, readable image.
        QImage(8, 8, QImage::Format_RGB32).save(logo);
        auto *page = open(new admin::MyCompanyPage(*m_rig->services));
        QTRY_VERIFY(page->form() && page->form()->form());
        FormPanel *panel = page->form()->form();
        QCOMPARE(page->form()->title(), u"تعديل شركة"_s);
        QCOMPARE(panel->lineEdit(u"title_ar"_s)->text(), u"شركة الريان للتوزيع"_s);
        // The panel returns null for a field it does not have, which is how an absent field is
        // tested.
        QVERIFY(!panel->toggle(u"is_active"_s));
        QVERIFY(!panel->lineEdit(u"admin_name"_s));
        shot(u"companies-own-company"_s);
        // The answer is laid down before the click, because the click is what asks for a file.
        m_rig->dialogs->answer(logo);
        panel->fileButton(u"image"_s)->click();
        QTRY_COMPARE(panel->fileText(u"image"_s), u"logo.png"_s);
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/companies/1"_s).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/companies/1"_s)[0];
        QVERIFY(sent.part(u"_method"_s));
        QCOMPARE(sent.part(u"_method"_s)->data, "PUT");
        QVERIFY(sent.part(u"image"_s) && sent.part(u"image"_s)->hasFileName);
        QVERIFY(!sent.part(u"is_active"_s));
        QVERIFY(!sent.part(u"admin_name"_s));
        // The section's first page stays on the form after the save.
        QTRY_VERIFY(!m_alerts->isEmpty());
        QCOMPARE(m_stack->top(), page);
        QVERIFY(page->form());
    }

    void rowActionsNeedTheirPermission()
    {
        // This user's one permission is for the list; the row still has its buttons, and the
        // clicks below try them.
        signInAs(j("{'id':8,'name':'مشغل','is_super':false,'permissions':['Index-company']}"));
        m_rig->fx.server.route("GET", u"/admin/companies"_s)
            .reply(FixtureReply::json(j("{'data':{'companies':[{'id':1,'title':{'ar':'الريان'},'is_active':1}]}}")));
        auto *page = open(new admin::CompaniesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        QVERIFY(!page->createButton());
        const int before = m_rig->fx.server.requestCount();
        // Clicks the row's buttons one after another. None may send a request, open a page or
        // raise the confirmation, and the checks below look for each of these.
        for (auto *button : page->table()->trailingCell(0)->findChildren<QToolButton *>())
            button->click();
        // Waits out a span of time, as a request started by a click need not have reached the
        // server at once.
        QVERIFY(m_rig->noRequestWithin(100));
        QCOMPARE(m_rig->fx.server.requestCount(), before);
        QCOMPARE(m_stack->depth(), 1);
        QVERIFY(ConfirmDialog::openIn(page).isEmpty());
    }

    void deletingACompanyAsksFirst()
    {
        // The ids are the text '6', which must work in a path, and 'x', which must not.
        m_rig->fx.server.route("GET", u"/admin/companies"_s)
            .reply(FixtureReply::json(j("{'data':{'companies':[{'id':'6','title':{'ar':'الريان'},'is_active':1},"
                                        "{'id':'x','title':'بلا رقم'}]}}")));
        m_rig->fx.server.route("DELETE", u"/admin/companies/{id}"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open(new admin::CompaniesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        // The third button deletes. One click must open exactly one dialog, and the DELETE is
        // looked for after the confirmation.
        page->table()->trailingCell(0)->findChildren<QToolButton *>().at(2)->click();
        QList<ConfirmDialog *> open;
        QTRY_COMPARE((open = ConfirmDialog::openIn(page)).size(), 1);
        QCOMPARE(open[0]->message(), u"سيتم حذف \"الريان\" وبياناتها. لا يمكن التراجع."_s);
        open[0]->confirmButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("DELETE", u"/admin/companies/6"_s).size(), 1);

        // The second row's id cannot stand in a route, so its action must end in an alert while
        // the request count stays where it is.
        const int before = m_rig->fx.server.requestCount();
        page->table()->trailingCell(1)->findChildren<QToolButton *>().at(1)->click();
        QTRY_COMPARE(m_alerts->lastMessage(), RecordId::invalidMessage());
        QCOMPARE(m_rig->fx.server.requestCount(), before);
    }

    // The active card, the new subscription from active packages only, the history.
    void subscriptionsPage()
    {
        QVERIFY(m_rig->loadDemo());
        auto *list = open(new admin::CompaniesPage(*m_rig->services));
        QTRY_VERIFY(list->table());
        QTRY_COMPARE(list->table()->lineCount(), 5);
        // The page gets the row the list already holds, so its title can be compared at once,
        // without waiting for a load.
        auto *page = new admin::CompanySubscriptionsPage(*m_rig->services, list->table()->rows()[0]);
        m_stack->push(page);
        QCOMPARE(page->title(), u"شركة الريان للتوزيع"_s);
        QTRY_VERIFY(page->activeCard() && page->historyTable());
        QTRY_VERIFY(page->newSubscription()->form());
        QCOMPARE(page->activeCard()->findChild<QLabel *>(u"activePackage"_s)->text(), u"الباقة المتقدمة"_s);
        auto *history = page->historyTable();
        QVERIFY(history);
        QCOMPARE(history->lineCount(), 2);
        QCOMPARE(qobject_cast<ElidedLabel *>(history->cell(0, 0))->text(), u"الباقة الأساسية"_s);
        FormPanel *form = page->newSubscription()->form();
        QCOMPARE(form->comboBox(u"package_id"_s)->count(), 3);
        shot(u"companies-subscriptions"_s);

        // Submitting with no choice shows the field's error. It sends nothing either: the POST
        // count is still 1 after the valid submit that follows.
        form->submitButton()->click();
        QTRY_COMPARE(form->errorText(u"package_id"_s), u"اختر الباقة"_s);
        // Emitted by hand, because Qt raises activated for a user's choice and not for an index
        // set by code. Entry 1 stands for package 2, as the body below shows.
        emit form->comboBox(u"package_id"_s)->activated(1);
        form->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/companies/1/subscriptions"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/companies/1/subscriptions"_s)[0].json()),
                 dumped(j("{'package_id':'2'}")));

        // Cancelling asks first, then posts to a path that ends in the subscription's own id, 41
        // in the demo data.
        auto *cancel = page->activeCard()->findChild<QPushButton *>(u"cancelSubscription"_s);
        cancel->click();
        QList<ConfirmDialog *> open;
        QTRY_COMPARE((open = ConfirmDialog::openIn(page)).size(), 1);
        open[0]->confirmButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/companies/1/subscriptions/deactivate/41"_s).size(), 1);
    }

    // The page is one view of its request: one load when it opens, one per
    // revision; offline without a copy, one error in its place.
    void subscriptionsPageIsOneView_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online, then a revision") << false;
        QTest::newRow("offline without a copy") << true;
    }

    void subscriptionsPageIsOneView()
    {
        QFETCH(bool, offline);
        QVERIFY(m_rig->loadDemo());
        const QString path = u"/admin/companies/1/subscriptions"_s;
        // Stopped before the page is made, so its very first load already fails.
        if (offline)
            m_rig->fx.server.stop();
        auto *page = new admin::CompanySubscriptionsPage(*m_rig->services, j("{'id':1,'title':{'ar':'شركة الريان للتوزيع'}}"));
        m_stack->push(page);
        // Counts the views that show an error now. isVisibleTo leaves aside whether the page's own
        // window is shown, and a hidden view that still holds an error does not count.
        const auto failedViews = [page] {
            int failed = 0;
            for (const ApiView *view : page->findChildren<ApiView *>())
                failed += view->lastError() && view->isVisibleTo(page) ? 1 : 0;
            return failed;
        };
        if (offline) {
            QTRY_VERIFY(page->view()->lastError());
            // An absence: no other view of the page fails a moment later (their
            // loads fail on the same stopped server within a few turns).
            QTest::qWait(100);
            QCOMPARE(failedViews(), 1);
            QVERIFY(!page->activeCard() && !page->historyTable() && !page->newSubscription());
            return;
        }
        QTRY_VERIFY(page->activeCard() && page->historyTable() && page->newSubscription()->form());
        // One load must feed the card, the history and the form. The quiet span comes before the
        // count, since a second request could still be on its way when the parts appear.
        QVERIFY(m_rig->noRequestWithin(100, "GET", path));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", path).size(), 1);
        FormPanel *form = page->newSubscription()->form();
        emit form->comboBox(u"package_id"_s)->activated(1);
        // The write goes to a path this page does not show. Its success alone must raise the
        // revision and make the page load again.
        m_rig->fx.server.route("POST", u"/admin/other"_s).reply(FixtureReply::json(j("{}")));
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/other"_s, u"تغيير"_s, j("{}")));
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", path).size(), 2);
        // The count is taken again after a quiet span, so that a third load arriving late would
        // fail the test.
        QVERIFY(m_rig->noRequestWithin(100, "GET", path));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", path).size(), 2);
        // The new subscription's choice outlives the reload.
        QCOMPARE(page->newSubscription()->form(), form);
        QCOMPARE(form->comboBox(u"package_id"_s)->currentIndex(), 1);
        QVERIFY(page->activeCard() && page->historyTable());
        QCOMPARE(failedViews(), 0);
    }

    void subscriptionsWithoutActiveOrRights()
    {
        signInAs(j("{'id':8,'name':'مشغل','is_super':false,'permissions':['Index-company']}"));
        QVERIFY(m_rig->loadDemo());
        // Two things are missing at once: company 3 has no active subscription, and the user has
        // no right to add or cancel one. The card is still built and says so, while the form is
        // left out.
        auto *page = new admin::CompanySubscriptionsPage(*m_rig->services, j("{'id':3,'title':{'ar':'شركة الأفق'}}"));
        open(page);
        QTRY_VERIFY(page->activeCard());
        QVERIFY(page->activeCard()->findChild<QLabel *>(u"noActive"_s));
        QVERIFY(!page->newSubscription());
        QVERIFY(!page->activeCard()->findChild<QPushButton *>(u"cancelSubscription"_s));
        shot(u"companies-subscriptions-none"_s);
    }

    void packagesOnTheDemoData()
    {
        QVERIFY(m_rig->loadDemo());
        auto *page = open(new admin::PackagesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        QCOMPARE(page->table()->lineCount(), 4);
        QCOMPARE(page->table()->cellText(0, 2), u"—"_s);
        // A package without a discount reads the same whether its price is null or missing.
        QCOMPARE(page->table()->cellText(2, 2), u"—"_s);
        shot(u"packages-list"_s);
    }

    // A discounted price of 0 a server may send reads as 0, not as no discount.
    void packageDiscountOfZero()
    {
        // The zero is a JSON number here, which a plain truth test would take for no value.
        m_rig->fx.server.route("GET", u"/admin/packages"_s)
            .reply(FixtureReply::json(j("{'data':{'packages':{'current_page':1,'last_page':1,'total':1,'data':["
                                        "{'id':3,'title':{'ar':'باقة المؤسسات'},'price':'4999.00','discounted_price':0,"
                                        "'no_of_subscriptions':100,'duration_months':12,'is_active':1}]}}}")));
        auto *page = open(new admin::PackagesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        QCOMPARE(page->table()->cellText(0, 2), u"0"_s);
    }

    void packageForm_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("withImage");
        // The rows cover the three ways a package is sent. An edit goes out as JSON or, with a
        // file, as multipart; a new package with an image has no row.
        QTest::newRow("new, JSON") << false << false;
        QTest::newRow("edit, JSON with PUT") << true << false;
        QTest::newRow("edit with image, multipart") << true << true;
    }

    void packageForm()
    {
        QFETCH(bool, editing);
        QFETCH(bool, withImage);
        QVERIFY(m_rig->loadDemo());
        QTemporaryDir dir;
        const QString image = dir.filePath(u"package.png"_s);
        QImage(8, 8, QImage::Format_RGB32).save(image);
        auto *list = open(new admin::PackagesPage(*m_rig->services));
        // No id means a new package. With id 2 the form has to load that package first, hence the
        // polling for its panel below.
        auto *form = new admin::PackageFormPage(*m_rig->services, editing ? std::optional<qint64>(2) : std::nullopt);
        m_stack->push(form);
        QTRY_VERIFY(form->form());
        FormPanel *panel = form->form();
        if (editing) {
            QCOMPARE(panel->lineEdit(u"title_ar"_s)->text(), u"الباقة المتقدمة"_s);
            QVERIFY(panel->toggle(u"is_special"_s)->isChecked());
        } else {
            QVERIFY(panel->toggle(u"is_active"_s)->isChecked());
            QVERIFY(!panel->toggle(u"is_special"_s)->isChecked());
            // The two descriptions are not typed; the body compared below shows them sent as empty
            // texts.
            for (const char *key : {"title_ar", "title_en", "price", "discounted_price", "no_of_subscriptions"})
                test_support::typeText(panel->lineEdit(QString::fromLatin1(key)), u"5"_s);
            test_support::typeText(panel->lineEdit(u"duration_months"_s), u"24"_s);
            // The switch starts on, so this one click turns it off.
            panel->toggle(u"is_active"_s)->click();
            shot(u"packages-new-form"_s);
        }
        if (withImage) {
            m_rig->dialogs->answer(image);
            panel->fileButton(u"image"_s)->click();
            QTRY_COMPARE(panel->fileText(u"image"_s), u"package.png"_s);
        }
        panel->submitButton()->click();
        // A multipart edit is a POST with PUT in its _method part, so the true PUT is left to the
        // edit without a file. A new package is a POST either way.
        const QByteArray method = editing && !withImage ? "PUT" : "POST";
        const QString path = editing ? u"/admin/packages/2"_s : u"/admin/packages"_s;
        QTRY_COMPARE(m_rig->fx.server.requestsTo(method, path).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo(method, path)[0];
        if (withImage) {
            QCOMPARE(sent.part(u"_method"_s)->data, "PUT");
            QVERIFY(sent.part(u"image"_s)->hasFileName);
        } else if (editing) {
            QCOMPARE(JsonRead::str(sent.json(), "is_special"), u"1"_s);
            QCOMPARE(JsonRead::str(sent.json(), "title_en"), u"Pro"_s);
        } else {
            // is_active was switched off and is_special was not switched on, and neither key is in
            // the body. A switch that is on is sent, as is_special is in the edit above.
            QCOMPARE(dumped(sent.json()),
                     dumped(j("{'title_ar':'5','title_en':'5','description_ar':'','description_en':'','price':'5',"
                              "'discounted_price':'5','no_of_subscriptions':'5','duration_months':'24'}")));
        }
        // After a save the form closes and the same list object is on top again, not a new one.
        QTRY_COMPARE(m_stack->top(), list);
    }

    void packageDeleteWithoutRightOpensNothing()
    {
        signInAs(j("{'id':8,'name':'مشغل','is_super':false,'permissions':['Index-package','Edit-package']}"));
        QVERIFY(m_rig->loadDemo());
        auto *page = open(new admin::PackagesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        QVERIFY(!page->createButton());
        const int before = m_rig->fx.server.requestCount();
        // The third button deletes, a right this user lacks, so the click must end without a
        // dialog and without a request.
        page->table()->trailingCell(0)->findChildren<QToolButton *>().at(2)->click();
        QVERIFY(m_rig->noRequestWithin(100));
        QVERIFY(ConfirmDialog::openIn(page).isEmpty());
        QCOMPARE(m_rig->fx.server.requestCount(), before);
        // The second button works with the rights at hand. Its request shows that clicks on this
        // row do get through, so the silence above comes from the missing right.
        page->table()->trailingCell(0)->findChildren<QToolButton *>().at(1)->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/packages/activate/1"_s).size(), 1);
    }

    // The save button across a sent, a queued and a refused save; the switches
    // keep their positions in every case.
    void iconsSaves()
    {
        QVERIFY(m_rig->loadDemo());
        // The replies are used in order: the first save succeeds and the second is refused with
        // 403. The third save finds the server stopped and goes to the queue.
        m_rig->fx.server.route("POST", u"/admin/app-icons"_s)
            .replies({FixtureReply::json(j("{'flash':{'success':'تم الحفظ'}}")),
                      FixtureReply::json(j("{'message':'غير مسموح'}"), 403)});
        auto *page = open(new admin::AppIconsPage(m_rig->services->data()));
        QTRY_VERIFY(page->saveButton() && page->saveButton()->isEnabled());
        QVERIFY(page->companyBox());
        QCOMPARE(page->companyBox()->currentText(), u"شركة الريان للتوزيع"_s);
        QVERIFY(!page->tileSwitch(u"3"_s)->isChecked());
        QVERIFY(!page->tileSwitch(u"custody"_s)->isChecked());
        // Custody was off, and switching it on puts it last in the list sent. The tile 3 stays off
        // and so is not in that list.
        page->tileSwitch(u"custody"_s)->click();
        shot(u"app-icons"_s);

        page->saveButton()->click();
        // Off at once, before the answer is there, so a second click cannot send the same save
        // twice.
        QVERIFY(!page->saveButton()->isEnabled());
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/app-icons"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/app-icons"_s)[0].json()),
                 dumped(j("{'company':1,'shown':['orders','visits','invoices','collections','returns','custody']}")));
        QTRY_VERIFY(page->saveButton()->isEnabled());
        // The switch is looked up again and tested for null, since a reload after the save may
        // have rebuilt the tiles.
        QTRY_VERIFY(page->tileSwitch(u"custody"_s) && page->tileSwitch(u"custody"_s)->isChecked());

        page->saveButton()->click();
        // The server's own message is what the user reads, and the button must come back for
        // another try.
        QTRY_COMPARE(m_alerts->lastMessage(), u"غير مسموح"_s);
        QTRY_VERIFY(page->saveButton()->isEnabled());

        m_rig->fx.server.stop();
        page->saveButton()->click();
        // The save is kept as one pending write. The alert names it by the page's label, a UTF-16
        // constant, and the switch stays as the user left it.
        QTRY_COMPARE(m_rig->fx.data->pending(), 1);
        QTRY_VERIFY(page->saveButton()->isEnabled());
        QVERIFY(m_alerts->lastMessage().contains(QString::fromUtf16(admin::AppIconsPage::saveLabel)));
        QVERIFY(page->tileSwitch(u"custody"_s)->isChecked());
    }

    // Another company's tiles seed the switches; one that cannot be loaded sends
    // the page back to the company on screen.
    void iconsOfAnotherCompany()
    {
        QVERIFY(m_rig->loadDemo());
        auto *page = open(new admin::AppIconsPage(m_rig->services->data()));
        QTRY_VERIFY(page->saveButton() && page->saveButton()->isEnabled());
        // Emitted by hand as a user's choice. The button must go off at once, because the switches
        // on screen are still those of company 1.
        emit page->companyBox()->activated(1);
        QVERIFY(!page->saveButton()->isEnabled());
        QTRY_COMPARE(page->state().shownCompany(), u"2"_s);
        // Custody is on and visits off, the reverse of company 1 in the demo data, so these
        // positions cannot be left over from before.
        QTRY_VERIFY(page->tileSwitch(u"custody"_s) && page->tileSwitch(u"custody"_s)->isChecked());
        QVERIFY(!page->tileSwitch(u"visits"_s)->isChecked());
        QVERIFY(page->saveButton()->isEnabled());

        // Back to the first, then a company never opened while the server is away.
        emit page->companyBox()->activated(0);
        QTRY_COMPARE(page->state().shownCompany(), u"1"_s);
        // Adds company 5 to the choice. It has not been opened, so no earlier answer for it can
        // stand in once the server is stopped.
        m_rig->fx.server.route("GET", u"/admin/app-icons"_s)
            .reply(FixtureReply::json(j("{'data':{'icons':{'a':'أ'},'companies':[{'id':1,'title':'الريان'},"
                                        "{'id':2,'title':'النخبة'},{'id':5,'title':'الشرق'}],"
                                        "'company':{'id':1,'title':'الريان'}}}")));
        // The longer list reaches the box through this reload, which has to finish before the
        // server stops; the next line waits for the third entry.
        page->view()->reload();
        QTRY_COMPARE(page->companyBox()->count(), 3);
        m_rig->fx.server.stop();
        emit page->companyBox()->activated(2);
        QTRY_VERIFY(m_alerts->lastMessage().startsWith(QString::fromUtf16(admin::AppIconsPage::loadFailedPrefix)));
        // The page falls back to company 1. The box, the state's id and the save button must
        // agree, or a save could go to a company whose tiles were not shown. The title is the
        // short one from the replaced answer.
        QTRY_COMPARE(page->companyBox()->currentText(), u"الريان"_s);
        QCOMPARE(page->state().company, u"1"_s);
        QVERIFY(page->saveButton()->isEnabled());
    }

};

// Supplies main with an application object and runs the private slots. The moc output is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestCompanyPages)
#include "test_company_pages.moc"
