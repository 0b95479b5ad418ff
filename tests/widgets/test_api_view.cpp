/*
 * Checks a view that loads one or several paths from a data service, builds a widget from the
 * answer and keeps it up to date. Each test scripts the answers of a local fixture server, creates
 * the view inside a plain window and waits for its settled signal before reading what is shown. A
 * Probe supplies the build and update callbacks and records how often they ran and with what data,
 * which tells a rebuilt content from one updated in place. The views refer to the fixture's data
 * service and the callbacks to the probe, so the window must be destroyed before the fixture.
 */
#include <memory>
#include <stdexcept>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "typing.h"
#include "panel_fixture.h"
#include "screen_rig.h"
#include "screenshots.h"
#include "services_rig.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/elided_label.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

// Lets a Query be a column of a QTest data table, as reloadsOnlyForANewTarget needs. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Query)

namespace {

// Content of the tests: a text field the user types into and a label showing the data.
struct Probe {
    // Together the two counters say how an answer reached the screen: a build makes new widgets,
    // while an update keeps them. One build and one update after two loads means the user's field
    // survived.
    int builds = 0;
    int updates = 0;
    Json last;
    // Guarded pointers, because the view owns the widgets and may delete them with the old
    // content; a test can then ask whether the field it typed into still exists.
    QPointer<QLineEdit> field;
    QPointer<QLabel> label;

    // The callbacks capture this probe by address, so it has to stay in place for as long as a
    // view made from the configuration lives.
    ApiView::Config config(const QString &path, Query query = {})
    {
        return {
            .path = path,
            .query = std::move(query),
            .build =
                [this](const Json &data, ApiView &) -> QWidget * {
                    ++builds;
                    last = data;
                    // Created without a parent: it is handed to the view by the return value, and
                    // its children go with it.
                    auto *content = new QWidget;
                    auto *layout = new QVBoxLayout(content);
                    field = new QLineEdit;
                    // The label shows the answer as compact JSON, so a test can compare what is on
                    // screen and not only what the callback was given, for example {"count":2}.
                    label = new QLabel(QString::fromStdString(data.dump()));
                    layout->addWidget(field);
                    layout->addWidget(label);
                    return content;
                },
            .update =
                [this](QWidget *, const Json &data) {
                    ++updates;
                    last = data;
                    // Touches the label alone and leaves the field as it is, which is what makes
                    // typed text outlast a reload.
                    label->setText(QString::fromStdString(data.dump()));
                },
        };
    }
};

// Waits for the next settled signal from now on; one sent before the call is not noticed. Call it
// right after starting a load, before the event loop has run. It gives false after ten seconds, so
// the callers check the result.
bool settle(ApiView &view)
{
    QSignalSpy settled(&view, &ApiView::settled);
    return settled.wait(10000);
}

} // namespace

