/*
 * Checks role handling at two levels. The functions in the roles namespace run on small JSON
 * texts, mostly as data rows: answers become cards, groups and a seeded selection, ticks change
 * that selection, and ids turn it back into what is sent. The pages run inside a ScreenRig whose
 * fixture server gets its routes before a page is built; a test then waits for the load, acts on
 * the widgets and compares the requests, alerts and stack depth. Selections are compared as
 * ordered lists throughout, because the order of ticking is the order of the saved ids.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/admin/roles_pages.h"
#include "look_check.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace admin;
using test_support::ScreenRig;

namespace {

// Comparing the values as a list makes the order count: A,B and B,A would be equal as sets but
// fail here.
QStringList keys(const OrderedSet<QString> &set) { return set.values(); }

// Inserts in list order, so a test's starting selection has exactly the order written in its row.
OrderedSet<QString> setOf(const QStringList &list)
{
    OrderedSet<QString> set;
    for (const QString &key : list)
        set.insert(key);
    return set;
}

// Groups out of alphabetical order, permissions too; a chain C → B → A.
Json formData(const char *role = "{'name':'محاسب'}", const char *selectedIds = "[]", bool system = false)
{
    // The ids mix types on purpose: B's is the text '2', the others are numbers, so a save has to
    // give back each id as it came. C needs B and B needs A, while X needs nothing. The preset
    // names C without B, which shows whether a preset pulls in prerequisites.
    Json data = j("{'groups':{'zeta':{'label':'المخزون','description':'البضاعة','permissions':{"
                  "'C':{'label':'حذف','description':'يتطلب التعديل'},'B':{'label':'تعديل'},'A':{'label':'عرض'}}},"
                  "'alpha':{'label':'المديرون','permissions':{'X':{'label':'إضافة مدير'}}}},"
                  "'permissionIds':{'A':1,'B':'2','C':3,'X':9},"
                  "'dependencies':{'C':['B'],'B':['A']},"
                  "'presets':{'keeper':{'label':'أمين مخزن','permissions':['C','X']}}}");
    // The role and the selected ids are parsed from their own texts, so both must be complete JSON
    // values: "{}" stands for a new role and "[]" for nothing ticked.
    data["role"] = j(role);
    data["selectedIds"] = j(selectedIds);
    data["isSystem"] = system;
    return data;
}

// Waits up to ten seconds for the first matching request, then returns what has been sent. Running
// out of time is not reported here: the list comes back empty, so the caller has to check its size
// before reading an element.
QList<FixtureRequest> settle(ScreenRig &rig, QByteArrayView method, const QString &path)
{
    static_cast<void>(QTest::qWaitFor([&] { return !rig.sent(method, path).isEmpty(); }, 10000));
    return rig.sent(method, path);
}

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which Qt Test then runs once
// per row. Tests that need pages build their own rig, so no routes or sent requests carry over
// between rows.
class TestRolesPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    void cards_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("counts");
        // The custom cards come first in the JSON, yet the preset A must lead. The row also fixes
        // the fallbacks: a label wins over a name (C, not c), a name serves when there is no
        // label, the text '12' counts as 12, and missing counts read as 0.
        QTest::newRow("presets first")
            << QByteArray("{'customCards':[{'name':'B','permissions':1,'total':2,'users':3},{'label':'C','name':'c'}],"
                          "'presetCards':[{'label':'A','permissions':'12','total':40}]}")
            << QStringList{u"A"_s, u"B"_s, u"C"_s}
            << QStringList{u"12 من 40 صلاحية · 0 مدير"_s, u"1 من 2 صلاحية · 3 مدير"_s, u"0 من 0 صلاحية · 0 مدير"_s};
        // A word or a list in place of a number counts as 0, while the text '1500' is read and
        // shown with a thousands separator. With neither label nor name the title is empty, and
        // the card is still listed.
        QTest::newRow("counts as words or lists") << QByteArray("{'presetCards':[{'permissions':'كثير','total':[1],'users':'1500'}]}")
                                                  << QStringList{QString()} << QStringList{u"0 من 0 صلاحية · 1,500 مدير"_s};
        QTest::newRow("lists missing or not lists") << QByteArray("{'presetCards':'x'}") << QStringList{} << QStringList{};
    }
    void cards()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, counts);
        QStringList shownTitles, shownCounts;
        for (const Json &card : roles::cards(j(data.constData()))) {
            shownTitles << roles::cardTitle(card);
            shownCounts << roles::countsLine(card);
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownCounts, counts);
    }

    void groupsInDocumentOrder_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        // Needs Json to keep keys in insertion order through dump and parse; a type that sorts its
        // keys would put alpha before zeta and A before C. QByteArray copies the characters, so
        // the temporary string may go at the end of the statement.
        QTest::newRow("as sent") << QByteArray(formData().dump().c_str())
                                 << QStringList{u"zeta:C,B,A"_s, u"alpha:X"_s};
        QTest::newRow("groups not an object") << QByteArray("{'groups':[1,2]}") << QStringList{};
        // A group whose permissions are a list stays, with no permissions, hence "g:" with nothing
        // after the colon. The entry h is not an object and is dropped altogether.
        QTest::newRow("permissions not an object")
            << QByteArray("{'groups':{'g':{'label':'ع','permissions':['A']},'h':5}}") << QStringList{u"g:"_s};
    }
    void groupsInDocumentOrder()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QStringList shown;
        for (const roles::Group &group : roles::groups(j(data.constData()))) {
            QStringList permissions;
            for (const roles::Permission &permission : group.permissions)
                permissions << permission.key;
            shown << group.key + u':' + permissions.join(u',');
        }
        QCOMPARE(shown, expected);
    }

    void toggle_data()
    {
        QTest::addColumn<QByteArray>("dependencies");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("after");
        const QByteArray pair = "{'B':['A']}";
        // Two links, so the rows below can show that a toggle follows one link only, in both
        // directions.
        const QByteArray chain = "{'C':['B'],'B':['A']}";
        QTest::newRow("B ticks A") << pair << QStringList{} << u"B"_s << true << QStringList{u"B"_s, u"A"_s};
        QTest::newRow("A off takes B") << pair << QStringList{u"B"_s, u"A"_s} << u"A"_s << false << QStringList{};
        QTest::newRow("B off leaves A") << pair << QStringList{u"B"_s, u"A"_s} << u"B"_s << false << QStringList{u"A"_s};
        // Ticking C adds C, then its direct prerequisite B. B's own prerequisite A stays unticked,
        // because the added key is not toggled in turn.
        QTest::newRow("C ticks B, not A") << chain << QStringList{} << u"C"_s << true << QStringList{u"C"_s, u"B"_s};
        // Unticking A removes A and B, which names A directly. C names only B, so it stays ticked
        // even though B has just gone.
        QTest::newRow("A off takes B, leaves C")
            << chain << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"A"_s << false << QStringList{u"C"_s};
        // Prerequisites are taken as listed, without a check that such a permission exists, and
        // the number 5 becomes the key "5".
        QTest::newRow("unknown prerequisite kept") << QByteArray("{'B':['Z',5]}") << QStringList{} << u"B"_s << true
                                                   << QStringList{u"B"_s, u"Z"_s, u"5"_s};
        // Unreadable dependencies mean no dependencies: the toggled key itself still changes.
        QTest::newRow("dependencies not an object") << QByteArray("[1]") << QStringList{u"A"_s} << u"A"_s << false
                                                    << QStringList{};
    }
    void toggle()
    {
        QFETCH(QByteArray, dependencies);
        QFETCH(QStringList, before);
        QFETCH(QString, key);
        QFETCH(bool, on);
        QFETCH(QStringList, after);
        OrderedSet<QString> selected = setOf(before);
        roles::toggle(selected, key, on, j(dependencies.constData()));
        QCOMPARE(keys(selected), after);
    }

    void seedAndIds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("seeded");
        QTest::addColumn<QByteArray>("sent");
        // Ids match across types: the text '3' finds C's number 3, and the number 2 finds B's text
        // '2'; 77 belongs to no key and is skipped. The seed follows the order of selectedIds, and
        // the way back uses the types of permissionIds, giving [3,'2'] rather than the ['3',2]
        // that came in.
        QTest::newRow("ids as numbers or texts, unknown skipped")
            << QByteArray("{'role':{'name':'م'},'permissionIds':{'A':1,'B':'2','C':3},'selectedIds':['3',2,77]}")
            << QStringList{u"C"_s, u"B"_s} << QByteArray("[3,'2']");
        // Both fields have the wrong shape here. The result is an empty selection and an empty
        // array, not null or an error.
        QTest::newRow("nothing readable") << QByteArray("{'permissionIds':[1],'selectedIds':{'a':1}}") << QStringList{}
                                          << QByteArray("[]");
    }
    void seedAndIds()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, seeded);
        QFETCH(QByteArray, sent);
        const Json answer = j(data.constData());
        const roles::Seed seed = roles::seed(answer);
        QCOMPARE(keys(seed.selected), seeded);
        // The way back reads the same permissionIds the seed was made from, so the two conversions
        // are checked against each other.
        QCOMPARE(roles::ids(seed.selected, answer["permissionIds"]), j(sent.constData()));
    }

    void keyWithoutIdIsLeftOut()
    {
        // Q has no id, so it leaves no gap or null in the list; A and C keep their order around
        // it.
        QCOMPARE(roles::ids(setOf({u"A"_s, u"Q"_s, u"C"_s}), j("{'A':1,'C':3}")), j("[1,3]"));
    }

    void presetReplacesTheSelection()
    {
        const roles::Preset preset{u"p"_s, u"أمين"_s, {u"C"_s, u"X"_s}};
        // The function gets only the preset, not the current selection, so nothing ticked earlier
        // can survive it.
        QCOMPARE(keys(roles::applyPreset(preset)), (QStringList{u"C"_s, u"X"_s}));
    }

    void matrixHolds_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<bool>("held");
        // Holding a permission means being a key of the object. A list that contains the same name
        // does not count, as the row "a list" shows.
        QTest::newRow("key of the object") << QByteArray("{'permissions':{'A':true}}") << true;
        QTest::newRow("another key") << QByteArray("{'permissions':{'B':true}}") << false;
        QTest::newRow("a list") << QByteArray("{'permissions':['A']}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void matrixHolds()
    {
        QFETCH(QByteArray, role);
        QFETCH(bool, held);
        QCOMPARE(roles::holds(j(role.constData()), u"A"_s), held);
    }

    // Cards open only for those who may edit roles; the create button needs its permission.
    void cardsFollowPermissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("super");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("creates");
        QTest::newRow("index only") << QStringList{u"Index-role"_s} << false << false << false;
        QTest::newRow("edit and create") << QStringList{u"Edit-role"_s, u"Create-role"_s} << false << true << true;
        // The permission list is empty here, so opening and creating can come only from the super
        // flag.
        QTest::newRow("super") << QStringList{} << true << true << true;
    }
    void cardsFollowPermissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, super);
        QFETCH(bool, opens);
        QFETCH(bool, creates);
        ScreenRig rig;
        QVERIFY(rig.start(permissions, super));
        rig.fx.server.route("GET", u"/admin/roles"_s)
            .reply(FixtureReply::json(j("{'data':{'presetCards':[{'id':1,'label':'A','scope':'app','restricted':true}],"
                                        "'customCards':[{'id':7,'name':'B'},{'id':8,'name':'C'}]}}")));
        // The placeholder answers for whichever card is opened; the page's id is checked at the
        // end instead.
        rig.fx.server.route("GET", u"/admin/roles/{id}/edit"_s).reply(FixtureReply::json({{"data", formData()}}));
        auto *page = rig.open(new RolesPage(*rig.services));
        // The cards exist only once the answer has come, so looking for them earlier would find
        // none.
        QTRY_VERIFY_WITH_TIMEOUT(page->view()->content(), 10000);
        const auto cards = page->findChildren<ZvCard *>(u"roleCard"_s);
        QStringList titles;
        for (ZvCard *card : cards)
            titles << card->findChild<QLabel *>(u"roleTitle"_s)->text();
        QCOMPARE(titles, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        // The cards share the row's width, none under 360.
        QVERIFY(cards[0]->width() >= 360);
        QCOMPARE(bool(page->findChild<QPushButton *>(u"createRole"_s)), creates);
        // Comparing is offered in all three rows, even to an administrator with only Index-role.
        QVERIFY(page->findChild<QPushButton *>(u"compareRoles"_s));
        // Index 1 is the first custom card, B with id 7, because the single preset comes before
        // it. That is why the opened form must carry id 7.
        QCOMPARE(cards[1]->tappable(), opens);
        QTest::mouseClick(cards[1], Qt::LeftButton);
        if (opens) {
            QTRY_COMPARE(rig.stack->depth(), 2);
            auto *form = qobject_cast<RoleFormPage *>(rig.stack->top());
            QVERIFY(form);
            QCOMPARE(form->id(), std::optional<qint64>(7));
        }
    }

    // Seeding, ticking with prerequisites, a preset, then the exact save; what
    // the user did survives a reload of the form data.
    void editSavesTheTicksInOrder()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Edit-role"_s}));
        // The second answer differs from the first in both name and selection (9 is X), so if the
        // reload overwrote the user's work, the checks after it would show it.
        Json later = formData("{'name':'من الخادم'}", "[9]");
        // Replies are handed out in order: the first GET gets ids 1 and 42, the reload gets the
        // later data. 42 has no key, so the form starts with A alone.
        rig.fx.server.route("GET", u"/admin/roles/7/edit"_s)
            .replies({FixtureReply::json({{"data", formData("{'name':'محاسب'}", "[1,42]")}}),
                      FixtureReply::json({{"data", later}})});
        // The flash text in this answer must not reach the user; the alert checked below is a
        // different text.
        rig.fx.server.route("PUT", u"/admin/roles/7"_s).reply(FixtureReply::json(j("{'flash':{'success':'لا يظهر'}}")));
        rig.fx.server.route("POST", u"/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        auto *pages = rig.stack;
        // Puts a plain page at the bottom of the stack, so that closing the form after the save
        // brings the depth back to 1.
        pages->replaceAll(new QWidget);
        auto *page = new RoleFormPage(rig.services->data(), 7);
        // The page may be deleted once it closes. QPointer turns null then, where a plain pointer
        // would dangle in the last checks.
        QPointer<RoleFormPage> alive(page);
        auto pushed = pages->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->saveButton(), 10000);
        QCOMPARE(page->title(), u"تعديل وظيفة"_s);
        QCOMPARE(page->nameEdit()->text(), u"محاسب"_s);
        QVERIFY(page->checkBox(u"A"_s)->isChecked());
        QVERIFY(page->presetChip(u"keeper"_s));

        page->checkBox(u"C"_s)->click();   // ticks B as well, not A again
        QVERIFY(page->checkBox(u"B"_s)->isChecked());
        page->nameEdit()->setText(u"  محاسب أول  "_s);
        // A write to an unrelated path makes the open form load its data again, which is the
        // second GET awaited next.
        test_support::awaitTask(rig.fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"أخرى"_s, j("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", u"/admin/roles/7/edit"_s).size(), 2, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(page->nameEdit()->text(), u"  محاسب أول  "_s);
        // A comes from the seed, C from the click and B from C's prerequisite, in that order. X
        // from the second answer is absent.
        QCOMPARE(keys(page->state().selected), (QStringList{u"A"_s, u"C"_s, u"B"_s}));

        page->saveButton()->click();
        const auto sent = settle(rig, "PUT", u"/admin/roles/7"_s);
        QCOMPARE(sent.size(), 1);
        // The name is trimmed only in the request; the field kept its spaces above. A,C,B becomes
        // 1,3,'2', with B's id still a text.
        QCOMPARE(sent[0].json(), j("{'name':'محاسب أول','permission':[1,3,'2']}"));
        QTRY_VERIFY(!rig.alerts->isEmpty());
        QCOMPARE(rig.alerts->lastMessage(), u"تم الحفظ."_s);
        // Either outcome counts as closed: the page already deleted, or still there but hidden.
        QTRY_VERIFY(!alive || !alive->isVisible());
        QCOMPARE(rig.stack->depth(), 1);
    }

    void presetAndSystemRole()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-role"_s}));
        rig.fx.server.route("GET", u"/admin/roles/3/edit"_s)
            .reply(FixtureReply::json({{"data", formData("{'name':'Warehouse Keeper'}", "[1]", true)}}));
        rig.fx.server.route("GET", u"/admin/roles/create"_s).reply(FixtureReply::json({{"data", formData("{}")}}));
        auto *fresh = rig.open(new RoleFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(fresh->saveButton(), 10000);
        // Ticks A first, so that the preset has something to replace.
        fresh->checkBox(u"A"_s)->click();
        fresh->presetChip(u"keeper"_s)->click();
        // A is gone and B was not added, although C needs it: a preset is applied exactly as
        // listed, without following dependencies.
        QCOMPARE(keys(fresh->state().selected), (QStringList{u"C"_s, u"X"_s}));
        QVERIFY(fresh->nameEdit()->isEnabled());

        auto *system = rig.open(new RoleFormPage(rig.services->data(), 3));
        QTRY_VERIFY_WITH_TIMEOUT(system->saveButton(), 10000);
        // A system role can still be opened and has its save button, but its name is locked and
        // the presets are not offered.
        QVERIFY(!system->nameEdit()->isEnabled());
        QVERIFY(!system->presetChip(u"keeper"_s));
        const auto labels = system->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *label) { return label->text() == u"اسم الوظائف الجاهزة ثابت."_s; }));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The empty answer marks a refusal made by the page itself: no POST route is set up, and
        // the test expects no request to be sent.
        QTest::newRow("blank name of a new role") << u"   "_s << QByteArray() << u"اكتب اسم الوظيفة."_s;
        QTest::newRow("field error of name")
            << u"محاسب"_s << QByteArray("{'message':'البيانات غير صالحة','errors':{'name':['الاسم مستخدم']}}")
            << u"الاسم مستخدم"_s;
        // An error on a field other than name is not shown; the general message is. In the row
        // above, the name's own error wins over the message.
        QTest::newRow("message only") << u"محاسب"_s << QByteArray("{'message':'غير مسموح','errors':{'permission':['x']}}")
                                      << u"غير مسموح"_s;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-role"_s}));
        rig.fx.server.route("GET", u"/admin/roles/create"_s).reply(FixtureReply::json({{"data", formData("{}")}}));
        // The status 422 is what makes the answer a refusal; the body supplies the text to show.
        if (!answer.isEmpty())
            rig.fx.server.route("POST", u"/admin/roles"_s).reply(FixtureReply::json(j(answer.constData()), 422));
        auto *page = rig.open(new RoleFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->saveButton(), 10000);
        page->nameEdit()->setText(name);
        page->checkBox(u"X"_s)->click();
        page->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(page->errorLabel()->text(), shown, 10000);
        QVERIFY(page->errorLabel()->isVisibleTo(page));
        // After a refusal the form must be ready for another try: the button works again, and the
        // name, spaces included, and the ticks are as the user left them.
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(page->nameEdit()->text(), name);
        QCOMPARE(keys(page->state().selected), QStringList{u"X"_s});
        QCOMPARE(rig.sent("POST", u"/admin/roles"_s).size(), answer.isEmpty() ? 0 : 1);
    }

    void savedOfflineIsQueued()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-role"_s}));
        rig.fx.server.route("GET", u"/admin/roles/create"_s).reply(FixtureReply::json({{"data", formData("{}")}}));
        rig.stack->replaceAll(new QWidget);
        auto *page = new RoleFormPage(rig.services->data());
        auto pushed = rig.stack->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->saveButton(), 10000);
        page->nameEdit()->setText(u"مراجع"_s);
        // Stopped only after the form has loaded, so the save is the first thing to meet the lost
        // connection.
        rig.fx.server.stop();
        page->saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.fx.data->pending(), 1, 10000);
        QTRY_VERIFY(!rig.alerts->isEmpty());
        QCOMPARE(rig.alerts->lastMessage(), u"لا يوجد اتصال: سيُرسل الحفظ عند عودة الإنترنت."_s);
        // A queued save closes the form just as a sent one does, leaving the plain page at the
        // bottom.
        QTRY_COMPARE(rig.stack->depth(), 1);
        const auto queued = test_support::awaitTask(rig.fx.store->pending());
        QCOMPARE(queued[0].label, u"إضافة وظيفة"_s);
    }

    void matrixShowsChecksAndDashes()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-role"_s}));
        rig.fx.server.route("GET", u"/admin/roles/matrix"_s)
            .reply(FixtureReply::json(j("{'data':{'roles':[{'name':'a','label':'الأول','permissions':{'A':1}},"
                                        "{'name':'b','permissions':['A','B']}],"
                                        "'groups':{'z':{'label':'المخزون','permissions':{'B':{'label':'ب'},'A':{'label':'أ'}}}}}}")));
        auto *page = rig.open(new RolesMatrixPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->view()->content(), 10000);
        // Two roles by two permissions make four cells. Only the first role holds A; the second
        // has a list, which counts as holding nothing, so one cell is held and three are not.
        QCOMPARE(page->findChildren<QLabel *>(u"matrixHeld"_s).size(), 1);
        QCOMPARE(page->findChildren<QLabel *>(u"matrixNotHeld"_s).size(), 3);
    }

    void rendersCardsFormAndMatrix()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}, true));
        QVERIFY(rig.loadDemo());
        auto *cards = rig.open(new RolesPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(cards->view()->content(), 10000);
        // Lets pending layout and paint events run before the picture is taken; the same is done
        // ahead of the other two pictures.
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"roles_cards"_s);
        auto *form = rig.open(new RoleFormPage(rig.services->data(), 7));
        QTRY_VERIFY_WITH_TIMEOUT(form->saveButton(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"roles_form"_s);
        auto *matrix = rig.open(new RolesMatrixPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(matrix->view()->content(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"roles_matrix"_s);
    }
};

// The test class is declared in this .cpp, so its moc output has to be included below; without it
// the class's meta-object would be missing at link time.
QTEST_MAIN(TestRolesPages)
#include "test_roles_pages.moc"
