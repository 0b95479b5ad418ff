#pragma once

#include <initializer_list>
#include <memory>

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "core/app_sections.h"
#include "look_check.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/shell/dashboard/dashboard_charts.h"
#include "screens/shell/section_pages.h"
#include "screenshots.h"
#include "services_rig.h"
#include "session_rig.h"
#include "test_paths.h"
#include "widget_rig.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/map/tile_map.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"

namespace test_support {

// What every screen test needs of the application: what a widget test needs
// (see prepareWidgets), nothing more so far. Called by every ScreenRig; a test
// that reads the theme before its first rig calls it itself.
inline bool prepareScreens()
{
    return prepareWidgets();
}

namespace screen_detail {
template<typename Loader>
bool anyLoads(const QWidget *root)
{
    for (const Loader *loader : root->findChildren<Loader *>()) {
        if (loader->loading() && loader->isVisibleTo(root))
            return true;
    }
    return false;
}

template<typename Animated>
bool anyAnimates(const QWidget *root)
{
    for (const Animated *widget : root->findChildren<Animated *>()) {
        if (widget->animating() && widget->isVisibleTo(root))
            return true;
    }
    return false;
}
} // namespace screen_detail

// Whether anything shown under `root` is still on its way: a view, a report's
// fetch or a map that loads, bars that grow, or an animation that will end (a
// spinner that turns for as long as it is shown is not waited for).
inline bool busy(const QWidget *root)
{
    if (screen_detail::anyLoads<ApiView>(root) || screen_detail::anyLoads<analytics::JsonFetch>(root) ||
        screen_detail::anyLoads<TileMap>(root) || screen_detail::anyAnimates<HorizontalBars>(root))
        return true;
    for (const QAbstractAnimation *animation : root->findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0)
            return true;
    }
    return false;
}

