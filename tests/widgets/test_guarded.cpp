/*
 * Drives guarded operations, form saves, page actions and report printing through real widgets
 * against a fixture server, and checks what the user is left with: alert, message line, busy
 * state, open or closed form. Each test, and each row of a table, gets its own rig, which carries
 * the root widget, the services and the server. A test sets up its route and its alert log first,
 * then starts the operation, and reads the outcome once the task or the event loop has finished
 * it. Several tests also look in between, while an answer is held back, to see that a second press
 * starts nothing.
 */
#include <algorithm>
#include <stdexcept>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "services_rig.h"
#include "models/invoice_draft.h"
#include "services/invoice_read_exception.h"
#include "services/local_store.h"
#include "services/pdf_report.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_footer.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/report_print.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/sub_page.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

// Both types travel through table columns, which needs them known to the meta-type system. An
// exception_ptr column can carry errors of unrelated types in one table.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(form_kit::SaveOutcome)

namespace {

const QString unexpected = QString::fromUtf16(PanelError::unexpectedMessage);

} // namespace

class TestGuarded : public QObject {
    Q_OBJECT
private slots:
    // A failed check here ends the whole run, since no later test could work without the prepared
    // widgets.
    void initTestCase()
    {
        QVERIFY(test_support::prepareWidgets());
        // Alerts are read once an operation has ended: at the toolkit's own
        // pace an auto-closing card is still open then.
        OverlayLayer::setTimeScale(1);
    }

    // Runs before each row as well as each plain test, so routes, request counts and queued
    // changes never carry over from one row to the next.
    void init()
    {
        m_rig = std::make_unique<ServicesRig>();
        QVERIFY(m_rig->start());
    }

    // Runs after each test or row. The widgets that tests create with new are placed under the
    // root, so they have an owner and need no delete of their own.
    void cleanup() { m_rig.reset(); }

