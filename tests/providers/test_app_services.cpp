#include <memory>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "core/app_sections.h"
#include "panel_harness.h"
#include "providers/app_services.h"
#include "services/connectivity_monitor.h"
#include "services/local_store.h"
#include "services/panel_data.h"
#include "services_rig.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widget_rig.h"

using namespace Qt::StringLiterals;

// The container of the panel's services, and the places in the panel's window a
// screen built over them may sit: below the root, and beside it, in the overlay
// layer and the dialogs of the window the root is in.
class TestAppServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        m_rig = std::make_unique<ServicesRig>();
        QVERIFY(m_rig->start());
        // The panel's window: a host widget with the root inside it, as the host builds it.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        auto *layout = new QVBoxLayout(m_window.get());
        m_root = new QWidget(m_window.get());
        m_root->setLayout(new QVBoxLayout);
        layout->addWidget(m_root);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_rig.reset();
    }

    void placesInTheWindow_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("the root") << u"root"_s;
        QTest::newRow("below the root") << u"below"_s;
        QTest::newRow("an overlay route") << u"overlay"_s;
        QTest::newRow("a dialog window of the panel's window") << u"dialog"_s;
        QTest::newRow("an overlay route over a dialog") << u"overlayOnDialog"_s;
    }

    // The system's file dialogs are widgets, so the container does not make them:
    // whoever builds it hands them in.
    void fileDialogsAreRequired()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 AppServices(*m_rig->auth, *m_rig->counts, *m_rig->fx.data, *m_rig->monitor, {}));
    }

    // A server-backed view placed in any part of the window, a dialog included, loads its path.
    void serverViewInADialogLoads_data() { placesInTheWindow_data(); }

    void serverViewInADialogLoads()
    {
        QFETCH(QString, place);
        m_rig->fx.server.route("GET", u"/admin/packages"_s)
            .reply(FixtureReply::json(Json::parse(R"({"data":{"name":"الباقة الذهبية"}})")));
        auto *view = new ApiView(*m_rig->fx.data, {.path = u"/admin/packages"_s,
                                  .build = [](const Json &data, ApiView &view) -> QWidget * {
                                      return new QLabel(QString::fromStdString(data.value("name", "")), &view);
                                  }});
        QVERIFY(placed(place, view));
        QTRY_VERIFY_WITH_TIMEOUT(view->content(), 10000);
        QCOMPARE(qobject_cast<QLabel *>(view->content())->text(), u"الباقة الذهبية"_s);
        QVERIFY(!view->lastError());
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/packages"_s).isEmpty());
    }

    // A flush that sent something empties the page cache; the warm-up then
    // fills it again by itself, so the panel is ready offline once more.
    void offlineCopiesComeBackAfterAFlush_data()
    {
        QTest::addColumn<bool>("secondFlush");
        QTest::newRow("one flush") << false;
        QTest::newRow("another flush while the cache fills again") << true;
    }
    void offlineCopiesComeBackAfterAFlush()
    {
        QFETCH(bool, secondFlush);
        PanelHarness panel;
        QVERIFY(panel.start());
        panel.signIn();
        AppServices &services = panel.services();
        ConnectivityMonitor &monitor = services.monitor();
        PanelData &data = services.data();
        test_support::awaitTask(monitor.check());
        QVERIFY(monitor.online());
        const QStringList paths = app_sections::warmPathsFor(*panel.auth().admin());
        const WarmReport warmed = test_support::awaitTask(services.warmNow());
        QCOMPARE(warmed.fetched, paths.size());

        // A change made offline, sent when the server comes back.
        panel.server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json({{"ok", true}}));
        panel.server.stop();
        test_support::awaitTask(monitor.check());
        QVERIFY(!monitor.online());
        QVERIFY(test_support::awaitTask(data.submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, Json{{"n", 1}})).queued);
        QVERIFY(panel.server.start());
        QString lastPath = paths.last();
        if (lastPath.startsWith(OfflineWarmup::ajaxPrefix))
            lastPath.remove(0, OfflineWarmup::ajaxPrefix.size());
        if (secondFlush)
            panel.server.route("GET", lastPath).reply(FixtureReply::json({{"data", Json::array()}}).after(500));
        test_support::awaitTask(monitor.check());
        QCOMPARE(panel.server.requestsTo("POST", u"/admin/notes"_s).size(), 1);
        QVERIFY(services.refilling());

        if (secondFlush) {
            // The pages stored so far go with the second flush's clearing.
            QTRY_COMPARE_WITH_TIMEOUT(panel.server.requestsTo("GET", lastPath).size(), 1, 10000);
            OutboxItem item;
            item.key = PanelData::_newKey();
            item.method = u"POST"_s;
            item.path = u"/admin/notes"_s;
            item.body = u"{\"n\":2}"_s;
            item.label = u"ملاحظة"_s;
            item.createdAt = QDateTime::currentDateTime();
            item.adminId = panel.auth().admin()->outboxOwner();
            test_support::awaitTask(panel.process->store().enqueue(item));
            QCOMPARE(test_support::awaitTask(data.flush()).sent, 1);
            QVERIFY(services.refilling());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!services.refilling(), 20000);

        panel.server.stop();
        for (QString path : paths) {
            const bool partial = path.startsWith(OfflineWarmup::ajaxPrefix);
            if (partial)
                path.remove(0, OfflineWarmup::ajaxPrefix.size());
            Loaded loaded;
            try {
                loaded = test_support::awaitTask(data.load(path, {}, partial));
            } catch (const ApiException &error) {
                QFAIL(qPrintable(path + u": "_s + error.message()));
            }
            QVERIFY2(loaded.fromCache, qPrintable(path));
        }
    }

private:
    // Puts `widget` at the named place of the panel's window and shows it.
    QWidget *placed(const QString &place, QWidget *widget)
    {
        if (place == u"root"_s) {
            m_root->layout()->addWidget(widget);
            widget->show();
            return m_root;
        }
        if (place == u"below"_s) {
            auto *frame = new QWidget(m_root);
            (new QVBoxLayout(frame))->addWidget(widget);
            m_root->layout()->addWidget(frame);
            frame->show();
            return widget;
        }
        if (place == u"overlay"_s) {
            OverlayLayer::of(m_root)->push(new OverlayRoute(widget));
            return widget;
        }
        auto *dialog = new QDialog(m_window.get());
        dialog->resize(500, 400);
        auto *layout = new QVBoxLayout(dialog);
        if (place == u"dialog"_s) {
            layout->addWidget(widget);
            dialog->show();
            return widget;
        }
        layout->addWidget(new QLabel(u"نافذة"_s, dialog));
        dialog->show();
        OverlayLayer::of(dialog)->push(new OverlayRoute(widget));
        return widget;
    }

    std::unique_ptr<ServicesRig> m_rig;
    std::unique_ptr<QWidget> m_window;
    QWidget *m_root = nullptr;
};

QTEST_MAIN(TestAppServices)
#include "test_app_services.moc"
