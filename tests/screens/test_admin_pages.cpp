/*
 * Checks the admin list and the admin create/edit form on two levels. Table-driven tests call the
 * admin_pages functions directly with JSON written in single quotes, covering labels, starting
 * role, options and the request body. The page tests build a ScreenRig, start it with a list of
 * permissions, register routes on its fixture server and only then open a page, because opening it
 * triggers the first load. They wait for the table or form to appear, drive the real widgets, and
 * compare the requests the server received. A final test renders both pages from demo data.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "test_paths.h"
#include "models/json_read.h"
#include "screens/admin/admin_pages.h"
#include "look_check.h"
#include "screenshots.h"
#include "services/api_exception.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace admin;
using test_support::ScreenRig;

namespace {

// Form data with two companies, the second without warehouses, a restricted role
// and one that is not.
Json formData(const char *selected = "{'company':1,'role':null,'warehouses':[]}", bool canPick = true)
{
    // Company 2 has a plain text title and no key in warehouseMap; company 4 has only an Arabic
    // title and one warehouse, 41. Role 3 carries restricted, role 7 lacks the key altogether. The
    // page tests pick by position in these lists, so their order matters: company index 0 is id 1,
    // index 1 is id 2, index 2 is id 4, and role index 1 is id 7.
    Json data = j("{'admin':{},'roleOptions':[{'id':3,'name':'Warehouse Keeper','label':'مدير مخزن واحد','restricted':true},"
                  "{'id':7,'name':'محاسب'}],"
                  "'companyOptions':[{'id':1,'title':{'ar':'شركة الريان','en':'Rayan'}},{'id':2,'title':'مؤسسة النخبة'},"
                  "{'id':4,'title':{'ar':'شركة الأفق'}}],"
                  "'warehouseMap':{'1':[{'id':11,'name':'الرياض'},{'id':12,'name':'جدة'}],"
                  "'4':[{'id':41,'name':'مكة'}]}}");
    // The caller's text replaces the whole selected object, so a key left out of it, such as role,
    // is absent from the answer rather than null.
    data["selected"] = j(selected);
    data["canPickCompany"] = canPick;
    return data;
}

// The requests of that method and path, once at least one came.
QList<FixtureRequest> settle(ScreenRig &rig, QByteArrayView method, const QString &path)
{
    // The wait's result is dropped on purpose: after ten seconds without a request the list comes
    // back empty and the caller's size check fails. The check belongs in the caller because a
    // failed QCOMPARE only returns from the function it stands in.
    static_cast<void>(QTest::qWaitFor([&] { return !rig.sent(method, path).isEmpty(); }, 10000));
    return rig.sent(method, path);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows for the slot of the same name, which then runs once per row. Each page test makes its
// own ScreenRig, so routes, recorded requests and open dialogs do not carry over from one test to
// the next.
class TestAdminPages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the screen setup is in place before any
    // ScreenRig is built.
    void initTestCase() { test_support::prepareScreens(); }

    void roleLabel_data()
    {
        // Four built-in names are translated by exact match. Any other name comes back unchanged,
        // which is why the lower-case "super admin" stays English.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("super") << u"Super Admin"_s << u"مدير التطبيق"_s;
        QTest::newRow("company") << u"Company Admin"_s << u"مدير شركة"_s;
        QTest::newRow("warehouses") << u"Warehouses Manager"_s << u"مدير مخازن الشركة"_s;
        QTest::newRow("keeper") << u"Warehouse Keeper"_s << u"مدير مخزن واحد"_s;
        QTest::newRow("own role as sent") << u"محاسب المخزن"_s << u"محاسب المخزن"_s;
        QTest::newRow("case counts") << u"super admin"_s << u"super admin"_s;
    }
    void roleLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(admin_pages::roleLabel(name), label);
    }

    void roleCell_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("cell");
        QTest::newRow("no roles") << QByteArray("{'roles':[]}") << u"—"_s;
        QTest::newRow("roles missing") << QByteArray("{}") << u"—"_s;
        // A list of plain texts counts as having no role and gives the dash, although the text
        // itself is a known role name.
        QTest::newRow("roles holding texts") << QByteArray("{'roles':['Company Admin']}") << u"—"_s;
        QTest::newRow("first role labelled") << QByteArray("{'roles':[{'name':'Company Admin'},{'name':'Super Admin'}]}")
                                             << u"مدير شركة"_s;
        // A role object without a name is still a role, so the cell is empty text and not the
        // dash.
        QTest::newRow("role without name") << QByteArray("{'roles':[{'id':2}]}") << QString();
    }
    void roleCell()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, cell);
        QCOMPARE(admin_pages::roleCell(j(row.constData())), cell);
    }

    void initialRole_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("role");
        // The ids come as a number, not at all, and as text, so the rows can show that the result
        // is text in each case and empty when the matching option has no id.
        const QByteArray options = "'roleOptions':[{'id':3,'name':'Warehouse Keeper'},{'name':'Company Admin'},{'id':'9','name':'محاسب'}]";
        // Both sources are present and disagree: selected.role says 7, while the admin's role name
        // matches the option with id 9. The answer "7" shows that selected is consulted first.
        QTest::newRow("selected role wins") << "{'selected':{'role':7},'admin':{'roles':[{'name':'محاسب'}]}," + options + "}"
                                            << u"7"_s;
        QTest::newRow("selected null, no roles") << "{'selected':{'role':null},'admin':{'roles':[]}," + options + "}"
                                                 << QString();
        // With no selected object, the admin's role name is looked up among the options: محاسب is
        // the third one, so its id 9 becomes the starting role.
        QTest::newRow("matched by name") << "{'admin':{'roles':[{'name':'محاسب'}]}," + options + "}" << u"9"_s;
        QTest::newRow("match without id") << "{'admin':{'roles':[{'name':'Company Admin'}]}," + options + "}" << QString();
        QTest::newRow("no match") << "{'admin':{'roles':[{'name':'Auditor'}]}," + options + "}" << QString();
        QTest::newRow("roles holding texts") << "{'admin':{'roles':['محاسب']}," + options + "}" << QString();
        QTest::newRow("admin not an object") << "{'admin':[1]," + options + "}" << QString();
    }
    void initialRole()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, role);
        QCOMPARE(admin_pages::initialRole(j(data.constData())), role);
    }

    void choices_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QStringList>("warehouses");
        QTest::addColumn<QStringList>("roles");
        // Number and text ids both end as text, so 11 and '12' become "11" and "12". A role's text
        // is its label, then its name, then nothing: role 3 shows أمين rather than Keeper, role 4
        // shows Admin, role 5 is kept with an empty text.
        QTest::newRow("the company's warehouses")
            << QByteArray("{'warehouseMap':{'1':[{'id':11,'name':'الرياض'},{'id':'12','name':'جدة'}]},"
                          "'roleOptions':[{'id':3,'label':'أمين','name':'Keeper'},{'id':4,'name':'Admin'},{'id':5}]}")
            << u"1"_s << QStringList{u"11:الرياض"_s, u"12:جدة"_s} << QStringList{u"3:أمين"_s, u"4:Admin"_s, u"5:"_s};
        QTest::newRow("company not in the map") << QByteArray("{'warehouseMap':{'1':[{'id':11,'name':'الرياض'}]}}")
                                                << u"2"_s << QStringList{} << QStringList{};
        QTest::newRow("map missing") << QByteArray("{}") << u"1"_s << QStringList{} << QStringList{};
        // Entries that are not objects and an object without an id are skipped one by one, so four
        // of the five vanish and the valid one after them, 13, is still offered.
        QTest::newRow("map holding non-objects")
            << QByteArray("{'warehouseMap':{'1':[5,'x',null,{'name':'بلا رقم'},{'id':13,'name':'الدمام'}]}}") << u"1"_s
            << QStringList{u"13:الدمام"_s} << QStringList{};
        QTest::newRow("entry not a list") << QByteArray("{'warehouseMap':{'1':{'id':11}}}") << u"1"_s << QStringList{}
                                          << QStringList{};
        // An option without an id could not be sent back as a choice, so both objects are dropped
        // along with the plain text.
        QTest::newRow("role options without ids") << QByteArray("{'roleOptions':[{'name':'A'},{'label':'B'},'C']}")
                                                  << u""_s << QStringList{} << QStringList{};
    }
    void choices()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, company);
        QFETCH(QStringList, warehouses);
        QFETCH(QStringList, roles);
        // Flattens each option to "id:name", so that a failed comparison prints readable text and
        // one QCOMPARE covers ids, names and order.
        const auto flat = [](const QList<Opt> &options) {
            QStringList list;
            for (const Opt &option : options)
                list << option.id + u':' + option.name;
            return list;
        };
        QCOMPARE(flat(admin_pages::warehouseOptions(j(data.constData()), company)), warehouses);
        QCOMPARE(flat(admin_pages::roleOptions(j(data.constData()))), roles);
    }

    void companyField_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("shown");
        // Only the JSON boolean true shows the company field; the look-alikes 'true' and 1 do not,
        // and neither does a missing key.
        QTest::newRow("true") << QByteArray("{'canPickCompany':true}") << true;
        QTest::newRow("the text true") << QByteArray("{'canPickCompany':'true'}") << false;
        QTest::newRow("the number 1") << QByteArray("{'canPickCompany':1}") << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
    }
    void companyField()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, shown);
        QCOMPARE(admin_pages::canPickCompany(j(data.constData())), shown);
    }

    // The body and the restricted-role check. Ticks that the chosen company does
    // not offer (left from another company) are neither sent nor counted.
    void body_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<bool>("canPick");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QByteArray>("expected");   // empty: refused with the restricted message
        const QStringList riyadh{u"11"_s, u"12"_s};
        // The form values do hold a company_id, yet the body must leave it out when the user may
        // not pick a company. The role goes in as the number 7 and comes out as the text '7'.
        QTest::newRow("no company_id without the company field")
            << QByteArray("{'name':'أ','role':7,'company_id':'1','warehouses':[]}") << false << riyadh
            << QByteArray("{'name':'أ','role':'7','warehouses':[]}");
        QTest::newRow("company chosen, role as text")
            << QByteArray("{'name':'أ','role':7,'company_id':'4','warehouses':['11']}") << true << riyadh
            << QByteArray("{'name':'أ','role':'7','company_id':'4','warehouses':['11']}");
        // An empty choice falls back to rules.companyId, which is "1" for these rows, so clearing
        // the field never sends an empty company.
        QTest::newRow("company cleared: the kept one")
            << QByteArray("{'role':'7','company_id':'','warehouses':[]}") << true << riyadh
            << QByteArray("{'role':'7','company_id':'1','warehouses':[]}");
        // The password key stays in the body with an empty text instead of being removed. Keys the
        // form did not supply, such as name here, are not added either.
        QTest::newRow("blank password sent empty") << QByteArray("{'password':'','role':'7','warehouses':[]}") << false
                                                   << riyadh << QByteArray("{'password':'','role':'7','warehouses':[]}");
        QTest::newRow("restricted without a warehouse")
            << QByteArray("{'role':'3','warehouses':[]}") << false << riyadh << QByteArray();
        QTest::newRow("restricted with one") << QByteArray("{'role':'3','warehouses':['12']}") << false << riyadh
                                             << QByteArray("{'role':'3','warehouses':['12']}");
        QTest::newRow("unrestricted without") << QByteArray("{'role':'7','warehouses':[]}") << false << riyadh
                                              << QByteArray("{'role':'7','warehouses':[]}");
        // Only 11 and 12 are offered, so ['41','11'] shrinks to ['11'].
        QTest::newRow("stale ticks dropped") << QByteArray("{'role':'7','warehouses':['41','11']}") << false << riyadh
                                             << QByteArray("{'role':'7','warehouses':['11']}");
        // The order inside body() matters: 41 is filtered out first, which leaves nothing for
        // restricted role 3, and the request is refused. Counting before filtering would let this
        // one through.
        QTest::newRow("stale tick does not satisfy the check")
            << QByteArray("{'role':'3','warehouses':['41']}") << false << riyadh << QByteArray();
    }
    void body()
    {
        QFETCH(QByteArray, values);
        QFETCH(bool, canPick);
        QFETCH(QStringList, offered);
        QFETCH(QByteArray, expected);
        // companyId is the company to fall back on, and restricted maps a role id to whether that
        // role needs a warehouse: 3 does, 7 does not.
        admin_pages::BodyRules rules{.canPickCompany = canPick, .companyId = u"1"_s,
                                     .restricted = {{u"3"_s, true}, {u"7"_s, false}}};
        for (const QString &id : offered)
            rules.warehouses.append({id, id});
        // Both outcomes are checked in each direction: a returned body fails a row that expects a
        // refusal and prints what would have been sent, and a refusal fails a row that expects a
        // body and prints its message.
        try {
            const Json sent = admin_pages::body(j(values.constData()), rules);
            QVERIFY2(!expected.isEmpty(), sent.dump().c_str());
            QCOMPARE(sent, j(expected.constData()));
        } catch (const ApiException &refused) {
            QVERIFY2(expected.isEmpty(), qPrintable(refused.message()));
            // The refusal is raised without a server but has the shape of a validation answer,
            // status 422. It names no field and is not marked offline, so a form can show it as a
            // general message, as restrictedRoleNeedsAWarehouseOfTheCompany expects.
            QCOMPARE(refused.status(), 422);
            QCOMPARE(refused.message(), u"اختر مخزناً واحداً على الأقل لمدير المخزن."_s);
            QVERIFY(refused.fieldErrors().isEmpty());
            QVERIFY(!refused.offline());
        }
    }

    // The list's cells over the fixture server: role labels, the status flag, the phone.
    void listShowsItsCells()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-admin"_s}));
        // The seven rows vary is_active on purpose: '1', true and 1 mean enabled; false, 0, '0'
        // and a missing key mean disabled. Roles vary as well: a known name, an empty list, a
        // custom name, and no list at all.
        rig.fx.server.route("GET", u"/admin/admins"_s)
            .reply(FixtureReply::json(j(
                "{'data':{'admins':{'data':["
                "{'id':1,'name':'أ','email':'a@x.test','phone':'0501','roles':[{'name':'Company Admin'}],'is_active':'1'},"
                "{'id':2,'name':'ب','email':'b@x.test','roles':[],'is_active':true},"
                "{'id':3,'name':'ج','email':'c@x.test','roles':[{'name':'محاسب'}],'is_active':1},"
                "{'id':4,'name':'د','email':'d@x.test','is_active':false},"
                "{'id':5,'name':'ه','email':'e@x.test','is_active':0},"
                "{'id':6,'name':'و','email':'f@x.test','is_active':'0'},"
                "{'id':7,'name':'ز','email':'g@x.test'}],'current_page':1,'last_page':1}}}")));
        auto *page = rig.open(new AdminsPage(*rig.services));
        // The page loads asynchronously and has no table until the answer is in, so the pointer
        // may only be read after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        ZvTable *table = page->table();
        QCOMPARE(table->lineCount(), 7);
        // Columns count from 0: 2 is the phone, 3 the role, 4 the status. The second admin has
        // neither phone nor role, so both of its cells show the dash.
        QCOMPARE(table->cellText(0, 3), u"مدير شركة"_s);
        QCOMPARE(table->cellText(1, 3), u"—"_s);
        QCOMPARE(table->cellText(2, 3), u"محاسب"_s);
        QCOMPARE(table->cellText(1, 2), u"—"_s);
        const QList<bool> active{true, true, true, false, false, false, false};
        for (int row = 0; row < 7; ++row) {
            // The cast gives null if the cell holds some other widget, so it is checked before the
            // label and tone are read. Both are compared because the chip must change its colour
            // together with its text.
            auto *chip = qobject_cast<StatusChip *>(table->cell(row, 4));
            QVERIFY(chip);
            QCOMPARE(chip->label(), active[row] ? u"مفعّل"_s : u"معطّل"_s);
            QCOMPARE(chip->tone(), active[row] ? Tone::positive : Tone::critical);
        }
        // Without Create-admin there is no create button; the row buttons are all there.
        QVERIFY(!page->createButton());
        QCOMPARE(table->trailingCell(0)->findChildren<QToolButton *>().size(), 3);
    }

    // Row buttons without their permission are there and do nothing.
    void rowActionsWithoutPermissionAreInert()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-admin"_s}));
        rig.fx.server.route("GET", u"/admin/admins"_s)
            .reply(FixtureReply::json(j("{'data':{'admins':{'data':[{'id':5,'name':'سارة'}]}}}")));
        auto *page = rig.open(new AdminsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        // Forgets the request that loaded the list, so that the zero at the end counts only what
        // the clicks caused.
        rig.fx.server.clearRequests();
        const auto buttons = page->table()->trailingCell(0)->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 3);
        for (QToolButton *button : buttons)
            button->click();
        // A missing effect can only be shown by waiting a while. The checks after it cover the
        // other ways a button could act: opening a page on the stack or raising a confirm dialog.
        QVERIFY(rig.noRequestWithin(200));
        QCOMPARE(rig.stack->depth(), 1);
        QVERIFY(ConfirmDialog::openIn(rig.root.get()).isEmpty());
        QCOMPARE(rig.fx.server.requestCount(), 0);
    }

    void switchAndDelete_data()
    {
        // The answer column picks the path through the test: "switch" clicks the activation button
        // and returns early, the other three open the delete dialog and differ in how it is
        // answered.
        QTest::addColumn<QString>("answer");   // "switch", "confirm", "cancel", "closed"
        QTest::addColumn<int>("deletes");
        QTest::newRow("switch on or off") << u"switch"_s << 0;
        QTest::newRow("delete confirmed") << u"confirm"_s << 1;
        QTest::newRow("delete cancelled") << u"cancel"_s << 0;
        QTest::newRow("confirmed after the list closed") << u"closed"_s << 0;
    }
    void switchAndDelete()
    {
        QFETCH(QString, answer);
        QFETCH(int, deletes);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-admin"_s, u"Create-admin"_s, u"Edit-admin"_s, u"Delete-admin"_s}));
        rig.fx.server.route("GET", u"/admin/admins"_s)
            .reply(FixtureReply::json(j("{'data':{'admins':{'data':[{'id':5,'name':'سارة'}]}}}")));
        auto *page = rig.open(new AdminsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        QVERIFY(page->createButton());
        QCOMPARE(page->createButton()->text(), u"مدير جديد"_s);
        const auto buttons = page->table()->trailingCell(0)->findChildren<QToolButton *>();
        if (answer == u"switch"_s) {
            // The row's buttons are found by position: 1 switches the admin on or off, 2 deletes.
            // Changing their order in the table cell would make this test press the wrong one.
            buttons[1]->click();
            // Switching asks no confirmation: the click alone sends a GET with the admin's id in
            // the path and an empty body.
            const auto sent = settle(rig, "GET", u"/admin/admins/activate/5"_s);
        QCOMPARE(sent.size(), 1);
            QVERIFY(sent[0].body.isEmpty());
            return;
        }
        buttons[2]->click();
        ConfirmDialog *dialog = rig.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"حذف مدير"_s);
        QCOMPARE(dialog->message(), u"سيُحذف \"سارة\" نهائياً."_s);
        QCOMPARE(dialog->confirmButton()->text(), u"حذف"_s);
        QVERIFY(dialog->danger());
        if (answer == u"closed"_s) {
            // Takes the list off the stack while its dialog is still open. The dialog is then
            // answered yes, and no delete may follow because the page that asked is gone.
            rig.stack->replaceAll(new QWidget);
            QTRY_VERIFY(!page || !page->isVisible());
        }
        // True for both "confirm" and "closed", so these two rows differ only in whether the list
        // is still there.
        dialog->answer(answer != u"cancel"_s);
        if (deletes) {
            QCOMPARE(settle(rig, "DELETE", u"/admin/admins/5"_s).size(), 1);
        } else {
            // The request would be sent after the answer returns, so its absence is watched for
            // 300 ms instead of being checked at once.
            QVERIFY(rig.noRequestWithin(300, "DELETE", u"/admin/admins/5"_s));
            QCOMPARE(rig.sent("DELETE", u"/admin/admins/5"_s).size(), 0);
        }
    }

    // Creating: the password is required, then the exact request.
    void createSendsTheForm()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-admin"_s}));
        // The answer selects no company and no role, so what is sent for them later can come only
        // from the picks made below.
        rig.fx.server.route("GET", u"/admin/admins/create"_s)
            .reply(FixtureReply::json({{"data", formData("{'company':null,'warehouses':[]}")}}));
        rig.fx.server.route("POST", u"/admin/admins"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم'}}")));
        auto *page = rig.open(new AdminFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        FormPanel *form = page->form();
        QCOMPARE(page->title(), u"مدير جديد"_s);
        // The blanks around the name are there to be trimmed: the request must hold 'ريم'. The
        // password typed further down keeps its blanks, since they may be part of it.
        form->lineEdit(u"name"_s)->setText(u"  ريم  "_s);
        form->lineEdit(u"email"_s)->setText(u"reem@x.test"_s);
        form->lineEdit(u"phone"_s)->setText(u"0550"_s);
        // The activated signal is emitted by hand because Qt sends it only for a user's pick, not
        // when code sets the index. Index 1 is role 7, which is not restricted.
        emit form->comboBox(u"role"_s)->activated(1);
        // The company has to be picked before the warehouses are touched, since its choice creates
        // the check boxes. Company 1 brings two, and the second one is warehouse 12.
        emit form->comboBox(u"company_id"_s)->activated(0);
        QCOMPARE(form->checkBoxes(u"warehouses"_s).size(), 2);
        form->checkBoxes(u"warehouses"_s)[1]->click();
        // The first submit has everything but the password. It must stop at that field's message
        // and send nothing, so the single POST counted later belongs to the second submit.
        form->submitButton()->click();
        QTRY_COMPARE(form->errorText(u"password"_s), u"أدخل كلمة المرور"_s);
        QCOMPARE(rig.sent("POST", u"/admin/admins"_s).size(), 0);
        form->lineEdit(u"password"_s)->setText(u" s3cret "_s);
        form->submitButton()->click();
        const auto sent = settle(rig, "POST", u"/admin/admins"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), j("{'name':'ريم','email':'reem@x.test','phone':'0550','password':' s3cret ',"
                                   "'role':'7','company_id':'1','warehouses':['12']}"));
    }

    // Editing: a blank password goes as "", the company starts from the first
    // answer, a company change replaces the warehouses and drops the old ticks,
    // and what was typed survives a reload.
    void editKeepsCompanyAndDropsStaleTicks()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Edit-admin"_s}));
        Json first = formData("{'company':1,'role':7,'warehouses':[11]}");
        first["admin"] = j("{'name':'سارة','email':'sara@x.test','phone':'0551','roles':[{'name':'محاسب'}]}");
        Json later = first;
        // The second answer differs from what the user will have on screen, in both company and
        // name. If a reload overwrote the form, the name would change and company 2 would offer no
        // warehouses.
        later["selected"]["company"] = 2;
        later["admin"]["name"] = "اسم من الخادم";
        // The replies are served in turn: the first to the opening load, the second to the reload.
        rig.fx.server.route("GET", u"/admin/admins/5/edit"_s)
            .replies({FixtureReply::json({{"data", first}}), FixtureReply::json({{"data", later}})});
        rig.fx.server.route("PUT", u"/admin/admins/5"_s).reply(FixtureReply::json(j("{}")));
        rig.fx.server.route("POST", u"/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new AdminFormPage(rig.services->data(), 5));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        FormPanel *form = page->form();
        QCOMPARE(page->title(), u"تعديل مدير"_s);
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"سارة"_s);
        QVERIFY(form->checkBoxes(u"warehouses"_s)[0]->isChecked());
        form->lineEdit(u"name"_s)->setText(u"سارة محمد"_s);

        // Company 4: its one warehouse is offered, the tick of company 1 is gone.
        emit form->comboBox(u"company_id"_s)->activated(2);
        QCOMPARE(page->state().companyId, u"4"_s);
        QCOMPARE(form->checkBoxes(u"warehouses"_s).size(), 1);
        // The value must be an empty list: warehouse 11 was ticked for company 1 and may not
        // linger once its box is gone.
        QCOMPARE(form->values()["warehouses"], Json::array());
        form->checkBoxes(u"warehouses"_s)[0]->click();

        // A change elsewhere reloads the form: the name and the company stay.
        test_support::awaitTask(rig.fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"أخرى"_s, j("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", u"/admin/admins/5/edit"_s).size(), 2, 10000);
        QTRY_VERIFY(!page->form() || page->state().data["admin"]["name"] == "اسم من الخادم");
        QCOMPARE(page->state().companyId, u"4"_s);
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"سارة محمد"_s);
        // One box is the count for company 4. Company 2, which the reloaded answer selects, would
        // give none.
        QCOMPARE(form->checkBoxes(u"warehouses"_s).size(), 1);

        form->submitButton()->click();
        const auto sent = settle(rig, "PUT", u"/admin/admins/5"_s);
        QCOMPARE(sent.size(), 1);
        // The expected body mixes three origins: the name as typed, the email, phone and role as
        // first loaded, and company 4 with warehouse 41 as picked before the reload. The untouched
        // password goes as an empty text.
        QCOMPARE(sent[0].json(), j("{'name':'سارة محمد','email':'sara@x.test','phone':'0551','password':'',"
                                   "'role':'7','company_id':'4','warehouses':['41']}"));
    }

    // The restricted role: refused with the message while the chosen company
    // offers nothing ticked, saved with one warehouse.
    void restrictedRoleNeedsAWarehouseOfTheCompany()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Edit-admin"_s}));
        // The loaded state is valid as it stands: restricted role 3 with warehouse 11 of company 1
        // ticked. Only the company change below makes it invalid.
        rig.fx.server.route("GET", u"/admin/admins/5/edit"_s)
            .reply(FixtureReply::json({{"data", formData("{'company':1,'role':3,'warehouses':[11]}")}}));
        rig.fx.server.route("PUT", u"/admin/admins/5"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new AdminFormPage(rig.services->data(), 5));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        FormPanel *form = page->form();
        form->lineEdit(u"name"_s)->setText(u"سارة"_s);
        form->lineEdit(u"email"_s)->setText(u"sara@x.test"_s);
        form->lineEdit(u"phone"_s)->setText(u"0551"_s);
        // Company 2 has no warehouses: the hint shows, and the tick of company 1 does not count.
        emit form->comboBox(u"company_id"_s)->activated(1);
        QCOMPARE(form->checkBoxes(u"warehouses"_s).size(), 0);
        form->submitButton()->click();
        // The refusal belongs to no field, so it is looked for among the alerts and not under an
        // input. No PUT may have left, and the typed name must still be there.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.alerts->isEmpty(), 10000);
        QCOMPARE(rig.alerts->lastMessage(), u"اختر مخزناً واحداً على الأقل لمدير المخزن."_s);
        QCOMPARE(rig.sent("PUT", u"/admin/admins/5"_s).size(), 0);
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"سارة"_s);

        // Returning to company 1 does not bring back its old tick. Only the second box is clicked,
        // so the request must hold ['12']; a restored tick would make it ['11','12'].
        emit form->comboBox(u"company_id"_s)->activated(0);
        form->checkBoxes(u"warehouses"_s)[1]->click();
        // The refused submit has to be finished before the next click, or the form could still be
        // busy when it comes.
        QTRY_VERIFY(!form->busy());
        form->submitButton()->click();
        const auto sent = settle(rig, "PUT", u"/admin/admins/5"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json()["warehouses"], j("['12']"));
    }

    // Without the company field the warehouses still follow selected.company.
    void withoutCompanyFieldWarehousesFollowTheSelectedCompany()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-admin"_s}));
        // The user may not pick a company, but the answer still names company 4, whose only
        // warehouse must be offered.
        rig.fx.server.route("GET", u"/admin/admins/create"_s)
            .reply(FixtureReply::json({{"data", formData("{'company':4}", false)}}));
        auto *page = rig.open(new AdminFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        // The field is not built at all, rather than hidden, and so the form's values have no
        // company_id key to send.
        QVERIFY(!page->form()->fieldBox(u"company_id"_s));
        QCOMPARE(page->form()->checkBoxes(u"warehouses"_s).size(), 1);
        QVERIFY(!page->form()->values().contains("company_id"));
    }

    void rendersTheListAndTheForm()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}, true));
        QVERIFY(rig.loadDemo());
        auto *list = rig.open(new AdminsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(list->table(), 10000);
        // Runs the pending layout and paint events, so the look check sees the finished page and
        // not one still being arranged.
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"admin_list"_s);
        auto *form = rig.open(new AdminFormPage(rig.services->data(), 4));
        QTRY_VERIFY_WITH_TIMEOUT(form->form(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"admin_form"_s);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file, where its generated code must be
// compiled along with it.
QTEST_MAIN(TestAdminPages)
#include "test_admin_pages.moc"