    void everyPanelErrorSpeaksForItself_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AlertKind>("kind");
        const QString offline = u"يحتاج اتصالاً"_s;
        QTest::newRow("server refusal") << std::make_exception_ptr(ApiException(422, u"الكمية أكبر من المتاح"_s))
                                        << u"الكمية أكبر من المتاح"_s << AlertKind(AlertKind::error);
        // The only row whose message comes from the caller: a network failure takes the offline
        // text handed to failureOf, and is a warning where the others are errors.
        QTest::newRow("network failure with an offline text")
            << std::make_exception_ptr(ApiException::network()) << offline << AlertKind(AlertKind::warning);
        // The store error carries two texts. The first is for the user; the second, a technical
        // detail, must not appear in the message.
        QTest::newRow("store") << std::make_exception_ptr(LocalStoreError(u"قاعدة البيانات مقفلة"_s, u"SQLITE_BUSY"_s))
                               << u"قاعدة البيانات مقفلة"_s << AlertKind(AlertKind::error);
        QTest::newRow("invoice reading") << std::make_exception_ptr(InvoiceReadException(u"تعذّرت قراءة الفاتورة"_s))
                                         << u"تعذّرت قراءة الفاتورة"_s << AlertKind(AlertKind::error);
        QTest::newRow("report") << std::make_exception_ptr(PdfReportError(u"الخط غير موجود"_s)) << u"الخط غير موجود"_s
                                << AlertKind(AlertKind::error);
        QTest::newRow("invoice analysis") << std::make_exception_ptr(InvoiceDraftError(u"رد غير مفهوم"_s))
                                          << u"رد غير مفهوم"_s << AlertKind(AlertKind::error);
        // An exception of a type the panel doesn't know may hold paths or other internals, so its
        // own text is replaced by the general message.
        QTest::newRow("anything else hides its text")
            << std::make_exception_ptr(std::runtime_error("open /home/x/db failed")) << unexpected
            << AlertKind(AlertKind::error);
        // An int can be thrown too, and it has no what() to ask. The same general message must
        // come out.
        QTest::newRow("not even an exception") << std::make_exception_ptr(7) << unexpected << AlertKind(AlertKind::error);
    }

    void everyPanelErrorSpeaksForItself()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, message);
        QFETCH(AlertKind, kind);
        const guarded::Failure failure = guarded::failureOf(error, u"يحتاج اتصالاً"_s);
        QCOMPARE(failure.message, message);
        QCOMPARE(failure.kind, kind);
        // messageOf takes no offline text, so the network row can't match there and is left out;
        // for the others both routes must give the same words.
        if (message != u"يحتاج اتصالاً"_s)
            QCOMPARE(PanelError::messageOf(error), message);
    }

    void runEndsTheBusyStateAndShowsTheAlert_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    // Runs one task that either returns 5 or throws, and expects the same busy sequence both
    // times. A failure comes back as an empty optional together with one alert, and doesn't escape
    // as an exception.
    void runEndsTheBusyStateAndShowsTheAlert()
    {
        QFETCH(bool, fails);
        AlertLog alerts(m_rig->root.get());
        QList<bool> busy;
        auto task = guarded::run(
            m_rig->root.get(),
            [fails]() -> QCoro::Task<int> {
                // The pause makes the task suspend, so the failure is thrown after the event loop
                // has resumed it and not during the call that started it.
                const std::chrono::milliseconds pause{10};
                co_await QCoro::sleepFor(pause);
                if (fails)
                    throw LocalStoreError(u"القرص ممتلئ"_s, u"disk full"_s);
                co_return 5;
            },
            {.busy = [&busy](bool on) { busy << on; }});
        const std::optional<int> result = awaitTask(std::move(task));
        // Exactly one "on" and one "off", in that order. A missing "off" after a failure would
        // leave the user's form locked.
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(result.has_value(), !fails);
        QCOMPARE(alerts.size(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(alerts.last().message, u"القرص ممتلئ"_s);
    }

    void aRefusalCanBeTakenOver()
    {
        AlertLog alerts(m_rig->root.get());
        QString seen;
        // For a task without a value, run answers with a bool. The co_return after the throw is
        // never reached, but it makes the lambda a coroutine; without it the exception would leave
        // the plain call before a task existed.
        const bool ok = awaitTask(guarded::run(
            m_rig->root.get(), []() -> QCoro::Task<> { throw ApiException(422, u"راجع"_s, {{u"name"_s, u"مطلوب"_s}}); co_return; },
            {.refused = [&seen](const ApiException &error) {
                // Returning true tells run that the refusal has been dealt with. The result is
                // still false, but no alert appears.
                seen = error.fieldErrors().first().message;
                return true;
            }}));
        QVERIFY(!ok);
        QCOMPARE(seen, u"مطلوب"_s);
        QVERIFY(alerts.isEmpty());
    }

    void actionGoesThroughTheGateway_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("server text") << QByteArray("{'flash':{'success':'تم الترحيل'}}") << u"تم الترحيل"_s;
        // The flash holds an object where a text would be, so the toast falls back to the general
        // wording and the session details stay out of sight.
        QTest::newRow("a flashed object is never toasted")
            << QByteArray("{'flash':{'session':{'device':'pc','at':'2025-01-01'}}}") << u"تم."_s;
    }

    void actionGoesThroughTheGateway()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        AlertLog alerts(m_rig->root.get());
        m_rig->fx.server.route("POST", u"/admin/documents/{id}/post"_s).reply(FixtureReply::json(j(answer.constData())));
        // The page goes into the root's layout, which gives it a parent and places it in the same
        // widget tree that the alert log watches.
        auto *page = new QWidget;
        m_rig->root->layout()->addWidget(page);
        const bool done =
            awaitTask(form_kit::runAction(page, m_rig->services->data(),
                                          {.label = u"ترحيل"_s, .path = u"/admin/documents/3/post"_s}));
        QVERIFY(done);
        QCOMPARE(m_rig->fx.server.lastRequest().rawPath, QByteArray("/admin/documents/3/post"));
        QCOMPARE(alerts.lastMessage(), message);
    }

    // Each row pairs a server answer with the outcome and the one place where its text belongs: a
    // toast for sent and queued, the field or the message line for a refusal. A column that
    // doesn't apply to a row stays empty, except the kind, which is read only when the form
    // closes.
    void aSaveTakesOneOfItsRoads_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<form_kit::SaveOutcome>("outcome");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<AlertKind>("kind");
        QTest::addColumn<QString>("underName");
        QTest::addColumn<QString>("line");
        using enum form_kit::SaveOutcome;
        const QString later = QString::fromUtf16(form_kit::queuedMessage);
        QTest::newRow("sent, with the server's text")
            << QByteArray("{'flash':{'success':'تم حفظ المورد'}}") << 200 << false << sent << u"تم حفظ المورد"_s
            << AlertKind(AlertKind::success) << QString() << QString();
        QTest::newRow("sent, with the form's text") << QByteArray("{}") << 200 << false << sent << u"تم الحفظ."_s
                                                    << AlertKind(AlertKind::success) << QString() << QString();
        // The server is stopped before the save, so the answer and status of this row are never
        // used. The change waits in the queue, and the user is told so.
        QTest::newRow("queued while offline") << QByteArray("{}") << 200 << true << queued << later
                                              << AlertKind(AlertKind::offline) << QString() << QString();
        // Only the name has a box in the form. It shows the first of its two messages; the phone's
        // message has no box to go to and lands on the line. The general 'message' text isn't
        // shown.
        QTest::newRow("refused, messages under their fields and the rest on the line")
            << QByteArray("{'message':'The given data was invalid.',"
                          "'errors':{'name':['الاسم مستخدم','ثانية'],'phone':['الهاتف غير صالح']}}")
            << 422 << false << refused << QString() << AlertKind(AlertKind::error) << u"الاسم مستخدم"_s
            << u"الهاتف غير صالح"_s;
        QTest::newRow("refused, naming no field") << QByteArray("{'message':'المورد موقوف'}") << 409 << false << refused
                                                  << QString() << AlertKind(AlertKind::error) << QString()
                                                  << u"المورد موقوف"_s;
    }

    void aSaveTakesOneOfItsRoads()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, offline);
        QFETCH(form_kit::SaveOutcome, outcome);
        QFETCH(QString, toast);
        QFETCH(AlertKind, kind);
        QFETCH(QString, underName);
        QFETCH(QString, line);
        AlertLog alerts(m_rig->root.get());
        m_rig->fx.server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j(answer.constData()), status));
        // The route is set first and the server stopped afterwards, so the save meets a failed
        // connection and not a refusal.
        if (offline)
            m_rig->fx.server.stop();
        // The stack needs a page below the form: depth 1 is the plain widget, depth 2 the form.
        // Closing the form brings it back to 1, which the checks below count on.
        auto *stack = new PageStack;
        m_rig->root->layout()->addWidget(stack);
        stack->replaceAll(new QWidget);
        auto *name = new FieldBox(u"الاسم"_s);
        // Held by a QPointer because the stack may delete the form when it closes; the refusal
        // branch uses it to prove that the form still exists.
        QPointer<SubPage> form = new SubPage({.title = u"مورد جديد"_s, .body = name});
        auto pushed = stack->push(form);
        QList<bool> busy;
        QStringList lines;
        const form_kit::SaveOutcome ended = awaitTask(form_kit::save(
            form, m_rig->services->data(), {.path = u"/admin/suppliers"_s,
                   .label = u"إضافة مورد"_s,
                   .body = Json{{"name", "الأمل"}, {"count", 3}},
                   .busy = [&busy](bool on) { busy << on; },
                   .error = [&lines](const QString &text) { lines << text; },
                   .fields = {{u"name"_s, name}}}));

        QCOMPARE(ended, outcome);
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(m_rig->fx.data->pending(), offline ? 1 : 0);
        if (!offline) {
            QCOMPARE(m_rig->fx.server.lastRequest().method, QByteArray("POST"));
            // The body is parsed before it is compared, so key order and spacing don't matter,
            // while 3 must still arrive as a number.
            QCOMPARE(Json::parse(m_rig->fx.server.lastRequest().body.toStdString()), (Json{{"name", "الأمل"}, {"count", 3}}));
        }
        const bool closes = outcome == form_kit::SaveOutcome::sent || outcome == form_kit::SaveOutcome::queued;
        if (closes) {
            QCOMPARE(alerts.size(), 1);
            QCOMPARE(alerts.last().message, toast);
            QCOMPARE(alerts.last().kind, kind);
            // The line was cleared before sending and given nothing after.
            QCOMPARE(lines, QStringList{QString()});
            // The task from push ends only when the form leaves the stack, so it is awaited on
            // this branch alone; after a refusal the form stays open and the wait would not end.
            // The result true tells the opener that something was saved.
            const std::optional<QVariant> result = awaitTask(std::move(pushed));
            QVERIFY(result.has_value());
            QCOMPARE(result->toBool(), true);
            QCOMPARE(stack->depth(), 1);
        } else {
            // A refusal stays on the form: no alert, no toast.
            QVERIFY(alerts.isEmpty());
            QCOMPARE(lines, (QStringList{QString(), line}));
            QVERIFY(form);
            QCOMPARE(name->error(), underName);
            QCOMPARE(stack->depth(), 2);
            QCOMPARE(stack->top(), form.data());
        }
    }

    void aSaveClearsTheMessagesOfTheLastRefusal()
    {
        // The answer is held back for 100 ms, which leaves time to look at the form after the save
        // has begun and before any reply.
        m_rig->fx.server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{}")).after(100));
        auto *name = new FieldBox(u"الاسم"_s);
        m_rig->root->layout()->addWidget(name);
        name->setError(u"الاسم مستخدم"_s);
        QString line = u"الهاتف غير صالح"_s;
        auto saving = form_kit::save(name, m_rig->services->data(), {.path = u"/admin/suppliers"_s,
                                            .error = [&line](const QString &text) { line = text; },
                                            .fields = {{u"name"_s, name}},
                                            .done = [](const SubmitResult &) {}});
        // These two checks run before the event loop turns again, so the old messages must be
        // cleared during the call to save itself, not when the answer arrives.
        QCOMPARE(name->error(), QString());
        QCOMPARE(line, QString());
        QCOMPARE(awaitTask(std::move(saving)), form_kit::SaveOutcome::sent);
    }

    // A refusal with nowhere to show it (no fields, no message line) is an error alert.
    void aRefusalWithNowhereToShowItSaysSo()
    {
        m_rig->fx.server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{'message':'المورد موقوف'}"), 409));
        auto *form = new QWidget;
        m_rig->root->layout()->addWidget(form);
        bool closed = false;
        const form_kit::SaveOutcome ended = awaitTask(form_kit::save(
            form, m_rig->services->data(),
            {.path = u"/admin/suppliers"_s, .done = [&closed](const SubmitResult &) { closed = true; }}));
        QCOMPARE(ended, form_kit::SaveOutcome::refused);
        // One request and no more: a refusal isn't sent a second time, and done is kept for a save
        // that went through.
        QCOMPARE(m_rig->fx.server.requestCount(), 1);
        QVERIFY(!closed);
        QVERIFY(alert_popup::currentCard());
        QCOMPARE(alert_popup::currentCard()->message(), u"المورد موقوف"_s);
        QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    }

    // The footer of a hand-laid form runs one save at a time: its button is
    // disabled while the change is on its way, a click then starts nothing, and
    // the message line is cleared before sending and shows a refusal as plain text.
    void aFooterRunsOneSaveAtATime_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        // The tags are part of the expected line: shown as rich text they would turn into bold
        // type and let a server message shape the form.
        QTest::newRow("refused: the line says why") << 409 << u"<b>المورد</b> موقوف"_s;
        QTest::newRow("sent: the line stays empty") << 200 << QString();
    }

    void aFooterRunsOneSaveAtATime()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        const QString path = u"/admin/suppliers"_s;
        m_rig->fx.server.route("POST", path)
            .reply(FixtureReply::json(status == 200 ? j("{}") : Json{{"message", line.toStdString()}}, status).after(100));
        auto *footer = new FormFooter(new QPushButton(u"حفظ"_s));
        m_rig->root->layout()->addWidget(footer);
        int started = 0;
        PanelData &data = m_rig->services->data();
        // The handler captures locals by reference, so the test may not return while a save is
        // running; the wait for busy() to end below takes care of that.
        footer->onClick(footer, [&started, &data, footer]() -> QCoro::Task<> {
            ++started;
            // No busy or error callback is given here. What the checks below see on the footer
            // comes from its own wiring, not from the test.
            auto saving = form_kit::save(footer, data,
                                         footer->wired({.path = u"/admin/suppliers"_s, .done = [](const SubmitResult &) {}}));
            co_await std::move(saving);
        });
        footer->setMessage(u"راجع الحقول"_s);
        QCOMPARE(footer->message(), u"راجع الحقول"_s);

        footer->button()->click();
        QVERIFY(footer->busy());
        QVERIFY(!footer->button()->isEnabled());
        QCOMPARE(footer->message(), QString());
        // click() does nothing on a disabled button, so the signal is emitted directly. This shows
        // that the footer itself refuses a second run and doesn't rely on the button's state
        // alone.
        emit footer->button()->clicked();
        QTRY_VERIFY(!footer->busy());
        QVERIFY(footer->button()->isEnabled());
        QCOMPARE(started, 1);
        QCOMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        QCOMPARE(footer->message(), line);
        auto *label = footer->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // A page's actions held together: while one runs every button of the hold
    // is disabled, those drawn again during it included, a press runs nothing
    // more, and each button comes back as the page would offer it; a failure
    // ends the hold with its alert.
    void aPageHoldKeepsItsActionsApart_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    void aPageHoldKeepsItsActionsApart()
    {
        QFETCH(bool, fails);
        AlertLog alerts(m_rig->root.get());
        auto *hold = new ActionHold(m_rig->root.get());
        auto *first = new QPushButton(u"حفظ"_s, m_rig->root.get());
        auto *second = new QPushButton(u"اعتماد"_s, m_rig->root.get());
        int started = 0;
        bool release = false;
        // Stays busy until the test sets release, looking again every 5 ms. The test thereby
        // decides how long the hold lasts, and started counts the actions that really began.
        const auto action = [&started, &release, fails]() -> QCoro::Task<> {
            ++started;
            const std::chrono::milliseconds pause{5};
            while (!release)
                co_await QCoro::sleepFor(pause);
            if (fails)
                throw LocalStoreError(u"القرص ممتلئ"_s, u"disk full"_s);
        };
        hold->bind(first, m_rig->root.get(), action);
        // The last argument offers this button as not ready, so it is disabled even with nothing
        // running. Being ready and being held are two separate conditions, and a button needs the
        // first without the second to be enabled.
        hold->bind(second, m_rig->root.get(), action, false);
        QVERIFY(first->isEnabled());
        QVERIFY(!second->isEnabled());

        first->click();
        QVERIFY(hold->isHeld());
        QVERIFY(!first->isEnabled());
        // Both signals are sent past the disabled state, as in the footer test: the hold must turn
        // away the button that is running and also its neighbour.
        emit first->clicked();
        emit second->clicked();
        QCOMPARE(started, 1);
        // Ready or drawn again while held: still disabled.
        hold->setReady(second, true);
        QVERIFY(!second->isEnabled());
        auto *redrawn = new QPushButton(u"حفظ"_s, m_rig->root.get());
        hold->bind(redrawn, m_rig->root.get(), action);
        QVERIFY(!redrawn->isEnabled());
        // The button whose press began the action is destroyed while the action still runs, as
        // happens when a page redraws. The end of the hold must then restore the remaining buttons
        // without touching this one.
        delete first;

        release = true;
        QTRY_VERIFY(!hold->isHeld());
        QVERIFY(redrawn->isEnabled());
        // It was made ready during the hold, when that had no visible effect. The hold has to
        // remember it and apply it now.
        QVERIFY(second->isEnabled());
        QCOMPARE(started, 1);
        QCOMPARE(alerts.size(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(alerts.last().message, u"القرص ممتلئ"_s);
        hold->setReady(second, false);
        QVERIFY(!second->isEnabled());
        // Reset before the next press, or the second action would end without ever waiting. That
        // press shows that a hold can be used again, after a failure too.
        release = false;
        redrawn->click();
        QCOMPARE(started, 2);
        release = true;
        // The action still refers to locals of this function, so it has to finish before they go
        // out of scope.
        QTRY_VERIFY(!hold->isHeld());
    }

    // A statement of 2,000 rows takes a good part of a second to lay out and
    // paint (several under the sanitizers). The window's event loop turns all
    // that time: counted, and no turn waits 2 s or more for the one before
    // (a freeze, not a speed). A press while it is prepared, on the button or
    // by the page's own step, starts nothing.
    void aLongPrintKeepsTheWindowTurningAndRunsOnce()
    {
        QWidget *page = m_rig->root.get();
        auto *button = new QPushButton(u"طباعة"_s, page);
        int made = 0;
        // Counts how often the report data is built. One call in the whole test means that neither
        // repeated press got as far as making a second report.
        const pdf_report::ReportMaker make = [&made](const std::optional<QString> &) -> std::optional<PdfReportData> {
            ++made;
            PdfReportData data;
            data.title = u"كشف حساب مندوب"_s;
            data.columns = {u"#"_s, u"البيان"_s, u"الكمية"_s, u"الرصيد"_s};
            data.numericColumns = {0, 2, 3};
            // Row 7, for example, reads 7, the text ending in 7, 7 and 21.50. The quantity starts
            // again from 0 at every fortieth row.
            for (int i = 1; i <= 2000; ++i)
                data.rows.append({QString::number(i), u"صرف مخزون للمندوب رقم %1"_s.arg(i), QString::number(i % 40),
                                  u"%1.50"_s.arg(i * 3)});
            return data;
        };
        AppServices &services = *m_rig->services;
        const auto print = [page, &services, make] { return pdf_report::printReport(page, services, make); };
        pdf_report::bindPrintButton(button, page, print);
        const QString preparing = QString::fromUtf16(pdf_report::preparingLabel);
        const auto &jobs = m_rig->prints->jobs();
        // The job list is read through a reference, so it shows jobs as they arrive. It is empty
        // at first, which is why isEmpty() is asked before first().
        auto printed = [&jobs] { return !jobs.isEmpty() && jobs.first().printed; };

        int turnsWhilePainting = 0;
        qint64 longestWait = 0;
        bool pressedAgain = false;
        bool enabledWhilePreparing = true;
        QElapsedTimer sinceLast;
        sinceLast.start();
        QTimer turns;
        // With an interval of 0 the timer fires whenever the event loop comes round, so its calls
        // count turns and the time between two of them shows how long the window stood still.
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            longestWait = std::max(longestWait, sinceLast.restart());
            if (m_rig->prints->painting())
                ++turnsWhilePainting;
            // Waits for the label that marks preparation, then presses once through the signal and
            // once through the page's own step. The flag is set first so that later turns don't
            // repeat it.
            if (!pressedAgain && button->text() == preparing) {
                pressedAgain = true;
                // Kept in a variable and checked after the wait, because a failed QVERIFY in here
                // would return from the lambda only, not from the test.
                enabledWhilePreparing = button->isEnabled();
                emit button->clicked();
                print();
            }
        });
        turns.start();

        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(printed(), 60000);
        // The label is waited for separately, since the job may be marked as printed a little
        // before the button is given back.
        QTRY_COMPARE(button->text(), u"طباعة"_s);
        turns.stop();

        QVERIFY2(turnsWhilePainting >= 10, qPrintable(QString::number(turnsWhilePainting)));
        QVERIFY(pressedAgain);
        QVERIFY(!enabledWhilePreparing);
        QVERIFY(button->isEnabled());
        QCOMPARE(made, 1);
        QCOMPARE(jobs.size(), 1);
        QVERIFY(jobs.first().pdf.startsWith("%PDF-"));
        QVERIFY2(longestWait < 2000, qPrintable(u"%1 ms"_s.arg(longestWait)));
    }

private:
    // Empty outside a running test: init() fills it and cleanup() empties it, so nothing taken
    // from it may be kept for the next one.
    std::unique_ptr<ServicesRig> m_rig;
};

QTEST_MAIN(TestGuarded)
#include "test_guarded.moc"