class TestApiView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(test_support::prepareWidgets());
        // Alerts are read once an operation has ended: at the toolkit's own
        // pace an auto-closing card is still open then.
        OverlayLayer::setTimeScale(1);
    }

    void init()
    {
        // A fresh fixture for each test, so requests, scripted answers and saved copies of one
        // test cannot satisfy another.
        m_fx = std::make_unique<PanelFixture>();
        QVERIFY(m_fx->start());
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        // make() adds the views to this layout, so it must exist before the first one.
        m_window->setLayout(new QVBoxLayout);
        m_window->show();
        // Sets the counters and pointers back. The object itself stays where it is, so callbacks
        // that hold its address remain valid.
        m_probe = Probe();
    }

    void cleanup()
    {
        // Order matters: the views in the window hold a reference to the fixture's data service,
        // so they have to be gone before it is.
        m_window.reset();
        m_fx.reset();
    }

    void showsProgressUntilTheFirstAnswer()
    {
        // The delay keeps the answer away while the first checks run, so the loading state can be
        // seen. The single-quoted JSON is only easier to read in C++; j() turns it into a value.
        m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json(j("{'data':{'name':'x'}}")).after(150));
        ApiView *view = make(m_probe.config(u"/admin/dashboard"_s));
        // True straight after construction, with no event loop in between: the view starts its
        // first load by itself.
        QVERIFY(view->loading());
        QVERIFY(view->progress());
        QVERIFY(!view->content());
        QVERIFY(settle(*view));
        QVERIFY(!view->loading());
        QVERIFY(!view->progress());
        QVERIFY(view->content());
        QVERIFY(!view->banner());
        QCOMPARE(m_probe.builds, 1);
        QCOMPARE(m_probe.last, j("{'name':'x'}"));
    }

    void handsOverTheRightData_data()
    {
        // The rule behind the rows: an object under "data" is taken out and handed over alone,
        // while a list, a text or no "data" at all leaves the answer whole. A bare list arrives
        // under "data", so a screen finds its rows in one place.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("data object is unwrapped") << QByteArray("{'data':{'a':1},'message':'m'}")
                                                 << QByteArray("{'a':1}");
        QTest::newRow("data list keeps the whole answer") << QByteArray("{'data':[1,2],'total':2}")
                                                         << QByteArray("{'data':[1,2],'total':2}");
        QTest::newRow("no data keeps the whole answer") << QByteArray("{'rows':[]}") << QByteArray("{'rows':[]}");
        QTest::newRow("bare list comes wrapped") << QByteArray("[{'id':1}]") << QByteArray("{'data':[{'id':1}]}");
        QTest::newRow("data text keeps the whole answer") << QByteArray("{'data':'x'}")
                                                         << QByteArray("{'data':'x'}");
    }

    void handsOverTheRightData()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j(answer.constData())));
        ApiView *view = make(m_probe.config(u"/p"_s));
        QVERIFY(settle(*view));
        // Compares parsed values, not text, so spacing in the answer does not matter.
        QCOMPARE(m_probe.last, j(expected.constData()));
    }

    void errorThenRetry()
    {
        // The answers are used up in order: the first request fails, and the retry gets the good
        // one. The latter is delayed so that the progress display can be checked after the click.
        m_fx->server.route("GET", u"/admin/logs"_s)
            .replies({FixtureReply::json(j("{'message':'<i>خطأ في الخادم</i>'}"), 500),
                      FixtureReply::json(j("{'data':{'ok':true}}")).after(100)});
        ApiView *view = make(m_probe.config(u"/admin/logs"_s));
        QVERIFY(settle(*view));
        ErrorState *error = view->errorState();
        QVERIFY(error);
        // The server's text is kept with its tags, so it is shown as characters and not read as
        // markup.
        QCOMPARE(error->text(), u"<i>خطأ في الخادم</i>"_s);
        QCOMPARE(error->iconName(), u"error_outline"_s);
        QVERIFY(error->retryButton());
        QCOMPARE(error->retryButton()->text(), u"إعادة المحاولة"_s);
        QVERIFY(!view->content());

        error->retryButton()->click();
        // The retry takes effect within the click: progress is there before any event is
        // processed.
        QVERIFY(view->progress());
        QVERIFY(settle(*view));
        QVERIFY(!view->errorState());
        QVERIFY(view->content());
        // Exactly two requests: the first load and the one retry, with no automatic attempt in
        // between.
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/logs"_s).size(), 2);
    }

    // The same path and query again do nothing, also after their load failed,
    // with or without content on screen: the retry and reload load again.
    void theSameTargetAfterAFailureDoesNotReload_data()
    {
        QTest::addColumn<bool>("shown");   // content on screen before the failing query
        QTest::newRow("first load failed") << false;
        QTest::newRow("over content") << true;
    }

    void theSameTargetAfterAFailureDoesNotReload()
    {
        QFETCH(bool, shown);
        // Answers by query and not by turn, so the outcome stays the same however many requests
        // come: page 2 fails, anything else succeeds.
        m_fx->server.route("GET", u"/admin/logs"_s).handle([](const FixtureRequest &request) {
            if (request.rawQuery == "page=2")
                return FixtureReply::json(j("{'message':'الخادم مشغول'}"), 500);
            return FixtureReply::json(j("{'data':{'ok':true}}"));
        });
        const Query failing{{u"page"_s, QueryValue(u"2"_s)}};
        // With content wanted, the view starts on the empty query, which succeeds, and moves to
        // the failing one afterwards; otherwise the failing query is its very first.
        ApiView *view = make(m_probe.config(u"/admin/logs"_s, shown ? Query{} : failing));
        QVERIFY(settle(*view));
        if (shown) {
            view->setQuery(failing);
            QVERIFY(settle(*view));
        }
        QVERIFY(view->lastError());
        // Counted and not fixed, because the rows differ: one request when the first load failed,
        // two when content was loaded before.
        const qsizetype sent = m_fx->server.requestsTo("GET", u"/admin/logs"_s).size();
        view->setQuery(failing);
        view->setTarget(u"/admin/logs"_s, failing);
        // The three setters that could start a load are tried in turn. This one gives an empty
        // result when nothing was loaded, even though the earlier failure is still the view's last
        // error.
        QCOMPARE(awaitTask(view->setQueryChecked(failing)).has_value(), false);
        QVERIFY(!view->loading());
        // Sees a request that would be sent late; the count alone could be read before it reached
        // the server.
        QVERIFY(test_support::noRequestWithin(m_fx->server, 200, "GET", u"/admin/logs"_s));
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/logs"_s).size(), sent);
        // Exactly one of the two is there: a failed first load fills the view with the error,
        // while a failure over content leaves the content alone.
        QCOMPARE(view->errorState() != nullptr, !shown);
        QCOMPARE(view->content() != nullptr, shown);
        // Asked for by the reload: sent again.
        awaitTask(view->reload());
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/logs"_s).size(), sent + 1);
    }

    void forbiddenHasNoRetry()
    {
        // The server's own text is not shown for a 403. A retry could not change the permission,
        // so the button is left out as well.
        m_fx->server.route("GET", u"/admin/roles"_s).reply(FixtureReply::json(j("{'message':'Forbidden'}"), 403));
        ApiView *view = make(m_probe.config(u"/admin/roles"_s));
        QVERIFY(settle(*view));
        QVERIFY(view->errorState());
        QCOMPARE(view->errorState()->text(), u"ليست لديك صلاحية لفتح هذه الصفحة."_s);
        QCOMPARE(view->errorState()->iconName(), u"lock"_s);
        QVERIFY(!view->errorState()->retryButton());
    }

    void neverOpenedPageOffline()
    {
        // Stopped before the view exists, so the path has never been loaded and no saved copy can
        // stand in for the answer.
        m_fx->server.stop();
        ApiView *view = make(m_probe.config(u"/admin/packages"_s));
        QVERIFY(settle(*view));
        QVERIFY(view->errorState());
        // The message is kept as a char16_t string, hence the conversion; comparing with the
        // constant keeps the test true if its wording changes.
        QCOMPARE(view->errorState()->text(), QString::fromUtf16(PanelData::notCachedMessage));
        QCOMPARE(view->errorState()->iconName(), u"cloud_off"_s);
        QVERIFY(view->errorState()->retryButton());
        // The message wraps and shows whole, at the panel's least width as at a wide one.
        for (const int width : {1000, 1440}) {
            m_window->resize(width, 640);
            QCoreApplication::processEvents();
            auto *message = view->errorState()->findChild<ElidedLabel *>();
            QVERIFY(message);
            // Three signs of a message shown whole: nothing is elided at the width it has, its
            // height suffices for that width, and it takes more than one line, so it wraps and is
            // not squeezed into one.
            QVERIFY(!message->isElided(message->contentsRect().width()));
            QVERIFY2(message->height() >= message->heightForWidth(message->width()),
                     qPrintable(QString::number(message->height())));
            QVERIFY(message->visibleLines(message->contentsRect().width()).size() > 1);
            test_support::screenshot(m_window.get(), u"error-view-offline-%1"_s.arg(width));
        }
    }

    void savedCopyShowsTheBannerWithItsTime()
    {
        // Two answers for three loads: the middle load happens with the server stopped and takes
        // none of them, so the value 3 is left for the load after the restart.
        m_fx->server.route("GET", u"/admin/inventory"_s).replies({FixtureReply::json(j("{'data':{'v':1}}")),
                                                                 FixtureReply::json(j("{'data':{'v':3}}"))});
        ApiView *view = make(m_probe.config(u"/admin/inventory"_s));
        QVERIFY(settle(*view));
        QVERIFY(!view->banner());

        m_fx->server.stop();
        awaitTask(view->reload());
        // The view reports where its data came from. The time has to be present as well, since it
        // is dereferenced for the expected banner text.
        QVERIFY(view->loaded()->fromCache);
        QVERIFY(view->loaded()->fetchedAt);
        OfflineCopyBanner *banner = view->banner();
        QVERIFY(banner);
        // The C locale gives digits 0 to 9 whatever the system's language, so the expected text
        // does not change from one machine to another.
        const QString time = QLocale::c().toString(*view->loaded()->fetchedAt, u"yyyy/MM/dd HH:mm"_s);
        QCOMPARE(banner->text(), u"تعرض نسخة محفوظة على الجهاز لعدم وجود اتصال (آخر تحديث "_s + time + u")"_s);
        QCOMPARE(m_probe.last, j("{'v':1}"));

        QVERIFY(m_fx->server.start());
        awaitTask(view->reload());
        QVERIFY(!view->banner());
        QCOMPARE(m_probe.last, j("{'v':3}"));
        // Three loads and still one build: going offline and coming back updates the content in
        // place.
        QCOMPARE(m_probe.builds, 1);
    }

    void bannerText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const QString fixed = u"تعرض نسخة محفوظة على الجهاز لعدم وجود اتصال"_s;
        // A date of 5 March 2025 at 14:07 must come out as 2025/03/05 14:07, with month and day
        // padded to two digits.
        QTest::newRow("with time") << QDateTime(QDate(2025, 3, 5), QTime(14, 7)) << fixed + u" (آخر تحديث 2025/03/05 14:07)"_s;
        QTest::newRow("without time") << QDateTime() << fixed;
    }

    void bannerText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        // An invalid date stands for "no time known" in the table and is turned into an empty
        // optional, the form the function takes.
        QCOMPARE(OfflineCopyBanner::textFor(time.isValid() ? std::optional(time) : std::nullopt), expected);
    }

    void revisionChangeReloadsAndKeepsWhatWasTyped()
    {
        m_fx->server.route("GET", u"/admin/products"_s).replies({FixtureReply::json(j("{'data':{'count':1}}")),
                                                                FixtureReply::json(j("{'data':{'count':2}}"))});
        m_fx->server.route("POST", u"/admin/products"_s).reply(FixtureReply::json(j("{'flash':{'success':'ok'}}")));
        ApiView *view = make(m_probe.config(u"/admin/products"_s));
        QVERIFY(settle(*view));
        // Watches the field that was typed into. A rebuild would delete it and turn this into
        // null, while the probe's own pointer would move on to the new field.
        QPointer<QLineEdit> field = m_probe.field;
        test_support::typeText(field, u"نص مكتوب"_s);

        QSignalSpy settled(view, &ApiView::settled);
        // The view is not asked to reload here. The successful submit alone has to make it load
        // again, which the second GET below confirms.
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));

        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/products"_s).size(), 2);
        QVERIFY(field);
        QCOMPARE(m_probe.field, field);
        QCOMPARE(field->text(), u"نص مكتوب"_s);
        // One build from the first answer and one update from the second, which is why the typed
        // text is still there.
        QCOMPARE(m_probe.builds, 1);
        QCOMPARE(m_probe.updates, 1);
        QCOMPARE(m_probe.label->text(), u"{\"count\":2}"_s);
    }

    // A view without an update keeps its content for an answer equal to the one
    // shown, and builds it anew only when the data changed.
    void withoutUpdateOnlyNewDataRebuilds()
    {
        // The second answer repeats the first and the third differs, so the two reloads below
        // separate "same data" from "new data".
        m_fx->server.route("GET", u"/admin/products"_s)
            .replies({FixtureReply::json(j("{'data':{'count':1}}")), FixtureReply::json(j("{'data':{'count':1}}")),
                      FixtureReply::json(j("{'data':{'count':2}}"))});
        ApiView::Config config = m_probe.config(u"/admin/products"_s);
        // Without this callback the view can show changed data only by building again.
        config.update = nullptr;
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        QPointer<QLineEdit> field = m_probe.field;
        test_support::typeText(field, u"نص مكتوب"_s);

        awaitTask(view->reload());
        QCOMPARE(m_probe.builds, 1);
        QVERIFY(field);
        QCOMPARE(field->text(), u"نص مكتوب"_s);

        awaitTask(view->reload());
        // The count of builds shows the change; the probe's label now points into the new content,
        // so its text is the new data.
        QCOMPARE(m_probe.builds, 2);
        QCOMPARE(m_probe.label->text(), u"{\"count\":2}"_s);
    }

    void failedReloadKeepsTheContent()
    {
        m_fx->server.route("GET", u"/admin/companies"_s).replies({FixtureReply::json(j("{'data':{'v':1}}")),
                                                                 FixtureReply::json(j("{'message':'تعذّر'}"), 500)});
        ApiView *view = make(m_probe.config(u"/admin/companies"_s));
        QVERIFY(settle(*view));
        // Kept to prove that the same widget is still shown afterwards, not an equal one built
        // anew.
        QWidget *content = view->content();
        awaitTask(view->reload());
        QCOMPARE(view->content(), content);
        QVERIFY(!view->errorState());
        QVERIFY(!view->progress());
        // The failure is not lost, only silent: it can be read from the view, while neither an
        // error page nor an alert appears over the content.
        QCOMPARE(view->lastError()->status(), 500);
        QVERIFY(!alert_popup::currentCard());
        QCOMPARE(m_probe.last, j("{'v':1}"));
    }

    // A print or an export of what is shown asks whether it is the answer for
    // the query asked: not while another query loads, nor after it failed.
    void showsCurrentFollowsTheAnswerOnScreen()
    {
        m_fx->server.route("GET", u"/admin/admins"_s).handle([](const FixtureRequest &request) {
            if (request.rawQuery == "page=3")
                return FixtureReply::json(j("{'message':'تعذّر'}"), 500);
            // The answer repeats its query, so the data tells which request it belongs to. Queries
            // are delayed by 200 ms, which leaves time to look at the view between asking and
            // answering; the empty query is not.
            return FixtureReply::json(j("{'data':{'q':'" + request.rawQuery + "'}}")).after(request.rawQuery.isEmpty() ? 0 : 200);
        });
        ApiView *view = make(m_probe.config(u"/admin/admins"_s));
        QVERIFY(!view->showsCurrent());
        QVERIFY(settle(*view));
        QVERIFY(view->showsCurrent());
        QSignalSpy changed(view, &ApiView::targetChanged);
        view->setQuery({{u"page"_s, QueryValue(u"2"_s)}});
        // The signal comes within the call, when the target changes, and not when its answer
        // arrives.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!view->showsCurrent());
        QVERIFY(settle(*view));
        QVERIFY(view->showsCurrent());
        QCOMPARE(m_probe.last, j("{'q':'page=2'}"));
        view->setQuery({{u"page"_s, QueryValue(u"3"_s)}});
        QVERIFY(settle(*view));
        // The failed page 3 leaves page 2's answer on screen, so there is content, but not for the
        // query now asked.
        QVERIFY(view->content());
        QVERIFY(!view->showsCurrent());
        // Back to the query whose answer is still on screen: it is current at once.
        view->setQuery({{u"page"_s, QueryValue(u"2"_s)}});
        QVERIFY(view->showsCurrent());
        QVERIFY(settle(*view));
        QVERIFY(view->showsCurrent());
        // The same query again starts nothing and changes nothing.
        view->setQuery({{u"page"_s, QueryValue(u"2"_s)}});
        // Three changes so far: to page 2, to page 3 and back to page 2. The repeated call added
        // none.
        QCOMPARE(changed.size(), 3);
        QVERIFY(view->showsCurrent());
    }

    void newestLoadWins()
    {
        // The answers go out in order of request: the first load gets 0, the slow reload 1 after
        // half a second, and the new query 2 at once. The older request is therefore the last to
        // be answered.
        m_fx->server.route("GET", u"/admin/admins"_s)
            .replies({FixtureReply::json(j("{'data':{'v':0}}")), FixtureReply::json(j("{'data':{'v':1}}")).after(500),
                      FixtureReply::json(j("{'data':{'v':2}}"))});
        ApiView *view = make(m_probe.config(u"/admin/admins"_s));
        QVERIFY(settle(*view));
        // Two reloads of one target share one request, so the newer load asks
        // for another query while the older one is still under way.
        auto slow = view->reload();
        QSignalSpy settled(view, &ApiView::settled);
        view->setQuery({{u"page"_s, QueryValue(u"2"_s)}});
        QVERIFY(settled.wait(5000));
        QCOMPARE(m_probe.last, j("{'v':2}"));
        // Only after this has the older answer had its chance to be applied. The value stays 2 and
        // the updates stay at one, so the late answer was dropped and not shown for a moment.
        awaitTask(std::move(slow));
        QCOMPARE(m_probe.last, j("{'v':2}"));
        QCOMPARE(m_probe.updates, 1);
    }

    void severalPaths_data()
    {
        // Describes the second source only, since the first answers well in each row. The data
        // column is read for the rows without an error, the error column for the others.
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("both answer, each unwrapped as for one path")
            << QByteArray("{'data':[1,2]}") << 200 << false << QByteArray("[{'v':1},{'data':[1,2]}]") << QString();
        QTest::newRow("a refusal is the view's one error")
            << QByteArray("{'message':'تعذّر تحميل المشتريات'}") << 500 << false << QByteArray() << u"تعذّر تحميل المشتريات"_s;
        QTest::newRow("an optional refusal leaves null in its place")
            << QByteArray("{'message':'x'}") << 500 << true << QByteArray("[{'v':1},null]") << QString();
    }

    void severalPaths()
    {
        QFETCH(QByteArray, second);
        QFETCH(int, status);
        QFETCH(bool, optional);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        // The first path answers last on purpose: the values must stand in the order of the
        // sources, not in the order of arrival.
        m_fx->server.route("GET", u"/a"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")).after(100));
        m_fx->server.route("GET", u"/b"_s).reply(FixtureReply::json(j(second.constData()), status));
        ApiView::Config config = m_probe.config({});
        // With sources given, each has its own path and query, and the single path of the
        // configuration is left empty.
        config.sources = {{.path = u"/a"_s, .query = {{u"year"_s, u"2025"_s}}}, {.path = u"/b"_s, .optional = optional}};
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        QCOMPARE(m_fx->server.requestsTo("GET", u"/a"_s).size(), 1);
        QCOMPARE(m_fx->server.requestsTo("GET", u"/a"_s).first().rawQuery, QByteArray("year=2025"));
        // One request for each path, also when it fails: a refusal is not tried again.
        QCOMPARE(m_fx->server.requestsTo("GET", u"/b"_s).size(), 1);
        if (error.isEmpty()) {
            QCOMPARE(m_probe.last, j(data.constData()));
            QVERIFY(!view->errorState());
        } else {
            // Nothing was built from the half that did arrive; a required source that fails makes
            // the whole load fail.
            QCOMPARE(m_probe.builds, 0);
            QVERIFY(view->errorState());
            QCOMPARE(view->errorState()->text(), error);
        }
    }

    void severalPathsOfflineAndFailing_data()
    {
        // The first path can be served from its saved copy and the second fails with 503, so the
        // flag decides which of the two outcomes the view takes.
        QTest::addColumn<bool>("optional");
        QTest::newRow("the failing path is required: its error") << false;
        QTest::newRow("the failing path is optional: the saved copy under the strip") << true;
    }

    void severalPathsOfflineAndFailing()
    {
        QFETCH(bool, optional);
        // The first answer goes to the load made before the view exists. The view's own request
        // then meets a broken connection and falls back on the copy stored by that first load.
        m_fx->server.route("GET", u"/a"_s).replies({FixtureReply::json(j("{'data':{'v':1}}")), FixtureReply::dropped()});
        m_fx->server.route("GET", u"/b"_s).reply(FixtureReply::json(j("{'message':'الخادم مشغول'}"), 503));
        // /a was seen once online, so its copy is on the device.
        awaitTask(m_fx->data->load(u"/a"_s));
        ApiView::Config config = m_probe.config({});
        config.sources = {{.path = u"/a"_s}, {.path = u"/b"_s, .optional = optional}};
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        // A saved copy does not hide a refusal: as long as the failing path is required, its
        // message is the result and no banner is shown.
        if (!optional) {
            QVERIFY(view->errorState());
            QCOMPARE(view->errorState()->text(), u"الخادم مشغول"_s);
            QVERIFY(!view->banner());
        } else {
            QVERIFY(view->banner());
            // One source from the device is enough to mark the whole result as a saved copy.
            QVERIFY(view->loaded()->fromCache);
            QCOMPARE(m_probe.last, j("[{'v':1},null]"));
        }
    }

    void severalPathsShowTheOldestSavedCopy()
    {
        m_fx->server.route("GET", u"/a"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        m_fx->server.route("GET", u"/b"_s).reply(FixtureReply::json(j("{'data':{'v':2}}")));
        awaitTask(m_fx->data->load(u"/a"_s));
        // The stored times are apart (kept to the millisecond): the clock has moved
        // past the first copy's before the second is stored.
        const QDateTime firstStored = QDateTime::currentDateTime();
        QTRY_VERIFY(QDateTime::currentDateTime() > firstStored);
        awaitTask(m_fx->data->load(u"/b"_s));
        m_fx->server.stop();
        ApiView::Config config = m_probe.config({});
        // The older copy is listed second on purpose, so taking the time of the first source would
        // give the wrong one. The path never loaded is optional and leaves null in its place.
        config.sources = {{.path = u"/b"_s}, {.path = u"/a"_s}, {.path = u"/never"_s, .optional = true}};
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        QVERIFY(view->banner());
        // Loaded again while the server is stopped, so this returns the stored copy with the time
        // it was stored, the older of the two.
        const Loaded first = awaitTask(m_fx->data->load(u"/a"_s));
        QCOMPARE(view->loaded()->fetchedAt, first.fetchedAt);
        QCOMPARE(m_probe.last, j("[{'v':2},{'v':1},null]"));

        // A source that was never loaded, required: the gateway's offline message.
        view->setSources({{.path = u"/a"_s}, {.path = u"/never"_s}});
        QVERIFY(settle(*view));
        QCOMPARE(m_probe.builds, 1);   // the content shown stays
        QVERIFY(view->lastError());
        QCOMPARE(view->lastError()->message(), QString::fromUtf16(PanelData::notCachedMessage));
    }

    void severalPathsNewestLoadWins()
    {
        // The same race as for one path: the slow reload is given 1, the newer load 2. The second
        // path has the same answer in both, so only the first value tells which load was applied.
        m_fx->server.route("GET", u"/a"_s)
            .replies({FixtureReply::json(j("{'data':{'v':0}}")), FixtureReply::json(j("{'data':{'v':1}}")).after(500),
                      FixtureReply::json(j("{'data':{'v':2}}"))});
        m_fx->server.route("GET", u"/b"_s).reply(FixtureReply::json(j("{'data':{'w':0}}")));
        ApiView::Config config = m_probe.config({});
        config.sources = {{.path = u"/a"_s}, {.path = u"/b"_s}};
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        auto slow = view->reload();
        QSignalSpy settled(view, &ApiView::settled);
        // A changed query in one source makes the list a new target, and its load does not share
        // the slow request.
        view->setSources({{.path = u"/a"_s, .query = {{u"page"_s, QueryValue(u"2"_s)}}}, {.path = u"/b"_s}});
        QVERIFY(settled.wait(5000));
        QCOMPARE(m_probe.last, j("[{'v':2},{'w':0}]"));
        // The slow load is allowed to finish before the second comparison; otherwise the test
        // would end before its answer could do harm.
        awaitTask(std::move(slow));
        QCOMPARE(m_probe.last, j("[{'v':2},{'w':0}]"));
    }

    void deferredSourcesStartOnceTheOthersAnswered()
    {
        m_fx->server.route("GET", u"/a"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")).after(200));
        ApiView *view = nullptr;
        // Neither start value can be produced by the handler, so a handler that was never called
        // is told apart from one called too early.
        QString shownWhenAsked = u"unset"_s;
        int requestsWhenAsked = -1;
        // Looks at the screen at the very moment the second path is requested. The label is tested
        // first because without a built content there is none.
        m_fx->server.route("GET", u"/b"_s).handle([&](const FixtureRequest &) {
            shownWhenAsked = m_probe.label ? m_probe.label->text() : QString();
            requestsWhenAsked = m_fx->server.requestCount();
            return FixtureReply::json(j("{'data':{'w':0}}"));
        });
        ApiView::Config config = m_probe.config({});
        config.sources = {{.path = u"/a"_s}, {.path = u"/b"_s, .optional = true, .deferred = true}};
        view = make(std::move(config));
        // The view settles once, after the deferred source too; a signal after the first part
        // would end the wait with the second request still open.
        QVERIFY(settle(*view));
        // /b went out after /a had answered, and the content showed /a meanwhile.
        QCOMPARE(requestsWhenAsked, 2);
        QCOMPARE(shownWhenAsked, QString::fromStdString(j("[{'v':1},null]").dump()));
        // The first answer builds the content with null in the second place, and the deferred one
        // arrives as an update, so the early content is not thrown away.
        QCOMPARE(m_probe.builds, 1);
        QCOMPARE(m_probe.updates, 1);
        QCOMPARE(m_probe.last, j("[{'v':1},{'w':0}]"));

        // A later load applies both at once: the content never goes back to null.
        m_fx->server.route("GET", u"/a"_s).reply(FixtureReply::json(j("{'data':{'v':2}}")));
        awaitTask(view->reload());
        // One update more for a load of two sources. Had the deferred part been applied apart,
        // there would be two, with null shown in between.
        QCOMPARE(m_probe.updates, 2);
        QCOMPARE(m_probe.last, j("[{'v':2},{'w':0}]"));
    }

    void deferredSourcesAreNotAskedWhenARequiredOneFails()
    {
        m_fx->server.route("GET", u"/a"_s).reply(FixtureReply::json(j("{'message':'تعذّر'}"), 500));
        m_fx->server.route("GET", u"/b"_s).reply(FixtureReply::json(j("{'data':{'w':0}}")));
        ApiView::Config config = m_probe.config({});
        config.sources = {{.path = u"/a"_s}, {.path = u"/b"_s, .optional = true, .deferred = true}};
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        QVERIFY(view->errorState());
        // Without the required data there is nothing to complete, so the deferred request is never
        // sent.
        QCOMPARE(m_fx->server.requestsTo("GET", u"/b"_s).size(), 0);
    }

    void checkedReloadGivesTheFailureItApplied()
    {
        // One answer for each of three loads: the first fills the view, the second fails, and the
        // third succeeds.
        m_fx->server.route("GET", u"/p"_s).replies({FixtureReply::json(j("{'data':{'v':1}}")),
                                                    FixtureReply::json(j("{'message':'الخادم مشغول'}"), 503),
                                                    FixtureReply::json(j("{'data':{'v':2}}"))});
        ApiView *view = make(m_probe.config(u"/p"_s));
        QVERIFY(settle(*view));
        const auto failed = awaitTask(view->reloadChecked());
        // The checked form hands the failure to its caller, here the 503 with the server's
        // message, and an empty result means the load succeeded. In the failed case the old data
        // stays on screen.
        QVERIFY(failed);
        QCOMPARE(failed->message(), u"الخادم مشغول"_s);
        QCOMPARE(m_probe.last, j("{'v':1}"));
        QVERIFY(!awaitTask(view->reloadChecked()));
        QCOMPARE(m_probe.last, j("{'v':2}"));
    }

    void faultShowsTheViewsOwnMessage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        ApiView *view = make({.path = u"/p"_s,
                              .build = [](const Json &, ApiView &) -> QWidget * { throw std::runtime_error("fault"); },
                              .unexpectedMessage = u"تعذّر تحميل اللوحة."_s});
        QVERIFY(settle(*view));
        QVERIFY(view->errorState());
        QCOMPARE(view->errorState()->text(), u"تعذّر تحميل اللوحة."_s);
    }

    // A fault that is not the server's, over content already shown: a reload
    // after a change elsewhere keeps quiet, as it does for a server failure; a
    // reload someone asked for says so with the view's message.
    void faultOverContentSaysSoOnlyWhenAsked_data()
    {
        // Both rows cause the same fault in the same place and differ only in who started the
        // load, so that alone decides whether an alert appears.
        QTest::addColumn<bool>("revision");
        QTest::newRow("a change elsewhere") << true;
        QTest::newRow("a reload") << false;
    }

    void faultOverContentSaysSoOnlyWhenAsked()
    {
        QFETCH(bool, revision);
        m_fx->server.route("GET", u"/p"_s).replies({FixtureReply::json(j("{'data':{'v':1}}")),
                                                    FixtureReply::json(j("{'data':{'v':2}}"))});
        m_fx->server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json(j("{'flash':{'success':'ok'}}")));
        ApiView::Config config = m_probe.config(u"/p"_s);
        // The first answer goes through build and succeeds; only the second reaches this callback.
        // That puts the fault over content already shown.
        config.update = [](QWidget *, const Json &) { throw std::runtime_error("fault in a screen"); };
        config.unexpectedMessage = u"تعذّر تحميل اللوحة."_s;
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        // Starts listening after the first load, so it records only what the second one causes.
        AlertLog alerts(m_window.get());
        QSignalSpy settled(view, &ApiView::settled);
        if (revision)
            awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, j("{'a':1}")));
        else
            view->reload();
        QVERIFY(settled.wait(10000));
        // Proves that the view did load again in both rows, so the silence in the first is not
        // just the lack of a reload.
        QCOMPARE(m_fx->server.requestsTo("GET", u"/p"_s).size(), 2);
        if (revision) {
            QTest::qWait(50);   // the time the alert of a reload would take to show
            QVERIFY(alerts.isEmpty());
        } else {
            QTRY_COMPARE(alerts.size(), 1);
            QCOMPARE(alerts.lastMessage(), u"تعذّر تحميل اللوحة."_s);
        }
        // The content stays.
        QVERIFY(view->content());
        QVERIFY(!view->errorState());
    }

    void reloadsOnlyForANewTarget_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<bool>("reloads");
        // A target is compared by value and in order: equal pairs in a new list are the same
        // target, while the same pairs turned round are a new one.
        QTest::newRow("same pairs in a new list") << u"/p"_s << Query{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}} << false;
        QTest::newRow("same pairs in another order") << u"/p"_s << Query{{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}} << true;
        QTest::newRow("another value") << u"/p"_s << Query{{u"a"_s, u"1"_s}, {u"b"_s, u"3"_s}} << true;
        QTest::newRow("another path") << u"/q"_s << Query{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}} << true;
    }

    void reloadsOnlyForANewTarget()
    {
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(bool, reloads);
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        m_fx->server.route("GET", u"/q"_s).reply(FixtureReply::json(j("{'data':{'v':2}}")));
        ApiView *view = make(m_probe.config(u"/p"_s, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}));
        QVERIFY(settle(*view));
        // The first load accounts for one request; the later counts of 2 are to be read against
        // it.
        QCOMPARE(m_fx->server.requestCount(), 1);
        QSignalSpy settled(view, &ApiView::settled);
        view->setTarget(path, query);
        if (reloads) {
            QVERIFY(settled.wait(10000));
            QCOMPARE(m_fx->server.requestCount(), 2);
        } else {
            // A reload, if any, would have been started synchronously by setTarget.
            QCOMPARE(view->loading(), false);
            // One deliberate reload brings the count to 2. Had setTarget sent something as well,
            // it would be 3.
            awaitTask(view->reload());
            QCOMPARE(m_fx->server.requestCount(), 2);
        }
    }

    void compactViewTakesOnlyItsContentsHeight_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << true;
        QTest::newRow("filling") << false;
    }

    void compactViewTakesOnlyItsContentsHeight()
    {
        // The second row is the counterpart: it shows that the view fills its window unless told
        // otherwise, so the height limit means something.
        QFETCH(bool, compact);
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        ApiView::Config config = m_probe.config(u"/p"_s);
        config.compact = compact;
        ApiView *view = make(std::move(config));
        // The stretch takes the height the compact view leaves free. Without it the layout would
        // have only the view to give the 600 pixels to.
        if (compact)
            static_cast<QVBoxLayout *>(m_window->layout())->addStretch(1);
        QVERIFY(settle(*view));
        QTRY_VERIFY(view->content()->isVisible());
        // Polled because the layout is worked out after the content is added. In the window of 600
        // pixels a filling view is far above 200 and a compact one, with a field and a label, is
        // below.
        QTRY_COMPARE(view->height() < 200, compact);
        // Compact concerns the height only; the content still spans the full width.
        QCOMPARE(view->content()->width(), view->width());
    }

    void partialLoadIsMarked()
    {
        m_fx->server.route("GET", u"/admin/notifications"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        ApiView::Config config = m_probe.config(u"/admin/notifications"_s);
        config.ajax = true;
        ApiView *view = make(std::move(config));
        QVERIFY(settle(*view));
        // The flag reaches the server as the usual header of a scripted request, which lets it
        // answer with the data of a part of the page.
        QCOMPARE(m_fx->server.lastRequest().header("X-Requested-With"), QByteArray("XMLHttpRequest"));
    }

    void faultInTheContentEndsLoadingWithAnAlert()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")));
        // No message of the view's own is configured here, so the general handling of a fault
        // shows: loading ends, the page offers a retry, and an alert says what happened.
        ApiView *view = make({.path = u"/p"_s, .build = [](const Json &, ApiView &) -> QWidget * {
                                  throw std::runtime_error("fault in a screen");
                              }});
        QVERIFY(settle(*view));
        QVERIFY(!view->progress());
        QVERIFY(view->errorState());
        QVERIFY(view->errorState()->retryButton());
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::error));
    }

    void leavingTheScreenDropsTheAnswer()
    {
        // Delayed so that the view can be deleted after its request has gone out and before the
        // answer returns.
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'v':1}}")).after(200));
        QPointer<ApiView> view = make(m_probe.config(u"/p"_s));
        QSignalSpy answered(&m_fx->server, &FixtureServer::requestReceived);
        // The request may have arrived before the wait begins, and wait() notices new signals
        // only, so the count is looked at first.
        QVERIFY(answered.count() > 0 || answered.wait(10000));
        delete view;
        // The load's answer must find no view: wait until the gateway has stored it.
        QTRY_VERIFY_WITH_TIMEOUT(awaitTask(m_fx->store->readCache(u"GET /p"_s)).has_value(), 10000);
        // The stored copy shows that the load ran to its end without the view. No build means its
        // answer did not reach the callbacks of a deleted object.
        QCOMPARE(m_probe.builds, 0);
    }

private:
    // Creates the view and thereby starts its first load, so routes must be scripted before the
    // call. The window owns the view and the layout places it; the pointer is valid until the
    // window is reset in cleanup.
    ApiView *make(ApiView::Config config)
    {
        auto *view = new ApiView(*m_fx->data, std::move(config), m_window.get());
        m_window->layout()->addWidget(view);
        return view;
    }

    // Declared before the window, and members are destroyed in reverse order, so the views go
    // before the service they refer to even without cleanup.
    std::unique_ptr<PanelFixture> m_fx;
    std::unique_ptr<QWidget> m_window;
    Probe m_probe;
};

QTEST_MAIN(TestApiView)
#include "test_api_view.moc"
