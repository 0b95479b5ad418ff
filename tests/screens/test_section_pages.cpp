#include <memory>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "core/app_sections.h"
#include "screens/inventory/product_form_page.h"
#include "screens/inventory/rep_statement_page.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/purchase_return_page.h"
#include "screens/shell/section_pages.h"
#include "screen_rig.h"
#include "screenshots.h"
#include "section_walk.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/sub_page.h"
#include "widgets/forms/form_panel.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;

// Builds a page opened over another, from the services it is given.
using PageMaker = std::function<QWidget *(AppServices &)>;
Q_DECLARE_METATYPE(PageMaker)

namespace {

// Builds a page over a fresh rig whose path answers `body`, and checks that the
// page has asked the server for its path while nothing has shown it.
void loadsBeforeShown(const PageMaker &make, const QString &path, const char *body)
{
    test_support::ScreenRig rig;
    QVERIFY(rig.start(QStringList{}, true));
    rig.fx.server.route("GET", path).reply(FixtureReply::json(Json::parse(body)));
    std::unique_ptr<QWidget> page(make(*rig.services));
    QTRY_COMPARE_WITH_TIMEOUT(rig.fx.server.requestsTo("GET", path).size(), 1, 10000);
    QVERIFY(!page->isVisible());
}

} // namespace

// The screens layer's side of the section registry: each record's page key
// names a page, and the pages the shell opens by themselves (the profile).
class TestSectionPages : public QObject {
    Q_OBJECT
private slots:
    void everySectionsKeyHasItsPage()
    {
        test_support::ScreenRig rig;
        QVERIFY(rig.start());
        int sections = 0;
        for (const SectionGroup &group : app_sections::buildSectionGroups()) {
            for (const AppSection &section : group.sections) {
                ++sections;
                QVERIFY2(section_pages::hasPage(section.page), qPrintable(section.title + u": "_s + section.page));
                std::unique_ptr<QWidget> page(section_pages::pageFor(section, *rig.services));
                QVERIFY2(page, qPrintable(section.title));
            }
        }
        QCOMPARE(sections, 36);
    }

    // Each area hands out its own sections' pages: a key that two areas claim
    // would open whichever table was joined last.
    void eachPageKeyIsOneAreas()
    {
        QStringList keys;
        for (const PageTable *area : section_pages::areaTables())
            for (const auto &[key, factory] : *area) {
                QVERIFY2(!keys.contains(key), qPrintable(key));
                QVERIFY2(factory, qPrintable(key));
                keys << key;
            }
        QVERIFY(!keys.isEmpty());
    }

    // A key the screens do not know is a programming fault; it still opens a page.
    void unknownKeyStillOpensAPage()
    {
        QVERIFY(!section_pages::hasPage(u"noSuchPage"_s));
        test_support::ScreenRig rig;
        QVERIFY(rig.start());
        const AppSection section{.title = u"قسم تجريبي"_s, .icon = u"apps"_s, .page = u"noSuchPage"_s};
        std::unique_ptr<QWidget> page(section_pages::pageFor(section, *rig.services));
        QVERIFY(page);
    }