// Waits until nothing under `root` is busy and the events that came of it
// (layouts, deletions) are processed; false when something still is after
// `timeoutMs`.
inline bool settle(QWidget *root, int timeoutMs = 10000)
{
    QApplication::processEvents();
    const bool settled = QTest::qWaitFor([root] { return !busy(root); }, timeoutMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return settled;
}

// Waits `ms` and gives true when no request came to the server in that time
// (to `method` and `path` when they are given); gives false as soon as one
// comes, and says which. For the checks that something sends nothing.
inline bool noRequestWithin(const FixtureServer &server, int ms, QByteArrayView method = {},
                            QStringView path = {})
{
    const auto counted = [&] {
        return method.isEmpty() ? server.requestCount() : int(server.requestsTo(method, path).size());
    };
    const int before = counted();
    if (!QTest::qWaitFor([&] { return counted() > before; }, ms))
        return true;
    const FixtureRequest came = method.isEmpty() ? server.lastRequest() : server.requestsTo(method, path).last();
    qWarning("a request came: %s %s", came.method.constData(), qPrintable(came.path));
    return false;
}

// The panel around one screen under test: the services over the fixture server
// (ServicesRig), a page stack filling the window, the log of the alerts the
// window shows, and the administrator signed in as the test asks. Build one per
// test function; it is torn down with everything it made.
class ScreenRig : public ServicesRig {
public:
    ScreenRig() { prepareScreens(); }

    // Brings the services up and the window to `size` with an empty stack; no
    // one is signed in yet (the fixture's own token is used).
    bool start(QSize size = QSize(1000, 640))
    {
        if (!ServicesRig::start())
            return false;
        root->resize(size);
        root->layout()->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        root->layout()->addWidget(stack);
        alerts = std::make_unique<AlertLog>(root.get());
        return true;
    }

    // As start(), signed in as an operator with these permissions (and super
    // when asked), with the server's record of requests cleared afterwards.
    bool start(const QStringList &permissions, bool super = false)
    {
        if (!start() || !signIn(permissions, super))
            return false;
        fx.server.clearRequests();
        return true;
    }
    // The same for a list written in place: start({}) is an operator without permissions.
    bool start(std::initializer_list<QString> permissions, bool super = false)
    {
        return start(QStringList(permissions), super);
    }

    // Has the server answer from the demo data set too, as in the demo run;
    // false, and says why, when the set could not be read.
    bool loadDemo()
    {
        QString error;
        if (fx.server.loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + QStringLiteral("/demo"), &error))
            return true;
        qWarning("the demo data could not be read: %s", qPrintable(error));
        return false;
    }

    // The demo data with the server's odd answers laid over it: unknown
    // statuses, dangling ids, missing members and unreadable figures, which
    // the demo run does not show (tests/fixtures/edge-cases).
    bool loadDemoWithEdgeCases()
    {
        if (!loadDemo())
            return false;
        QString error;
        if (fx.server.loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + QStringLiteral("/edge-cases"), &error))
            return true;
        qWarning("the edge cases could not be read: %s", qPrintable(error));
        return false;
    }

    // Signs in through the fixture server as the administrator `record`
    // describes (its e-mail is set here); the sign-in's requests stay recorded.
    bool signInAs(Json record)
    {
        return signInWith(QStringLiteral("staff@korvane.test"), QStringLiteral("staff-password"), std::move(record));
    }

    // Signs in as the demo administrator (demoAdminRecord) holding exactly
    // these permissions.
    bool signInAsDemo(const QStringList &permissions)
    {
        Json record = demoAdminRecord();
        record["permissions"] = permissionList(permissions);
        return signInWith(QStringLiteral("a@korvane.test"), QStringLiteral("pw"), std::move(record));
    }

    // Signs in as the platform's operator with these permissions, super when
    // asked, of the company `companyId` when it is not null.
    bool signIn(const QStringList &permissions, bool super = false, const Json &companyId = nullptr)
    {
        Json record = {{"id", 9},
                       {"name", "مشغل المنصة"},
                       {"is_super", super},
                       {"company_id", companyId},
                       {"permissions", permissionList(permissions)},
                       {"roles", Json::array()}};
        return signInWith(QStringLiteral("operator@korvane.test"), QStringLiteral("secret"), std::move(record));
    }

    // Signs in with these credentials as `record`, which the server then answers for.
    bool signInWith(const QString &email, const QString &password, Json record)
    {
        record["email"] = email.toStdString();
        fx.server.setAdmin(email, password, record);
        awaitTask(auth->login(email, password));
        if (!auth->admin())
            qWarning("the sign-in failed: %s", qPrintable(auth->error().value_or(QStringLiteral("no error"))));
        return auth->admin().has_value();
    }

    // Shows the page alone on the stack.
    template<typename Page>
    Page *open(Page *page)
    {
        stack->replaceAll(page);
        return page;
    }

    // Pushes the page over the stack's top and waits until its view has
    // settled; warns when it has not in time, and the test's checks say the rest.
    template<typename Page>
    Page *pushLoaded(Page *page)
    {
        QSignalSpy settled(page->view(), &ApiView::settled);
        stack->push(page);
        warnUnlessSettled(settled);
        return page;
    }

    // Shows the page alone on the stack and waits as pushLoaded() does.
    template<typename Page>
    Page *openLoaded(Page *page)
    {
        QSignalSpy settled(page->view(), &ApiView::settled);
        open(page);
        warnUnlessSettled(settled);
        return page;
    }

    // Opens the page of the section whose page key is `key` (and whose
    // argument is `argument` when one is given), alone on the stack; null when
    // no section has that key.
    QWidget *openSection(const QString &key, const QString &argument = {})
    {
        for (const SectionGroup &group : app_sections::buildSectionGroups()) {
            for (const AppSection &section : group.sections) {
                if (section.page == key && (argument.isEmpty() || section.pageArgument == argument))
                    return open(section_pages::pageFor(section, *services));
            }
        }
        return nullptr;
    }

    // See test_support::settle: the window's views, fetches, maps and animations.
    bool settle(int timeoutMs = 10000) { return test_support::settle(root.get(), timeoutMs); }

    // The window once settled, as a picture (kept as `name` when
    // KORVANE_SCREENSHOTS names a folder).
    QImage picture(const QString &name)
    {
        settle();
        return screenshot(root.get(), name);
    }

    // The problems of the settled window's picture (see lookProblems).
    QStringList lookAt(const QString &name)
    {
        settle();
        return test_support::lookAt(root.get(), name);
    }

    // The confirmation that opened last; null when none opens in time.
    ConfirmDialog *dialog()
    {
        if (!QTest::qWaitFor([this] { return !ConfirmDialog::openIn(root.get()).isEmpty(); }, 5000))
            return nullptr;
        return ConfirmDialog::openIn(root.get()).last();
    }

    QList<FixtureRequest> sent(QByteArrayView method, QStringView path) const
    {
        return fx.server.requestsTo(method, path);
    }

    // See test_support::noRequestWithin.
    bool noRequestWithin(int ms, QByteArrayView method = {}, QStringView path = {}) const
    {
        return test_support::noRequestWithin(fx.server, ms, method, path);
    }

    PageStack *stack = nullptr;
    std::unique_ptr<AlertLog> alerts;

private:
    static Json permissionList(const QStringList &permissions)
    {
        Json list = Json::array();
        for (const QString &permission : permissions)
            list.push_back(permission.toStdString());
        return list;
    }

    static void warnUnlessSettled(QSignalSpy &settled)
    {
        if (!settled.wait(10000))
            qWarning("the page did not load");
    }
};

} // namespace test_support
