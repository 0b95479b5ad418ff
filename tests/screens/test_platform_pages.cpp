/*
 * Checks the administration pages at two levels: small functions that turn server answers into
 * labels, options, fields and log cells, and whole pages opened in a ScreenRig. Page tests that
 * script the server set up its routes before opening the page, wait until its table or form
 * exists, act on the widgets as a user would, and compare the recorded requests with the expected
 * JSON. Every page test builds its own rig, so routes, requests and permissions are not shared
 * between rows. The last test walks through the pages with demo data and checks how they look.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "models/text_format.h"
#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/admin/platform_pages.h"
#include "look_check.h"
#include "screenshots.h"
#include "test_paths.h"
#include "typing.h"
#include "theme/ds/app_theme.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace admin;
using test_support::ScreenRig;

namespace {

QList<FixtureRequest> settle(ScreenRig &rig, QByteArrayView method, const QString &path)
{
    // The result of the wait is dropped on purpose: after a timeout the returned list is empty and
    // the caller's size check reports the failure.
    static_cast<void>(QTest::qWaitFor([&] { return !rig.sent(method, path).isEmpty(); }, 10000));
    return rig.sent(method, path);
}

// Recipients 11, 12 and 13 stand at positions 0, 1 and 2, which the tick steps below refer to. The
// middle one has no name, so its label has to fall back to the phone.
const char recipientsAnswer[] = "{'data':{'data':[{'id':11,'name':'فهد','phone':'0551'},{'id':12,'phone':'0552'},"
                                "{'id':13,'name':'ماجد','phone':'0553'}],'current_page':1,'last_page':4}}";

} // namespace

class TestPlatformPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    void recipientLabel_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::newRow("name and phone") << QByteArray("{'name':'فهد','phone':'0551'}") << u"فهد · 0551"_s;
        // A null name is replaced by the phone, so the phone stands on both sides of the dot.
        QTest::newRow("phone only") << QByteArray("{'name':null,'phone':'0552'}") << u"0552 · 0552"_s;
        // With neither value the separator alone remains; the label is not left empty.
        QTest::newRow("neither") << QByteArray("{}") << u" · "_s;
        // A phone sent as a JSON number is written out as text.
        QTest::newRow("phone as a number") << QByteArray("{'name':'م','phone':553}") << u"م · 553"_s;
    }
    void recipientLabel()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QCOMPARE(platform_pages::recipientLabel(j(row.constData())), label);
    }

    void recipientsFromTheFirstPage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("ids");
        // The entry 7 is not an object and is skipped. last_page says there are more pages, but
        // only the rows in this answer become options.
        QTest::newRow("paged data entry") << QByteArray("{'data':[{'id':1},{'id':2},7],'last_page':3}")
                                          << QStringList{u"1"_s, u"2"_s};
        // A row without an id is left out, since there would be nothing to send for it.
        QTest::newRow("a bare list") << QByteArray("[{'id':5},{'name':'بلا رقم'}]") << QStringList{u"5"_s};
        // A list nested under another key is not searched for; the result is empty.
        QTest::newRow("no list") << QByteArray("{'subscriptions':{'data':[{'id':1}]}}") << QStringList{};
    }
    void recipientsFromTheFirstPage()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, ids);
        QStringList shown;
        for (const Opt &option : platform_pages::recipientOptions(j(data.constData())))
            shown << option.id;
        QCOMPARE(shown, ids);
    }

    void settingField_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("fields");   // key:label:type:fullWidth
        QTest::addColumn<QByteArray>("initial");
        // A textarea becomes type 4 and takes the full width, and a number becomes type 3. An
        // e-mail setting and one without a type both become type 0. Settings b and d have no
        // display text, so the key serves as label.
        QTest::newRow("each type")
            << QByteArray("{'settings':[{'key':'a','display':'أ','type':'textarea','value':'نص'},"
                          "{'key':'b','type':'number','value':14},{'key':'c','display':'ج','type':'email','value':null},"
                          "{'key':'d','value':2.5}]}")
            << QStringList{u"a:أ:4:1"_s, u"b:b:3:0"_s, u"c:ج:0:0"_s, u"d:d:0:0"_s}
            << QByteArray("{'a':'نص','b':14,'c':null,'d':2.5}");
        // The first of two equal keys wins in both the fields and the values, so a key cannot
        // appear twice in the form. An empty key is treated like a missing one.
        QTest::newRow("no key or a repeated key left out")
            << QByteArray("{'settings':[{'display':'بلا مفتاح','value':1},{'key':'a','value':'أول'},{'key':'a','value':'ثان'},"
                          "{'key':'','value':3}]}")
            << QStringList{u"a:a:0:0"_s} << QByteArray("{'a':'أول'}");
        // A value of the wrong shape gives no fields and an empty object instead of an error.
        QTest::newRow("settings not a list") << QByteArray("{'settings':'x'}") << QStringList{} << QByteArray("{}");
    }
    void settingField()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, initial);
        const Json data = j(rows.constData());
        QStringList shown;
        // Each field is flattened to one string so that a row can be compared as a list. The type
        // is written as its enum number, so reordering that enum changes the expected texts.
        for (const FieldSpec &field : platform_pages::settingFields(data))
            shown << u"%1:%2:%3:%4"_s.arg(field.key, field.label).arg(int(field.type)).arg(int(field.fullWidth));
        QCOMPARE(shown, fields);
        // The values keep their JSON types: 14 stays a number and null stays null, not an empty
        // string.
        QCOMPARE(platform_pages::settingValues(data), j(initial.constData()));
    }

    void logCells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("causer");
        // The fraction is dropped together with the Z behind it, the T becomes a space, and only
        // the last part of the class path is shown.
        QTest::newRow("full row") << QByteArray("{'created_at':'2025-01-12T09:14:22.000000Z','subject_type':'App\\\\Models\\\\Company',"
                                                "'subject_id':7,'causer':{'name':'مدير'}}")
                                  << u"2025-01-12 09:14:22"_s << u"Company #7"_s << u"مدير"_s;
        // Without a fraction the Z stays in the text. A subject id sent as text reads the same as
        // a number.
        QTest::newRow("Z time as sent") << QByteArray("{'created_at':'2025-01-12T09:14:22Z','subject_type':'Admin','subject_id':'4'}")
                                        << u"2025-01-12 09:14:22Z"_s << u"Admin #4"_s << u"—"_s;
        // A date too short to hold a time is shown as it came. Missing subject parts become empty
        // text, which leaves the bare " #".
        QTest::newRow("short text, null causer") << QByteArray("{'created_at':'2025','causer':null}") << u"2025"_s << u" #"_s
                                                 << u"—"_s;
        // A causer object without a name gets the same dash as a null causer.
        QTest::newRow("causer without name") << QByteArray("{'created_at':'2025-01-12 10:00:00','causer':{'id':2},'subject_id':3}")
                                             << u"2025-01-12 10:00:00"_s << u" #3"_s << u"—"_s;
    }
    void logCells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, date);
        QFETCH(QString, subject);
        QFETCH(QString, causer);
        const Json value = j(row.constData());
        QCOMPARE(platform_pages::logDate(value), date);
        QCOMPARE(platform_pages::logSubject(value), subject);
        QCOMPARE(platform_pages::logCauser(value), causer);
    }

    // The list loads as a partial load and shows the answer's rows; create and
    // delete follow Create-notification.
    void listFollowsItsPermission_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("sends");
        QTest::newRow("index only") << QStringList{u"Index-notification"_s} << false;
        QTest::newRow("may send") << QStringList{u"Create-notification"_s} << true;
    }
    void listFollowsItsPermission()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, sends);
        ScreenRig rig;
        QVERIFY(rig.start(permissions));
        // The two rows differ on purpose: one has a title per language and a count sent as text,
        // the other a plain title and neither count nor date. The paging total is not a number,
        // and the list must still load.
        rig.fx.server.route("GET", u"/admin/notifications"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'id':4,'title':{'ar':'تحديث','en':'Update'},'total':'1200',"
                                        "'readCount':3,'created_at':'2025-01-05T10:00:00.000000Z'},{'id':5,'title':'صيانة'}],"
                                        "'current_page':1,'last_page':3,'total':'x'}}")));
        auto *page = rig.open(new NotificationsPage(*rig.services));
        // The page has no table until the answer has arrived, so this wait must come before any
        // cell is read.
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        const FixtureRequest load = rig.sent("GET", u"/admin/notifications"_s).first();
        QCOMPARE(load.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        ZvTable *table = page->table();
        QCOMPARE(table->lineCount(), 2);
        // The text '1200' is read as a number and grouped as 1,200.
        QCOMPARE(table->cellText(0, 1), u"1,200"_s);
        QCOMPARE(table->cellText(0, 3), text_format::dateOnly(Json("2025-01-05")));
        // A missing total shows as 0 and not as an empty cell.
        QCOMPARE(table->cellText(1, 1), u"0"_s);
        // Both lookups give null when the control is absent; bool() turns them into the yes or no
        // of the row.
        QCOMPARE(bool(page->findChild<QPushButton *>(u"createNotification"_s)), sends);
        QCOMPARE(bool(table->trailingCell(0)), sends);
        QVERIFY(page->findChild<QToolButton *>(u"refreshNotifications"_s));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("deletes");
        QTest::newRow("confirmed") << u"confirm"_s << 1;
        QTest::newRow("cancelled") << u"cancel"_s << 0;
        // The user confirms, but the page that asked is gone by then, so no request may leave.
        QTest::newRow("confirmed after the page closed") << u"closed"_s << 0;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, deletes);
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-notification"_s}));
        rig.fx.server.route("GET", u"/admin/notifications"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'id':4,'title':'تحديث'}]}}")));
        auto *page = rig.open(new NotificationsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        page->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        ConfirmDialog *dialog = rig.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"حذف الإشعار"_s);
        QCOMPARE(dialog->message(), u"سيُحذف لكل المستلمين."_s);
        // The page is taken off the stack while its dialog is still open, and the dialog is
        // answered afterwards.
        if (answer == u"closed"_s)
            rig.stack->replaceAll(new QWidget);
        // Only "cancel" refuses. The closed row confirms as well, so nothing but the missing page
        // can hold the request back.
        dialog->answer(answer != u"cancel"_s);
        if (deletes) {
            QCOMPARE(settle(rig, "DELETE", u"/admin/notifications/4"_s).size(), 1);
        } else {
            // A request that must not happen cannot be waited for, so the test watches for a short
            // while and then checks the count.
            QVERIFY(rig.noRequestWithin(300, "DELETE", u"/admin/notifications/4"_s));
            QCOMPARE(rig.sent("DELETE", u"/admin/notifications/4"_s).size(), 0);
        }
    }

    // The switch: on sends all_subscriptions 1; off shows the recipients with
    // nothing ticked each time they join.
    void notificationBody_data()
    {
        QTest::addColumn<QStringList>("steps");   // "off", "on", "tick:<n>"
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("switch on") << QStringList{} << QByteArray("{'title_ar':'عنوان','description_ar':'نص','all_subscriptions':1}");
        // Ticks at positions 0 and 2 give ids 11 and 13, sent as text although the answer held
        // numbers.
        QTest::newRow("off with two") << QStringList{u"off"_s, u"tick:0"_s, u"tick:2"_s}
                                      << QByteArray("{'title_ar':'عنوان','description_ar':'نص','subscriptions':['11','13']}");
        // No ticks still sends the key with an empty list, and all_subscriptions is left out.
        QTest::newRow("off with none") << QStringList{u"off"_s}
                                       << QByteArray("{'title_ar':'عنوان','description_ar':'نص','subscriptions':[]}");
        // The tick on position 1 is lost when the switch goes on, so the second "off" starts
        // empty.
        QTest::newRow("off, tick, on, off") << QStringList{u"off"_s, u"tick:1"_s, u"on"_s, u"off"_s}
                                            << QByteArray("{'title_ar':'عنوان','description_ar':'نص','subscriptions':[]}");
    }
    void notificationBody()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, body);
        ScreenRig rig;
        QVERIFY(rig.start({u"Create-notification"_s}));
        rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(recipientsAnswer)));
        rig.fx.server.route("POST", u"/admin/notifications"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new NotificationFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        FormPanel *form = page->form();
        QCOMPARE(form->submitButton()->text(), u"إرسال"_s);
        // The switch starts on, so the recipients have no box in the form yet.
        QVERIFY(!form->fieldBox(u"subscriptions"_s));
        test_support::typeText(form->lineEdit(u"title_ar"_s), u" عنوان "_s);
        test_support::typeText(form->textEdit(u"description_ar"_s), u"نص"_s);
        for (const QString &step : steps) {
            if (step == u"off"_s || step == u"on"_s) {
                // A click only flips the switch, so the steps in a row have to alternate,
                // beginning with "off".
                form->toggle(u"all_subscriptions"_s)->click();
                QCOMPARE(page->state().allSubscriptions, step == u"on"_s);
                QCOMPARE(bool(form->fieldBox(u"subscriptions"_s)), step == u"off"_s);
            } else {
                // mid(5) cuts off "tick:", so "tick:2" clicks the third box.
                form->checkBoxes(u"subscriptions"_s)[step.mid(5).toInt()]->click();
            }
        }
        if (form->fieldBox(u"subscriptions"_s))
            QCOMPARE(form->checkBoxes(u"subscriptions"_s)[1]->text(), u"0552 · 0552"_s);
        // The title is trimmed only in the request; the field keeps the spaces around the text.
        QCOMPARE(form->lineEdit(u"title_ar"_s)->text(), u" عنوان "_s);
        form->submitButton()->click();
        const auto sent = settle(rig, "POST", u"/admin/notifications"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), j(body.constData()));
    }

    void settingsTabsPostToOnePath_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QByteArray>("body");
        // The stored name has a space on each side and is sent without them. trial_days goes out
        // as the text '30' because it was typed, although the server gave the number 14.
        QTest::newRow("general") << 0 << QByteArray("{'site_name':'كورفان','trial_days':'30'}");
        QTest::newRow("texts of the application") << 1 << QByteArray("{'welcome':'أهلاً'}");
        // There is no third tab: 2 selects the general tab with an empty settings list, whose form
        // must still be able to save.
        QTest::newRow("an empty list") << 2 << QByteArray("{}");
    }
    void settingsTabsPostToOnePath()
    {
        QFETCH(int, tab);
        QFETCH(QByteArray, body);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        const QByteArray general = "{'data':{'settings':[{'key':'site_name','display':'الاسم','value':' كورفان '},"
                                   "{'key':'trial_days','type':'number','value':14}]}}";
        rig.fx.server.route("GET", u"/admin/setting"_s)
            .reply(FixtureReply::json(j(tab == 2 ? "{'data':{'settings':[]}}" : general.constData())));
        rig.fx.server.route("GET", u"/admin/setting/app-settings"_s)
            .reply(FixtureReply::json(j("{'data':{'settings':[{'key':'welcome','type':'textarea','value':'أهلاً'}]}}")));
        rig.fx.server.route("POST", u"/admin/setting"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم الحفظ'}}")));
        // Serves only as the target of an unrelated write, which makes the open page load its
        // settings again.
        rig.fx.server.route("POST", u"/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new SettingsPage(rig.services->data()));
        // Both tab contents must exist before their forms can be asked for.
        QTRY_VERIFY(page->general() && page->appTexts());
        // Both tabs load at once, the one behind too.
        QTRY_VERIFY_WITH_TIMEOUT(page->general()->form() && page->appTexts()->form(), 10000);
        QCOMPARE(page->tabs()->tabText(0), u"إعدادات عامة"_s);
        QCOMPARE(page->tabs()->tabText(1), u"نصوص التطبيق"_s);
        QVERIFY(!page->tabs()->tabBar()->expanding());
        QVERIFY(page->tabs()->usesScrollButtons());
        page->tabs()->setCurrentIndex(tab == 1 ? 1 : 0);
        SettingsForm *shown = tab == 1 ? page->appTexts() : page->general();
        QTRY_VERIFY_WITH_TIMEOUT(shown->form(), 10000);
        FormPanel *form = shown->form();
        if (tab == 0) {
            form->lineEdit(u"trial_days"_s)->setText(u"30"_s);
            // A reload keeps what was typed.
            test_support::awaitTask(rig.fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"أخرى"_s, j("{}")));
            // The second GET shows that the unrelated write did cause a reload; without it the
            // check below would pass for the wrong reason.
            QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", u"/admin/setting"_s).size(), 2, 10000);
            QCoreApplication::processEvents();
            QCOMPARE(form->lineEdit(u"trial_days"_s)->text(), u"30"_s);
        }
        QCOMPARE(form->submitButton()->text(), u"حفظ"_s);
        form->submitButton()->click();
        // The texts are loaded from app-settings but saved to the same path as the general
        // settings.
        const auto sent = settle(rig, "POST", u"/admin/setting"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), j(body.constData()));
        QTRY_VERIFY(!rig.alerts->isEmpty());
        // The message comes from the flash entry of the answer, not from a text fixed in the page.
        QCOMPARE(rig.alerts->lastMessage(), u"تم الحفظ"_s);
        // Saving leaves the settings page open instead of going back.
        QCOMPARE(rig.stack->top(), page);
    }

    void logsShowTheirCells()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", u"/admin/logs"_s)
            .reply(FixtureReply::json(j("{'data':{'logs':{'data':[{'created_at':'2025-01-12T09:14:22.000000Z','log_name':'default',"
                                        "'description':'created','subject_type':'App\\\\Models\\\\Company','subject_id':3,"
                                        "'causer':null}],'current_page':1,'last_page':2}}}")));
        auto *page = rig.open(new LogsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(page->table(), 10000);
        // The expected text goes through the same ltr helper as the cell, so the test does not
        // depend on how direction is marked.
        QCOMPARE(page->table()->cellText(0, 0), text_format::ltr(u"2025-01-12 09:14:22"_s));
        QCOMPARE(page->table()->cellText(0, 3), text_format::ltr(u"Company #3"_s));
        QCOMPARE(page->table()->cellText(0, 4), u"—"_s);
        // The log is read-only: the page has no create button and its rows carry no action cell.
        QVERIFY(!page->createButton());
        QVERIFY(!page->table()->trailingCell(0));
    }

    // The profile: the exact request with a blank password, the typed text kept
    // across the reload after the save, and the signed-in administrator unchanged.
    void profileSavesAndKeepsWhatWasTyped()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        // The first answer fills the form and the second serves the reload after the save. They
        // differ in name and phone, so a field overwritten by the reload would show.
        rig.fx.server.route("GET", u"/admin/profile"_s)
            .replies({FixtureReply::json(j("{'data':{'admin':{'name':'مشغل','email':'op@x.test','phone':'0550'}}}")),
                      FixtureReply::json(j("{'data':{'admin':{'name':'من الخادم','email':'op@x.test','phone':''}}}"))});
        rig.fx.server.route("POST", u"/admin/profile"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم التحديث'}}")));
        auto *page = rig.open(new ProfilePage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        // The same panel is used before and after the reload; the test expects the page to keep it
        // and not build a new one.
        FormPanel *form = page->form();
        QCOMPARE(form->lineEdit(u"phone"_s)->text(), u"0550"_s);
        form->lineEdit(u"name"_s)->setText(u" ريم الإدارية "_s);
        // A cleared phone has to be sent as empty text, not left out. The untouched password is
        // sent the same way.
        form->lineEdit(u"phone"_s)->clear();
        form->submitButton()->click();
        const auto sent = settle(rig, "POST", u"/admin/profile"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), j("{'name':'ريم الإدارية','email':'op@x.test','phone':'','password':''}"));
        // Waits for the reload after the save, so that the name is checked when the second answer
        // could have replaced it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", u"/admin/profile"_s).size(), 2, 10000);
        QCoreApplication::processEvents();
        // The spaces around the name are still there, so neither the trimming for the request nor
        // the reload touched the field.
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u" ريم الإدارية "_s);
        // The session keeps the name it had at sign-in; neither the typed name nor the one from
        // the second answer gets into it.
        QCOMPARE(rig.auth->admin()->name, u"مشغل المنصة"_s);
        QCOMPARE(rig.stack->top(), page);
    }

    // Opens the pages one after another in a single rig, so each picture is taken of the page
    // opened last.
    void rendersThePages()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}, true));
        QVERIFY(rig.loadDemo());
        auto *list = rig.open(new NotificationsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(list->table(), 10000);
        // Runs the queued layout and paint work first, so the picture does not catch the page half
        // arranged. The same is done before each picture below.
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"notifications_list"_s);
        auto *form = rig.open(new NotificationFormPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(form->form(), 10000);
        // Switched off so that the picture includes the recipients, which the form otherwise
        // leaves out.
        form->form()->toggle(u"all_subscriptions"_s)->click();
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"notifications_form"_s);
        auto *settings = rig.open(new SettingsPage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(settings->general() && settings->general()->form(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"settings_general"_s);
        // The texts tab has to be brought to the front, since the picture shows only the current
        // tab.
        settings->tabs()->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(settings->appTexts()->form(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"settings_texts"_s);
        auto *logs = rig.open(new LogsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(logs->table(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"logs"_s);
        auto *profile = rig.open(new ProfilePage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(profile->form(), 10000);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(rig.root.get(), u"profile"_s);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPlatformPages)
#include "test_platform_pages.moc"
