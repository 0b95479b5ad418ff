/*
 * Drives the admin subscription pages (list, details, and the form that creates or edits a
 * representative) against a fixture HTTP server, and checks what they show, send and queue. Screen
 * tests build their own ScreenRig, script the server's answers with route() before the page opens,
 * wait until the list, history or form exists, then click real widgets and compare the recorded
 * requests. The same pages behave differently for platform administrators and company staff, so
 * several tests run once per mode. For offline cases the server is stopped after the page has
 * loaded, which sends the change to the outbox instead. The last test captures log messages,
 * standard error and stored files to follow where a created password ends up.
 */
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/admin/subscriptions_pages.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/tables/auto_table.h"
#include <QLineEdit>
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace admin;
using test_support::ScreenRig;

namespace {

// The two rows are chosen so that their fields disagree. Row 11 has is_active 0 but is_enabled
// '1', so the state chip reveals which flag a mode reads; row 12 has a null name, so its phone
// must stand in. Numbers, strings and booleans are mixed as flag values on purpose of coverage: 0,
// '1', true and 0. A last_page of 2 gives the pager something to count.
const char listAnswer[] = "{'data':{'data':[{'id':11,'name':'فهد','phone':'0551','company_id':3,'code_id':5,"
                          "'login_counter':'7','last_login_at':'2025-03-01 09:15:00','end_date':'2025-12-31',"
                          "'is_active':0,'is_enabled':'1'},"
                          "{'id':12,'name':null,'phone':'0552','code_id':4,'is_active':true,'is_enabled':0}],"
                          "'current_page':1,'last_page':2}}";

// Everything written to the process's standard error (Qt's messages included)
// while it lives.
class StderrCapture {
public:
    // Points descriptor 2 at a temporary file, so text written by C stdio, by Qt or straight to
    // the descriptor lands there. The original descriptor is kept in m_saved for restore().
    StderrCapture()
    {
        // The file has to be open before handle() is used below, since an unopened QTemporaryFile
        // has no descriptor to duplicate.
        m_file.open();
        // Flushed before the switch, so text buffered earlier still goes to the real standard
        // error and is not counted as captured.
        std::fflush(stderr);
        // The duplicate must be taken before dup2() replaces descriptor 2; afterwards the original
        // target could not be reached again.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Puts standard error back even when a failed check returns from the test before finish() was
    // called. The destructor body runs before m_file is destroyed, so the descriptor is switched
    // away while the file still exists.
    ~StderrCapture() { restore(); }

    // Ends the capture and returns the bytes written since construction. Output produced after
    // this call goes to the real standard error again.
    QByteArray finish()
    {
        // Restoring first also flushes stdio, so text still in its buffer reaches the file before
        // it is read.
        restore();
        // The duplicated descriptor shares its file offset with m_file, so after the writes the
        // position is at the end; without the seek readAll() would miss the captured text.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // Makes a second call harmless: finish() restores, and the destructor then finds -1 and
        // does nothing.
        if (m_saved < 0)
            return;
        // Pending text belongs to the capture, so it is flushed while descriptor 2 still leads to
        // the temporary file.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // Marks the saved descriptor as closed, so its number, which the system may hand out
        // again, is not used twice.
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // Holds the duplicate of the original standard error while the capture is active, and -1
    // otherwise.
    int m_saved = -1;
};

// Signs the rig's administrator in again as a company's staff (company mode).
void becomeCompanyStaff(ScreenRig &rig)
{
    // Starts from the server's current record and changes the company alone, so the other fields,
    // such as the permissions given to start(), stay as they were. The new record reaches the
    // client through the login that follows, which is why setAdmin() comes first.
    Json record = rig.fx.server.adminRecord();
    record["company_id"] = 3;
    rig.fx.server.setAdmin(u"operator@korvane.test"_s, u"secret"_s, record);
    test_support::awaitTask(rig.auth->login(u"operator@korvane.test"_s, u"secret"_s));
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, the
// partner fills a table first and the slot then runs once per row, reading its columns by name
// with QFETCH; the column names and types must therefore match in both.
class TestSubscriptionsPages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test, so the shared screen setup is done before a
    // widget is built.
    void initTestCase() { test_support::prepareScreens(); }

    // Company mode needs both conditions: an administrator who is not super and who has a company.
    // The first row drops one condition and the last row the other, so each is shown to matter by
    // itself.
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

    // Pins the fallbacks of a list row. A company_id outranks a code_id when both are present, and
    // with neither the type is the trial label. The phone replaces a null name but not an empty
    // one, so the row with '' and phone 0553 shows an empty name. The login time is cut to its
    // date, and a missing one becomes a dash.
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
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s, u"Edit-subscription"_s}));
        Json record = rig.fx.server.adminRecord();
        // A default Json is null, so the platform row explicitly clears the company whatever the
        // fixture's record held.
        record["company_id"] = company ? Json(3) : Json();
        rig.fx.server.setAdmin(u"operator@korvane.test"_s, u"secret"_s, record);
        test_support::awaitTask(rig.auth->login(u"operator@korvane.test"_s, u"secret"_s));
        rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        // The two placeholders let one route answer both activate/11 and enabling/11; the check on
        // togglePath below tells which of them the page really called.
        rig.fx.server.route("GET", u"/admin/subscriptions/{way}/{id}"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new SubscriptionsPage(*rig.services));
        // The list arrives asynchronously, so the pointers are tested in order until both exist;
        // reading table() earlier could go through a null list.
        QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->table(), 10000);
        QCOMPARE(page->companyMode(), company);
        ResourceList *list = page->list();
        ZvTable *table = list->table();
        // The platform view has one column more than the company view. The state chip is in the
        // last column of each, hence index 6 of 7 or index 5 of 6 further down.
        QCOMPARE(table->columns().size(), company ? 6 : 7);
        QCOMPARE(table->columns()[0].label, company ? u"المندوب"_s : u"المشترك"_s);
        QCOMPARE(list->pager()->text(), u"صفحة 1 من 2"_s);
        auto *state = qobject_cast<StatusChip *>(table->cell(0, company ? 5 : 6));
        // The cast gives null when the cell holds some other widget, so this stops the test before
        // the label is read.
        QVERIFY(state);
        // Both modes look at the same row 11: the company view reads is_enabled '1' and shows it
        // as active, while the platform view reads is_active 0 and shows it as disabled.
        QCOMPARE(state->label(), company ? u"فعّال"_s : u"معطّل"_s);
        QCOMPARE(list->headerButtons().size(), 1);
        QCOMPARE(list->headerButtons()[0]->text(), u"تصدير Excel"_s);
        // Forgets the requests made by the login and the page load, so the counts that follow
        // cover the button clicks alone.
        rig.fx.server.clearRequests();
        // In a row's trailing cell, button 0 switches the state and button 1 deletes. The switch
        // is sent as a GET, which is why the GET log is searched.
        table->trailingCell(0)->findChildren<QToolButton *>()[0]->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", togglePath).size(), 1, 10000);
        // Without Delete-subscription the delete button asks nothing and sends nothing.
        table->trailingCell(0)->findChildren<QToolButton *>()[1]->click();
        // Absence can't be awaited, so the test watches for a fixed 200 ms. The dialog check after
        // it shows that the click stopped before the question, not merely before the request.
        QVERIFY(rig.noRequestWithin(200, "DELETE", u"/admin/subscriptions/11"_s));
        QVERIFY(ConfirmDialog::openIn(rig.root.get()).isEmpty());
        QCOMPARE(rig.sent("DELETE", u"/admin/subscriptions/11"_s).size(), 0);
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), company ? u"subscriptions_company"_s : u"subscriptions_platform"_s);
    }

    // Uses the second row, whose name is null, so the question has to quote the phone 0552. The
    // DELETE must then carry id 12, which shows that the button is tied to its own row.
    void deleteAsksWithTheDisplayName()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Delete-subscription"_s}));
        rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        rig.fx.server.route("DELETE", u"/admin/subscriptions/12"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new SubscriptionsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->table(), 10000);
        // This rig has neither of the permissions granted in the test of the two modes, and here
        // the export button is absent.
        QVERIFY(page->list()->headerButtons().isEmpty());
        page->list()->table()->trailingCell(1)->findChildren<QToolButton *>()[1]->click();
        ConfirmDialog *dialog = rig.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), u"سيُحذف \"0552\"."_s);
        dialog->answer(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("DELETE", u"/admin/subscriptions/12"_s).size(), 1, 10000);
    }

    // The details: the data rows, the note form with Edit-subscription, the
    // history; the rename in platform mode, sent trimmed, spaces send nothing.
    void detailsRename_data()
    {
        QTest::addColumn<QString>("typed");
        // Two empty values carry meaning in this table: an empty byte array here means that no
        // request may leave, and a null typed text means that the dialog is cancelled instead of
        // confirmed.
        QTest::addColumn<QByteArray>("sent");   // empty: nothing
        QTest::newRow("trimmed") << u"  فهد العتيبي "_s << QByteArray("{'name':'فهد العتيبي'}");
        QTest::newRow("spaces only") << u"   "_s << QByteArray();
        QTest::newRow("cancelled") << QString() << QByteArray();
    }
    void detailsRename()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        ScreenRig rig;
        QVERIFY(rig.start({u"Edit-subscription"_s}));
        // The name is null and the start date carries a time and a zone, so the title must fall
        // back to the phone and the date must be shortened. The history comes wrapped in its own
        // data object, as a paged answer would.
        rig.fx.server.route("GET", u"/admin/subscriptions/12"_s)
            .reply(FixtureReply::json(j("{'data':{'subscription':{'name':null,'phone':'0552','imei':'35-1','start_date':"
                                        "'2025-01-01T00:00:00Z','login_counter':'4','note':'قديمة'},"
                                        "'subscription_history':{'data':[{'id':1,'code':'A-1'}]}}}")));
        rig.fx.server.route("PUT", u"/admin/subscriptions/update-name/12"_s).reply(FixtureReply::json(j("{}")));
        // A plain widget goes underneath first, so the details page is pushed on top of another
        // page and has somewhere to return to.
        rig.stack->replaceAll(new QWidget);
        auto *page = new SubscriptionDetailsPage(*rig.services, j("{'id':12,'name':null,'phone':'0552'}"));
        auto pushed = rig.stack->push(page);
        // The history is built from the server's answer, so its presence is the signal that the
        // rows below hold loaded values rather than those of the row passed to the constructor.
        QTRY_VERIFY_WITH_TIMEOUT(page->history(), 10000);
        QCOMPARE(page->title(), u"0552"_s);
        QCOMPARE(page->infoRows().size(), 9);
        // Row 0 shows a dash, although the title of the same page falls back to the phone: the
        // replacement applies to the title, not to this row.
        QCOMPARE(page->infoRows()[0]->shownValue(), u"—"_s);
        QCOMPARE(page->infoRows()[3]->shownValue(), u"2025-01-01"_s);   // the date alone, copied as written
        QCOMPARE(page->infoRows()[6]->shownValue(), u"4"_s);
        QVERIFY(page->findChild<FormPanel *>(u"noteForm"_s));
        auto *rename = page->findChild<QPushButton *>(u"renameSubscription"_s);
        QVERIFY(rename);
        // The password reset belongs to company mode, so it must be absent where the rename is
        // offered.
        QVERIFY(!page->findChild<QPushButton *>(u"resetPassword"_s));
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"subscription_details_platform"_s);
        rename->click();
        QTRY_COMPARE(TextPromptDialog::openIn(rig.root.get()).size(), 1);
        TextPromptDialog *dialog = TextPromptDialog::openIn(rig.root.get()).first();
        // The prompt starts with the display name, so for a null name it is prefilled with the
        // phone.
        QCOMPARE(dialog->field()->text(), u"0552"_s);
        // isNull() rather than isEmpty(): only the row built from QString() counts as cancelled,
        // while typed text, even blank, goes through the confirm button.
        if (typed.isNull()) {
            dialog->cancelButton()->click();
        } else {
            dialog->field()->setText(typed);
            dialog->confirmButton()->click();
        }
        if (sent.isEmpty()) {
            // Covers both quiet cases, the cancelled prompt and the text of three spaces, which
            // trims to nothing. The wait gives a wrongly sent request time to show up.
            QVERIFY(rig.noRequestWithin(200, "PUT", u"/admin/subscriptions/update-name/12"_s));
            QCOMPARE(rig.sent("PUT", u"/admin/subscriptions/update-name/12"_s).size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig.sent("PUT", u"/admin/subscriptions/update-name/12"_s).size(), 1, 10000);
            QCOMPARE(rig.sent("PUT", u"/admin/subscriptions/update-name/12"_s)[0].json(), j(sent.constData()));
        }
    }

    // Company mode: the password goes as typed; the unbinding asks first, not as a danger.
    void detailsRepresentativeTools()
    {
        // Signs in a second time with a company set, because the mode follows from the signed-in
        // administrator. Edit-subscription is not granted, so the note form must be missing as
        // well.
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        Json record = rig.fx.server.adminRecord();
        record["company_id"] = 3;
        rig.fx.server.setAdmin(u"operator@korvane.test"_s, u"secret"_s, record);
        test_support::awaitTask(rig.auth->login(u"operator@korvane.test"_s, u"secret"_s));
        rig.fx.server.route("GET", u"/admin/subscriptions/11"_s)
            .reply(FixtureReply::json(j("{'data':{'subscription':{'name':'فهد'},'subscription_history':'x'}}")));
        rig.fx.server.route("POST", u"/admin/subscriptions/11/reset-password"_s).reply(FixtureReply::json(j("{}")));
        rig.fx.server.route("POST", u"/admin/subscriptions/11/unbind-device"_s).reply(FixtureReply::json(j("{}")));
        rig.stack->replaceAll(new QWidget);
        auto *page = new SubscriptionDetailsPage(*rig.services, j("{'id':11,'name':'فهد'}"));
        auto pushed = rig.stack->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->history(), 10000);
        QVERIFY(!page->findChild<FormPanel *>(u"noteForm"_s));
        QVERIFY(!page->findChild<QPushButton *>(u"renameSubscription"_s));
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"subscription_details_company"_s);
        page->findChild<QPushButton *>(u"resetPassword"_s)->click();
        QTRY_COMPARE(TextPromptDialog::openIn(rig.root.get()).size(), 1);
        TextPromptDialog *prompt = TextPromptDialog::openIn(rig.root.get()).first();
        QCOMPARE(prompt->label(), u"كلمة المرور (6 أحرف على الأقل)"_s);
        prompt->field()->setText(u"  ab "_s);
        prompt->confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("POST", u"/admin/subscriptions/11/reset-password"_s).size(), 1, 10000);
        // The blanks at both ends survive: two in front and one behind arrive unchanged. A name is
        // trimmed before sending, but trimming a password would change it.
        QCOMPARE(rig.sent("POST", u"/admin/subscriptions/11/reset-password"_s)[0].json(), j("{'password':'  ab '}"));

        page->findChild<QPushButton *>(u"unbindDevice"_s)->click();
        ConfirmDialog *dialog = rig.dialog();
        QVERIFY(dialog);
        // The title, the button text and the missing danger style are checked together, because
        // the shared confirm dialog is also used for deletion and has to be worded separately for
        // this action.
        QCOMPARE(dialog->title(), u"فك ارتباط الجهاز"_s);
        QCOMPARE(dialog->confirmButton()->text(), u"فك الارتباط"_s);
        QVERIFY(!dialog->danger());
        dialog->answer(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("POST", u"/admin/subscriptions/11/unbind-device"_s).size(), 1, 10000);
    }

    // The details are taken only from an object under flash.rep_created. A missing password still
    // gives its line, with an empty value after the label, whereas a plain string or a missing
    // flash gives no list, and therefore no dialog.
    void createdDetails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("details");   // null: no dialog
        QTest::newRow("phone and password") << QByteArray("{'flash':{'rep_created':{'phone':'0551','password':'Xy7'},'success':'تم'}}")
                                            << u"الهاتف: 0551\nكلمة المرور: Xy7"_s;
        QTest::newRow("without a password") << QByteArray("{'flash':{'rep_created':{'phone':'0551'}}}")
                                            << u"الهاتف: 0551\nكلمة المرور: "_s;
        QTest::newRow("as text") << QByteArray("{'flash':{'rep_created':'0551 / Xy7'}}") << QString();
        QTest::newRow("no flash") << QByteArray("{'data':{}}") << QString();
    }
    void createdDetails()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, details);
        const std::optional<QList<NoticeLine>> shown = RepFormPage::createdDetails(j(answer.constData()));
        // A null expectation stands for an empty optional, so this line compares presence and the
        // loop below compares content.
        QCOMPARE(shown.has_value(), !details.isNull());
        if (shown) {
            QStringList lines;
            // Joins each label and value with a colon and the lines with a newline, so a whole
            // list can be compared with one expected string.
            for (const NoticeLine &line : *shown)
                lines << line.label + u": "_s + line.value;
            QCOMPARE(lines.join(u'\n'), details);
        }
    }

    // A sent creation shows the details until "تم"; only then the toast (the
    // server's text, never the details) and the page closes. Queued: no dialog.
    void creationShowsTheDetailsOnce_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("sent") << false;
        QTest::newRow("queued") << true;
    }
    void creationShowsTheDetailsOnce()
    {
        QFETCH(bool, offline);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        rig.fx.server.route("POST", u"/admin/subscriptions/reps"_s)
            .reply(FixtureReply::json(j("{'flash':{'rep_created':{'phone':'0551','password':'Xy7-q2'},'success':'تمت إضافة المندوب'}}")));
        rig.stack->replaceAll(new QWidget);
        auto *page = new RepFormPage(rig.services->data());
        QPointer<RepFormPage> alive(page);
        auto pushed = rig.stack->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        auto *form = qobject_cast<FormPanel *>(page->form());
        QVERIFY(form);
        // A new representative gets no route field; the edit form does send route_name, as
        // editSendsTheProfile() shows.
        QVERIFY(!form->fieldBox(u"route_name"_s));
        form->lineEdit(u"name"_s)->setText(u"ماجد"_s);
        form->lineEdit(u"phone"_s)->setText(u"0551"_s);
        // The leading blank is deliberate: it must reach the server in both password fields, while
        // the dialog must show the password from the server's answer, which has none.
        form->lineEdit(u"password"_s)->setText(u" Xy7-q2"_s);
        form->lineEdit(u"password_confirmation"_s)->setText(u" Xy7-q2"_s);
        // Stopped only after the form has loaded and been filled, so the failure hits the
        // submission itself and the change goes to the outbox.
        if (offline)
            rig.fx.server.stop();
        form->submitButton()->click();
        if (offline) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.fx.data->pending(), 1, 10000);
            // A queued creation closes the page at once, leaving only the base widget. No answer
            // has come, so there are no details to show.
            QTRY_COMPARE(rig.stack->depth(), 1);
            QVERIFY(NoticeDialog::openIn(rig.root.get()).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(NoticeDialog::openIn(rig.root.get()).size(), 1, 10000);
        const FixtureRequest sent = rig.sent("POST", u"/admin/subscriptions/reps"_s).first();
        QCOMPARE(sent.json(), j("{'name':'ماجد','phone':'0551','password':' Xy7-q2','password_confirmation':' Xy7-q2'}"));
        NoticeDialog *dialog = NoticeDialog::openIn(rig.root.get()).first();
        QCOMPARE(dialog->detail(), u"الهاتف: 0551\nكلمة المرور: Xy7-q2"_s);
        // The password is copied as it is, without the marks that would make it fail.
        QCOMPARE(dialog->lines().size(), 2);
        QCOMPARE(dialog->lines().last()->valueLabel()->text(), u"Xy7-q2"_s);
        // Once things have settled the depth must still be 2, the base widget plus the form: the
        // page may not close behind the open dialog.
        QVERIFY(rig.settle());
        QCOMPARE(rig.stack->depth(), 2);
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"rep_created_dialog"_s);
        // Closing the notice is what releases the rest: the page leaves the stack, and the
        // server's success text appears as an alert.
        dialog->button()->click();
        QTRY_COMPARE(rig.stack->depth(), 1);
        QTRY_VERIFY(!rig.alerts->isEmpty());
        QCOMPARE(rig.alerts->lastMessage(), u"تمت إضافة المندوب"_s);
        // Goes through the whole list of alerts, not just the last one, and looks for the start of
        // the password so that a shortened copy is noticed too.
        for (const auto &entry : rig.alerts->entries)
            QVERIFY(!entry.message.contains(u"Xy7"_s));
    }

    // Passing a row to the constructor turns the same form into an edit: it gets the edit title,
    // loses the password field and sends a PUT to the row's own profile path.
    void editSendsTheProfile()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        rig.fx.server.route("PUT", u"/admin/subscriptions/11/profile"_s).reply(FixtureReply::json(j("{}")));
        auto *page = rig.open(new RepFormPage(rig.services->data(), j("{'id':11,'name':'فهد','phone':'0551','route_name':'الشمال','is_enabled':1}")));
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        auto *form = qobject_cast<FormPanel *>(page->form());
        QCOMPARE(page->title(), u"تعديل مندوب"_s);
        QVERIFY(!form->fieldBox(u"password"_s));
        form->lineEdit(u"plate_number"_s)->setText(u" أ ب ج 123 "_s);
        form->submitButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("PUT", u"/admin/subscriptions/11/profile"_s).size(), 1, 10000);
        // The body holds the five profile fields. The plate loses its outer blanks but keeps the
        // inner ones, the untouched vehicle number goes as an empty string, and id and is_enabled
        // from the row are not sent.
        QCOMPARE(rig.sent("PUT", u"/admin/subscriptions/11/profile"_s)[0].json(),
                 j("{'name':'فهد','phone':'0551','route_name':'الشمال','vehicle_number':'','plate_number':'أ ب ج 123'}"));
        QVERIFY(NoticeDialog::openIn(rig.root.get()).isEmpty());
    }

    // Offline every change is kept in the outbox under its own label, and the
    // standard queued wording names it.
    void everyActionIsQueuedUnderItsLabel_data()
    {
        // The action column picks the clicks in the test below, and company picks the account that
        // is offered them. The state switch appears twice because its path depends on the mode,
        // and its label contains the row's name, unlike the fixed labels. runAction is false for
        // the three actions that are submitted through a form: note, create and edit.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("runAction");   // announced with the label; else the form's wording
        QTest::newRow("rename") << u"rename"_s << false << u"تعديل اسم مشترك"_s
                                << u"/admin/subscriptions/update-name/11"_s << true;
        QTest::newRow("note") << u"note"_s << false << u"حفظ ملاحظة"_s << u"/admin/admins/subscription/11/add-note"_s
                              << false;
        QTest::newRow("new password") << u"password"_s << true << u"تغيير كلمة مرور مندوب"_s
                                      << u"/admin/subscriptions/11/reset-password"_s << true;
        QTest::newRow("unbind") << u"unbind"_s << true << u"فك ارتباط جهاز"_s << u"/admin/subscriptions/11/unbind-device"_s
                                << true;
        QTest::newRow("activate") << u"toggle"_s << false << u"تغيير حالة فهد"_s << u"/admin/subscriptions/activate/11"_s
                                  << true;
        QTest::newRow("enable") << u"toggle"_s << true << u"تغيير حالة فهد"_s << u"/admin/subscriptions/enabling/11"_s
                                << true;
        QTest::newRow("delete") << u"delete"_s << false << u"حذف مشترك"_s << u"/admin/subscriptions/11"_s << true;
        QTest::newRow("create") << u"create"_s << true << u"إضافة مندوب"_s << u"/admin/subscriptions/reps"_s << false;
        QTest::newRow("edit") << u"edit"_s << true << u"تعديل مندوب"_s << u"/admin/subscriptions/11/profile"_s << false;
    }

    void everyActionIsQueuedUnderItsLabel()
    {
        QFETCH(QString, action);
        QFETCH(bool, company);
        QFETCH(QString, label);
        QFETCH(QString, path);
        QFETCH(bool, runAction);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s, u"Edit-subscription"_s, u"Delete-subscription"_s}));
        // Has to happen before the page is built and while the server still answers, since it
        // performs a real login.
        if (company)
            becomeCompanyStaff(rig);
        auto &server = rig.fx.server;
        server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        server.route("GET", u"/admin/subscriptions/11"_s)
            .reply(FixtureReply::json(j("{'data':{'subscription':{'name':'فهد','note':''},'subscription_history':[]}}")));
        const Json row = j("{'id':11,'name':'فهد','phone':'0551'}");
        QWidget *page = nullptr;
        // The push happens in just one branch, so its result is kept in an optional that outlives
        // that branch. decltype does not evaluate the call, so naming the still null page here
        // pushes nothing.
        std::optional<decltype(rig.stack->push(page))> pushed;
        if (action == u"toggle"_s || action == u"delete"_s) {
            auto *list = rig.open(new SubscriptionsPage(*rig.services));
            // Also waits for a line, because the buttons clicked later belong to row 0 and do not
            // exist in an empty table.
            QTRY_VERIFY_WITH_TIMEOUT(list->list() && list->list()->table() && list->list()->table()->lineCount() > 0, 10000);
            page = list;
        } else {
            rig.stack->replaceAll(new QWidget);
            if (action == u"create"_s)
                page = new RepFormPage(rig.services->data());
            else if (action == u"edit"_s)
                page = new RepFormPage(rig.services->data(), row);
            else
                page = new SubscriptionDetailsPage(*rig.services, row);
            pushed.emplace(rig.stack->push(page));
            // The two kinds of page report readiness differently: the representative form through
            // form(), the details page through history().
            if (auto *form = qobject_cast<RepFormPage *>(page))
                QTRY_VERIFY_WITH_TIMEOUT(form->form(), 10000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SubscriptionDetailsPage *>(page)->history(), 10000);
        }
        // The page needed the server to load; from here on it is gone, so whatever the action
        // sends can only be queued.
        server.stop();

        if (action == u"toggle"_s) {
            qobject_cast<SubscriptionsPage *>(page)->list()->table()->trailingCell(0)->findChildren<QToolButton *>()[0]->click();
        } else if (action == u"delete"_s) {
            qobject_cast<SubscriptionsPage *>(page)->list()->table()->trailingCell(0)->findChildren<QToolButton *>()[1]->click();
            ConfirmDialog *dialog = rig.dialog();
            QVERIFY(dialog);
            dialog->answer(true);
        } else if (action == u"create"_s || action == u"edit"_s) {
            auto *form = qobject_cast<FormPanel *>(qobject_cast<RepFormPage *>(page)->form());
            // Only creation needs its fields filled in; the edit form already holds the row's
            // values and is submitted as it stands.
            if (action == u"create"_s) {
                form->lineEdit(u"name"_s)->setText(u"ماجد"_s);
                form->lineEdit(u"phone"_s)->setText(u"0552"_s);
                form->lineEdit(u"password"_s)->setText(u"Secret-99"_s);
                form->lineEdit(u"password_confirmation"_s)->setText(u"Secret-99"_s);
            }
            form->submitButton()->click();
        } else if (action == u"note"_s) {
            auto *note = page->findChild<FormPanel *>(u"noteForm"_s);
            note->textEdit(u"note"_s)->setPlainText(u"اتصل به صباحاً"_s);
            note->submitButton()->click();
        } else if (action == u"unbind"_s) {
            page->findChild<QPushButton *>(u"unbindDevice"_s)->click();
            ConfirmDialog *dialog = rig.dialog();
            QVERIFY(dialog);
            dialog->answer(true);
        } else {
            // Rename and password reset open the same kind of prompt, so one branch serves both
            // and only the button differs. The text typed below suits either of them.
            page->findChild<QPushButton *>(action == u"rename"_s ? u"renameSubscription"_s : u"resetPassword"_s)->click();
            QTRY_COMPARE(TextPromptDialog::openIn(rig.root.get()).size(), 1);
            TextPromptDialog *prompt = TextPromptDialog::openIn(rig.root.get()).first();
            prompt->field()->setText(u"جديد-1"_s);
            prompt->confirmButton()->click();
        }
        // Waits for the counter first, then reads the stored entries, so the label and path are
        // checked on what the outbox really holds.
        QTRY_COMPARE_WITH_TIMEOUT(rig.fx.data->pending(), 1, 10000);
        const auto queued = test_support::awaitTask(rig.fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, label);
        QCOMPARE(queued[0].path, path);
        QTRY_VERIFY(!rig.alerts->isEmpty());
        // Actions started from a button name their label in the message, while forms use one fixed
        // wording, so the label is not expected there.
        QCOMPARE(rig.alerts->lastMessage(), runAction ? form_kit::actionQueuedMessage(label)
                                                      : QString::fromUtf16(form_kit::queuedMessage));
    }

    // The one-time password of a sent creation is shown in the notice and goes
    // nowhere else: no alert, nothing the device stores, nothing on stderr.
    void theCreatedPasswordGoesNowhereElse()
    {
        // The server answers with a different password from the one typed into the form, so a
        // match found later tells which of the two got out.
        const QString password = u"Kv-7731-zq"_s;
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        becomeCompanyStaff(rig);
        rig.fx.server.route("POST", u"/admin/subscriptions/reps"_s)
            .reply(FixtureReply::json(j("{'flash':{'rep_created':{'phone':'0551','password':'Kv-7731-zq'},"
                                        "'success':'تمت إضافة المندوب'}}")));
        rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json(j(listAnswer)));
        QList<QString> messages;
        // qInstallMessageHandler() takes a plain function pointer, so the lambda can't capture the
        // local list and reaches it through this static pointer instead.
        static QList<QString> *collected = nullptr;
        collected = &messages;
        // The handler collects messages without passing them on, so Qt's log is checked through
        // the list, and the standard error capture covers what is written there by other means.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (collected)
                collected->append(text);
        });
        StderrCapture stderrText;
        // The list is opened underneath the form, so that the creation also triggers a reload
        // whose answer is written to the device's cache before the files are scanned.
        auto *list = rig.open(new SubscriptionsPage(*rig.services));
        QTRY_VERIFY_WITH_TIMEOUT(list->list() && list->list()->table(), 10000);
        auto *page = new RepFormPage(rig.services->data());
        auto pushed = rig.stack->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->form(), 10000);
        auto *form = qobject_cast<FormPanel *>(page->form());
        form->lineEdit(u"name"_s)->setText(u"ماجد"_s);
        form->lineEdit(u"phone"_s)->setText(u"0551"_s);
        form->lineEdit(u"password"_s)->setText(u"typed-pass-1"_s);
        form->lineEdit(u"password_confirmation"_s)->setText(u"typed-pass-1"_s);
        form->submitButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(NoticeDialog::openIn(rig.root.get()).size(), 1, 10000);
        // Proves that the password did arrive and was displayed; without this the searches below
        // would pass even if it had never reached the client.
        QVERIFY(NoticeDialog::openIn(rig.root.get()).first()->detail().contains(password));
        NoticeDialog::openIn(rig.root.get()).first()->button()->click();
        QTRY_COMPARE(rig.stack->depth(), 1);
        QTRY_VERIFY(!rig.alerts->isEmpty());
        // The list reloads after the change: its answer is cached like any other.
        QVERIFY(rig.settle());
        // Standard error is restored before the checks, so their failure messages are printed
        // normally. The handler goes back before the pointer is cleared, and both happen before
        // the local list goes out of scope.
        const QByteArray written = stderrText.finish();
        qInstallMessageHandler(previous);
        collected = nullptr;

        for (const auto &entry : rig.alerts->entries) {
            QVERIFY2(!entry.message.contains(password), qPrintable(entry.message));
            QVERIFY(!entry.title.contains(password));
        }
        QVERIFY(!written.contains(password.toUtf8()));
        QVERIFY(!written.contains("typed-pass-1"));
        for (const QString &message : messages)
            QVERIFY(!message.contains(password));
        // Every byte the device keeps: the database and its journal files.
        QDirIterator files(rig.fx.folder.path(), QDir::Files, QDirIterator::Subdirectories);
        // Counts the files read, because an empty folder would skip the loop and let the test pass
        // without looking at anything.
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++scanned;
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(file.fileName()));
            // Looks for the text in UTF-16 too, the form in which a QString sits in memory. Each
            // of the ten characters takes two bytes, so the pattern is 20 bytes long, which the
            // UTF-8 search above could not match.
            const QByteArray wide(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
            QVERIFY2(!bytes.contains(wide), qPrintable(file.fileName()));
        }
        QVERIFY(scanned > 0);
        // The creation was delivered, so no copy of it, with the typed password inside, may be
        // waiting in the outbox.
        QCOMPARE(rig.fx.data->pending(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file, so the generated code has to be
// compiled here, where the class is visible.
QTEST_MAIN(TestSubscriptionsPages)
#include "test_subscriptions_pages.moc"
