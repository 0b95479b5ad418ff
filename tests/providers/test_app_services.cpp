#include <memory>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "providers/app_services.h"
#include "services_rig.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

// Where a screen may sit in the panel's window, and whether AppServices::of
// finds the services from there: below the root that provides them, and beside
// it, in the overlay layer and the dialogs of the window the root is in.
class TestAppServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OverlayLayer::setTimeScale(0); }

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
        m_rig->services->provideTo(*m_root);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_rig.reset();
    }

    void foundFromEveryPartOfTheWindow_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("the root") << u"root"_s;
        QTest::newRow("below the root") << u"below"_s;
        QTest::newRow("an overlay route") << u"overlay"_s;
        QTest::newRow("a dialog window of the panel's window") << u"dialog"_s;
        QTest::newRow("an overlay route over a dialog") << u"overlayOnDialog"_s;
    }

    void foundFromEveryPartOfTheWindow()
    {
        QFETCH(QString, place);
        QWidget *context = placed(place, new QLabel(u"هنا"_s));
        QVERIFY(context);
        QCOMPARE(&AppServices::of(context), m_rig->services.get());
    }

    // A widget of another window, or of none, is outside the panel.
    void notFoundOutsideThePanelsWindow()
    {
        QWidget stray;
        auto *inside = new QLabel(u"خارج"_s, &stray);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppServices::of(inside));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppServices::of(&stray));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppServices::of(nullptr));
    }

    // The system's file dialogs are widgets, so the container does not make them:
    // whoever builds it hands them in.
    void fileDialogsAreRequired()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 AppServices(*m_rig->auth, *m_rig->counts, *m_rig->fx.data, *m_rig->monitor, {}));
    }

    // What the lookup is for: a server-backed view opened in a dialog loads its path.
    void serverViewInADialogLoads_data() { foundFromEveryPartOfTheWindow_data(); }

    void serverViewInADialogLoads()
    {
        QFETCH(QString, place);
        m_rig->fx.server.route("GET", u"/admin/packages"_s)
            .reply(FixtureReply::json(Json::parse(R"({"data":{"name":"الباقة الذهبية"}})")));
        auto *view = new ApiView({.path = u"/admin/packages"_s,
                                  .build = [](const Json &data, ApiView &view) -> QWidget * {
                                      return new QLabel(QString::fromStdString(data.value("name", "")), &view);
                                  }});
        QVERIFY(placed(place, view));
        QTRY_VERIFY_WITH_TIMEOUT(view->content(), 10000);
        QCOMPARE(qobject_cast<QLabel *>(view->content())->text(), u"الباقة الذهبية"_s);
        QVERIFY(!view->lastError());
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/packages"_s).isEmpty());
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