    // A page's load starts when it is built, not at its first show: a page
    // that was never shown has asked the server for its path already.
    void pageLoadsWithoutBeingShown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        QTest::newRow("a resource list") << u"companies"_s << u"/admin/companies"_s;
        QTest::newRow("a list frame") << u"orders"_s << u"/admin/inventory/orders"_s;
        QTest::newRow("a page over a list frame") << u"products"_s << u"/admin/inventory/products"_s;
        QTest::newRow("a page whose list follows the administrator") << u"subscriptions"_s
                                                                      << u"/admin/subscriptions"_s;
        QTest::newRow("a view page") << u"accounts"_s << u"/admin/accounting/accounts"_s;
        QTest::newRow("a headed page") << u"roles"_s << u"/admin/roles"_s;
        QTest::newRow("a page of two forms") << u"settings"_s << u"/admin/setting"_s;
        QTest::newRow("a page over its own view") << u"audit"_s << u"/admin/inventory/audit"_s;
    }
    void pageLoadsWithoutBeingShown()
    {
        QFETCH(QString, key);
        QFETCH(QString, path);
        const AppSection section{.title = u"قسم"_s, .icon = u"apps"_s, .page = key};
        loadsBeforeShown([&section](AppServices &services) { return section_pages::pageFor(section, services); },
                         path, R"({"data":[]})");
    }

    // The same for the pages a section opens over itself: they load from the
    // services they are built with, before anything shows them.
    void pageOpenedOverAnotherLoadsWithoutBeingShown_data()
    {
        QTest::addColumn<PageMaker>("make");
        QTest::addColumn<QString>("path");
        QTest::newRow("a new product")
            << PageMaker([](AppServices &services) { return new inventory::ProductFormPage(services); })
            << u"/admin/inventory/products/create"_s;
        QTest::newRow("a product's edit")
            << PageMaker([](AppServices &services) { return new inventory::ProductFormPage(services, 5); })
            << u"/admin/inventory/products/5/edit"_s;
        QTest::newRow("a representative's statement")
            << PageMaker([](AppServices &services) { return new inventory::RepStatementPage(services, 11, u"فهد"_s); })
            << u"/admin/inventory/representatives/11/statement"_s;
        QTest::newRow("a purchase return")
            << PageMaker([](AppServices &services) { return new purchasing::PurchaseReturnPage(services.data(), 5); })
            << u"/admin/purchasing/invoices/5/return"_s;
        QTest::newRow("a purchase invoice")
            << PageMaker([](AppServices &services) { return new purchasing::InvoiceFormPage(services); })
            << u"/admin/purchasing/invoices/create"_s;
    }
    void pageOpenedOverAnotherLoadsWithoutBeingShown()
    {
        QFETCH(PageMaker, make);
        QFETCH(QString, path);
        loadsBeforeShown(make, path, R"({"data":{}})");
    }

    // The profile's form: loaded from the server, and a change made while the
    // server cannot be reached goes into the outbox under its label, with the alert that says so.
    void profileChangeMadeOfflineIsQueued()
    {
        test_support::ScreenRig rig;
        QVERIFY(rig.start());
        rig.fx.server.route("GET", u"/admin/profile"_s)
            .reply(FixtureReply::json(
                Json::parse(R"({"admin":{"name":"مدير النظام","email":"admin@korvane.test","phone":""}})")));
        const AlertLog &alerts = *rig.alerts;
        QWidget *page = rig.open(section_pages::profilePage(rig.services->data()));
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<FormPanel *>(), 10000);
        auto *form = page->findChild<FormPanel *>();
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"مدير النظام"_s);
        form->lineEdit(u"name"_s)->setText(u"مدير المنصة"_s);

        rig.fx.server.stop();
        form->submitButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.fx.data->pending(), 1, 10000);
        QTRY_VERIFY(!alerts.isEmpty());
        QVERIFY2(alerts.lastMessage().startsWith(u"لا يوجد اتصال: حُفظ الطلب على الجهاز"_s),
                 qPrintable(alerts.lastMessage()));
        const auto queued = test_support::awaitTask(rig.fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"تحديث الملف الشخصي"_s);
        QCOMPARE(queued[0].path, u"/admin/profile"_s);
    }

    // Every section shown from the device's saved copies has the strip that
    // says so in one place: across the page's whole width, right under its
    // heading (the page's top when it has none), wherever the page builds
    // that heading.
    void offlineStripSitsUnderTheHeading_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        for (const test_support::DemoRole &role : test_support::demoRoles())
            QTest::newRow(qPrintable(role.name)) << role.email << role.password;
    }

    void offlineStripSitsUnderTheHeading()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1280, 800)));
        QVERIFY(rig.loadDemo());
        test_support::awaitTask(rig.auth->login(email, password));
        QVERIFY(rig.auth->admin());
        const auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
        QVERIFY(pages.size() > 10);
        // Each page opened once online, so that its copies are saved.
        for (const test_support::WalkedSection &section : pages) {
            rig.open(section.page());
            QVERIFY2(rig.settle(), qPrintable(section.title));
        }
        rig.fx.server.stop();

        QStringList faults;
        int withStrip = 0;
        for (const test_support::WalkedSection &section : pages) {
            QWidget *page = rig.open(section.page());
            if (!rig.settle()) {
                faults << section.title + u": still loading"_s;
                continue;
            }
            test_support::screenshot(rig.root.get(),
                                     u"offline-%1-%2"_s.arg(QString::fromLatin1(QTest::currentDataTag()), section.title));
            QList<const OfflineCopyBanner *> strips;
            for (const auto *strip : page->findChildren<OfflineCopyBanner *>())
                if (strip->isVisibleTo(page))
                    strips << strip;
            if (strips.isEmpty())
                continue;
            ++withStrip;
            // The heading: the topmost of the page's own heading and a pushed
            // page's bar, with the tab bar right under it when there is one.
            int top = page->height();
            int under = 0;
            const auto topOf = [page](const QWidget *widget) { return widget->mapTo(page, QPoint(0, 0)).y(); };
            for (const auto *header : page->findChildren<PageHeader *>()) {
                if (header->isVisibleTo(page) && topOf(header) < top) {
                    top = topOf(header);
                    under = top + header->height();
                }
            }
            QList<const SubPage *> pushed = page->findChildren<const SubPage *>();
            if (auto *sub = qobject_cast<const SubPage *>(page))
                pushed << sub;
            for (const SubPage *sub : pushed) {
                if (sub->isVisibleTo(page) && sub->body() && topOf(sub) < top) {
                    top = topOf(sub);
                    under = topOf(sub->body());
                }
            }
            for (const auto *tabs : page->findChildren<QTabWidget *>()) {
                if (tabs->isVisibleTo(page) && tabs->currentWidget() && qAbs(topOf(tabs) - under) <= 1)
                    under = topOf(tabs->currentWidget());
            }
            const auto *strip = strips.first();
            const QRect at(strip->mapTo(page, QPoint(0, 0)), strip->size());
            if (strips.size() > 1)
                faults << section.title + u": %1 strips"_s.arg(strips.size());
            if (at.top() != under || at.left() != 0 || at.width() != page->width())
                faults << section.title + u": the strip at (%1, %2) %3 wide, the heading ends at %4 of %5"_s
                              .arg(at.left()).arg(at.top()).arg(at.width()).arg(under).arg(page->width());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
        QVERIFY(withStrip > 10);
    }

    // The screen rig opens a section by its page key (and argument) and waits
    // for the load it starts, however long the server takes.
    void rigOpensASectionAndWaitsForItsLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        QTest::newRow("a section of its own") << u"logs"_s << QString() << u"/admin/logs"_s;
        QTest::newRow("a document type") << u"documents"_s << u"custody_return"_s << u"/admin/inventory/custody-returns"_s;
    }

    void rigOpensASectionAndWaitsForItsLoad()
    {
        QFETCH(QString, key);
        QFETCH(QString, argument);
        QFETCH(QString, path);
        test_support::ScreenRig rig;
        QVERIFY(rig.start());
        rig.fx.server.route("GET", path).reply(FixtureReply::json(Json::parse(R"({"data":{}})")).after(300));
        QVERIFY(!rig.openSection(u"noSuchPage"_s));
        QVERIFY(rig.openSection(key, argument));
        QCOMPARE(rig.stack->depth(), 1);
        QVERIFY(rig.settle());
        QVERIFY(!test_support::busy(rig.root.get()));
        QCOMPARE(rig.sent("GET", path).size(), 1);
    }

    // "No request within" waits the whole time when nothing it watches comes,
    // and fails as soon as something does.
    void noRequestWithinFailsAsSoonAsOneComes_data()
    {
        QTest::addColumn<bool>("send");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("nothing sent") << false << QByteArray() << QString() << true;
        QTest::newRow("any request") << true << QByteArray() << QString() << false;
        QTest::newRow("the one watched") << true << QByteArray("POST") << u"/admin/things"_s << false;
        QTest::newRow("another path") << true << QByteArray("POST") << u"/admin/other"_s << true;
        QTest::newRow("another method") << true << QByteArray("GET") << u"/admin/things"_s << true;
    }

    void noRequestWithinFailsAsSoonAsOneComes()
    {
        QFETCH(bool, send);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, quiet);
        test_support::ScreenRig rig;
        QVERIFY(rig.start());
        rig.fx.server.route("POST", u"/admin/things"_s).open();
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply;
        if (send) {
            QTimer::singleShot(50, &network, [&] {
                reply.reset(network.post(QNetworkRequest(QUrl(rig.fx.server.url() + u"/admin/things"_s)), "{}"));
            });
        }
        // Where a request comes, the window is long: it ends when the request
        // comes, far before the window would (a bound only a wait for the whole
        // window misses, however slow the machine).
        const int window = quiet ? 1500 : 20000;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.noRequestWithin(window, method, path), quiet);
        if (quiet)
            QVERIFY(clock.elapsed() >= window);
        else
            QVERIFY2(clock.elapsed() < window / 2, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(TestSectionPages)
#include "test_section_pages.moc"
