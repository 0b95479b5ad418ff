#include <QtTest>

#include <QPushButton>

#include "app.h"
#include "panel_harness.h"
#include "screens/dashboard/dashboard_page.h"
#include "services/panel_data.h"
#include "widgets/frames/stat_tile.h"

using namespace Qt::StringLiterals;

class TestDashboardPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void platformAdministratorLoadsTheDashboardOnly();
    void companyStaffGetFiguresAndAttentionChips();
    void refusedPurchasingLeavesItsPartsOut();
    void reloadsWhenTheRevisionChanges();

private:
    DashboardPage *showPage();
    QStringList tileLabels() const;
    int loads(const QString &path) const { return int(m_panel->server.requestsTo("GET", path).size()); }

    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    QPointer<DashboardPage> m_page;
    QStringList m_opened;
};

void TestDashboardPage::initTestCase() { PanelApp::prepareApplication(*qApp); }

void TestDashboardPage::init()
{
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    m_opened.clear();
}

void TestDashboardPage::cleanup()
{
    m_window.reset();
    m_panel.reset();
}

DashboardPage *TestDashboardPage::showPage()
{
    m_panel->signIn();
    m_panel->server.clearRequests();
    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    m_page = new DashboardPage(m_panel->services(), [this](const QString &title) { m_opened << title; }, m_window.get());
    layout->addWidget(m_page);
    m_window->show();
    return m_page;
}

QStringList TestDashboardPage::tileLabels() const
{
    QStringList labels;
    for (StatTile *tile : m_page->findChildren<StatTile *>())
        labels << tile->label();
    return labels;
}

void TestDashboardPage::platformAdministratorLoadsTheDashboardOnly()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QTRY_COMPARE(tileLabels().size(), 6);
    QCOMPARE(loads(u"/admin/dashboard"_s), 1);
    QCOMPARE(loads(u"/admin/inventory"_s), 0);
    QCOMPARE(loads(u"/admin/purchasing"_s), 0);
    QVERIFY(m_page->findChildren<QPushButton *>(u"attentionChip"_s).isEmpty());
}

void TestDashboardPage::companyStaffGetFiguresAndAttentionChips()
{
    m_panel->setAdmin({{"is_super", false}, {"company_id", 1}, {"permissions", Json::array({"Process-orders"})}});
    showPage();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->findChildren<QPushButton *>(u"attentionChip"_s).size(), 4, 10000);
    QCOMPARE(loads(u"/admin/inventory"_s), 1);
    QCOMPARE(loads(u"/admin/purchasing"_s), 1);
    QVERIFY(tileLabels().contains(u"المستحق للموردين"_s));
    QVERIFY(tileLabels().contains(u"المعطّلون"_s));
    QStringList sections;
    for (QPushButton *chip : m_page->findChildren<QPushButton *>(u"attentionChip"_s)) {
        sections << chip->property("section").toString();
        chip->click();
    }
    QCOMPARE(sections, (QStringList{u"مدفوعات الموردين"_s, u"المنتجات"_s, u"طلبيات المناديب"_s, u"طلبيات المناديب"_s}));
    QCOMPARE(m_opened, sections);
}

void TestDashboardPage::refusedPurchasingLeavesItsPartsOut()
{
    m_panel->setAdmin({{"is_super", false}, {"company_id", 1}, {"permissions", Json::array({"Process-orders"})}});
    m_panel->server.route("GET", u"/admin/purchasing"_s).reply(FixtureReply::json({{"message", "ممنوع"}}, 403));
    showPage();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->findChildren<QPushButton *>(u"attentionChip"_s).size(), 3, 10000);
    QVERIFY(!tileLabels().contains(u"المستحق للموردين"_s));
    QVERIFY(tileLabels().contains(u"الأصناف"_s));
}

void TestDashboardPage::reloadsWhenTheRevisionChanges()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QCOMPARE(loads(u"/admin/dashboard"_s), 1);
    test_support::awaitTask(m_panel->services().data().submit(u"POST"_s, u"/admin/setting"_s, u"حفظ الإعدادات"_s, Json::object()));
    QTRY_COMPARE_WITH_TIMEOUT(loads(u"/admin/dashboard"_s), 2, 10000);
    QVERIFY(!m_page->loading());   // the figures stay while it loads again
}

QTEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
