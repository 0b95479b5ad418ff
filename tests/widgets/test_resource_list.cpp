#include <memory>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "typing.h"
#include "panel_fixture.h"
#include "platform/app_assets.h"
#include "screenshots.h"
#include "theme/ds/app_theme.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/page_header.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/resource_list.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

Json j(const char *text)
{
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

ZvColumn nameColumn()
{
    return {.label = u"الاسم"_s, .cell = [](const Json &row) -> QWidget * {
                return widgets::cellText(QString::fromStdString(row.value("name", std::string())));
            }};
}

QString cell(const ResourceList &list, int row)
{
    const auto *label = qobject_cast<const ElidedLabel *>(list.table()->cell(row, 0));
    return label ? label->text() : QString();
}

bool settle(ResourceList &list)
{
    QSignalSpy settled(list.view(), &ApiView::settled);
    return settled.wait(10000);
}

void submitSearch(ResourceList &list, const QString &text)
{
    list.searchBox()->clear();
    test_support::typeText(list.searchBox(), text);
    QTest::keyClick(list.searchBox(), Qt::Key_Return);
}

} // namespace

class TestResourceList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        app_assets::registerFonts();
        AppTheme::light().apply(*qApp);
    }

    void init()
    {
        m_fx = std::make_unique<PanelFixture>();
        QVERIFY(m_fx->start());
        m_stack = std::make_unique<PageStack>();
        m_stack->resize(1100, 700);
        m_stack->show();
    }

    void cleanup()
    {
        m_stack.reset();
        m_fx.reset();
    }

    void queryFollowsPageAndSearch()
    {
        m_fx->server.route("GET", u"/admin/inventory/products"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'name':'أ'}],'current_page':1,'last_page':5}}")));
        ResourceList *list = make({.title = u"المنتجات"_s, .path = u"/admin/inventory/products"_s,
                                   .columns = {nameColumn()}, .searchParam = u"q"_s});
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().hasQuery, false);
        QCOMPARE(list->pager()->text(), u"صفحة 1 من 5"_s);

        list->pager()->setPage(2, 5);
        list->pager()->nextButton()->click();
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("page=3"));

        submitSearch(*list, u"  زيت  "_s);
        QVERIFY(settle(*list));
        QCOMPARE(list->page(), 1);
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("q=%D8%B2%D9%8A%D8%AA"));

        list->pager()->nextButton()->click();
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("page=2&q=%D8%B2%D9%8A%D8%AA"));

        submitSearch(*list, u"   "_s);
        QVERIFY(settle(*list));
        QCOMPARE(list->searchText(), QString());
        QCOMPARE(m_fx->server.lastRequest().hasQuery, false);
    }

    void typingAloneDoesNotSearch()
    {
        m_fx->server.route("GET", u"/admin/admins"_s).reply(FixtureReply::json(j("{'admins':[]}")));
        ResourceList *list = make({.title = u"المديرون"_s, .path = u"/admin/admins"_s, .listKey = u"admins"_s,
                                   .columns = {nameColumn()}, .searchParam = u"search"_s});
        QVERIFY(settle(*list));
        test_support::typeText(list->searchBox(), u"سارة"_s);
        QVERIFY(list->query().isEmpty());
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void searchTextSurvivesAReload()
    {
        m_fx->server.route("GET", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{'data':[{'name':'مورد'}]}")));
        m_fx->server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{}")));
        ResourceList *list = make({.title = u"الموردون"_s, .path = u"/admin/suppliers"_s, .columns = {nameColumn()},
                                   .searchParam = u"q"_s});
        QVERIFY(settle(*list));
        QPointer<QLineEdit> box = list->searchBox();
        submitSearch(*list, u"مورد"_s);
        QVERIFY(settle(*list));
        test_support::typeText(box, u" جديد"_s);

        QSignalSpy settled(list->view(), &ApiView::settled);
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/suppliers"_s, u"إضافة مورد"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));
        QVERIFY(box);
        QCOMPARE(list->searchBox(), box.data());
        QCOMPARE(box->text(), u"مورد جديد"_s);
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("q=%D9%85%D9%88%D8%B1%D8%AF"));
    }

    void findsTheRows_data()
    {
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::newRow("list key") << u"logs"_s << QByteArray("{'logs':{'data':[{'name':'a'}],'current_page':2,'last_page':4}}")
                                  << QStringList{u"a"_s} << 2 << 4;
        QTest::newRow("paged envelope keeps its pages")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'},{'name':'b'}],'current_page':3,'last_page':7}}")
            << QStringList{u"a"_s, u"b"_s} << 3 << 7;
        QTest::newRow("bare list") << QString() << QByteArray("[{'name':'a'}]") << QStringList{u"a"_s} << 1 << 1;
        QTest::newRow("first list in member order")
            << QString() << QByteArray("{'count':2,'rows':[{'name':'first'}],'more':[{'name':'second'}]}")
            << QStringList{u"first"_s} << 1 << 1;
        QTest::newRow("no list") << QString() << QByteArray("{'count':2}") << QStringList() << 1 << 1;
        QTest::newRow("missing list key") << u"logs"_s << QByteArray("{'data':[{'name':'a'}]}") << QStringList() << 1 << 1;
        QTest::newRow("list key holding an object of rows")
            << u"logs"_s << QByteArray("{'logs':{'x':{'name':'a'}}}") << QStringList() << 1 << 1;
        QTest::newRow("non-objects are skipped")
            << QString() << QByteArray("{'data':[1,'x',null,{'name':'a'},[]]}") << QStringList{u"a"_s} << 1 << 1;
        QTest::newRow("page members as text")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'}],'current_page':'2','last_page':'3'}}")
            << QStringList{u"a"_s} << 2 << 3;
        QTest::newRow("page members as nonsense")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'}],'current_page':'x','last_page':{}}}")
            << QStringList{u"a"_s} << 1 << 1;
    }

    void findsTheRows()
    {
        QFETCH(QString, listKey);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, names);
        QFETCH(int, page);
        QFETCH(int, pages);
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j(answer.constData())));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .listKey = listKey, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        QStringList shown;
        for (int row = 0; row < list->table()->lineCount(); ++row)
            shown << cell(*list, row);
        QCOMPARE(shown, names);
        if (names.isEmpty())
            QCOMPARE(list->table()->emptyLabel()->text(), u"لا توجد بيانات"_s);
        QCOMPARE(list->pager()->page(), page);
        QCOMPARE(list->pager()->pages(), pages);
    }

    // Every open list reloads after a saved change: with the same rows the table
    // stays as it is (lines, row actions, scroll position); with a renamed row the
    // lines are built anew and the view stays where it was.
    void aReloadKeepsTheTableAndItsScroll_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("same rows") << false;
        QTest::newRow("a row renamed") << true;
    }
    void aReloadKeepsTheTableAndItsScroll()
    {
        QFETCH(bool, renamed);
        Json rows = Json::array();
        for (int i = 0; i < 2000; ++i)
            rows.push_back({{"id", i}, {"name", "منتج " + std::to_string(i)}});
        Json changed = rows;
        if (renamed)
            changed[1001]["name"] = "اسم جديد";
        FixtureRoute &load = m_fx->server.route("GET", u"/admin/products"_s);
        load.replies({FixtureReply::json({{"data", rows}}), FixtureReply::json({{"data", changed}})});
        m_fx->server.route("POST", u"/admin/products"_s).reply(FixtureReply::json(j("{}")));
        ResourceList *list = make({.title = u"المنتجات"_s, .path = u"/admin/products"_s, .columns = {nameColumn()},
                                   .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s,
                                                   .onTap = [](Json) -> QCoro::Task<> { co_return; }}}});
        QVERIFY(settle(*list));
        auto *scroll = list->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        ZvTable *table = list->table();
        bar->setValue(table->line(1000)->mapTo(scroll->widget(), QPoint(0, 0)).y());
        QCoreApplication::processEvents();
        const int value = bar->value();
        const auto topRow = [&] { return table->rowAt(table->mapFrom(scroll->viewport(), QPoint(200, 1))); };
        QCOMPARE(topRow(), 1000);
        QPointer<QWidget> actions = table->trailingCell(1001);

        QSignalSpy settled(list->view(), &ApiView::settled);
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(load.hits(), 2);
        QCOMPARE(list->table(), table);
        QCOMPARE(bool(actions), !renamed);
        QCOMPARE(bar->value(), value);
        QCOMPARE(topRow(), 1000);
        QCOMPARE(cell(*list, 1001), renamed ? u"اسم جديد"_s : u"منتج 1001"_s);
    }

    void rowActionsGetTheirRow()
    {
        m_fx->server.route("GET", u"/admin/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':[{'id':4,'name':'الرئيسي'},{'id':9,'name':'الفرعي'}]}")));
        QList<Json> edited;
        QList<Json> removed;
        ResourceList *list = make({
            .title = u"المخازن"_s,
            .path = u"/admin/warehouses"_s,
            .columns = {nameColumn()},
            .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s,
                            .onTap = [&edited](Json row) -> QCoro::Task<> {
                                edited << row;
                                co_return;
                            }},
                           {.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [&removed](Json row) -> QCoro::Task<> {
                                removed << row;
                                co_return;
                            },
                            .danger = true}},
        });
        QVERIFY(settle(*list));
        QCOMPARE(ResourceList::trailingWidth(2), 104);
        QCOMPARE(list->table()->trailingCell(0)->width(), 104);
        const QList<QToolButton *> buttons = list->table()->trailingCell(1)->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->accessibleName(), u"تعديل"_s);
        QCOMPARE(buttons[1]->accessibleName(), u"حذف"_s);
        buttons[1]->click();
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(removed[0], j("{'id':9,'name':'الفرعي'}"));
        QVERIFY(edited.isEmpty());
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void noRowActionsNoTrailingArea()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        QVERIFY(!list->table()->trailingCell(0));
    }

    void createButtonOnlyWithAnAction()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[]}")));
        ResourceList *without = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                      .createLabel = u"مخزن جديد"_s});
        QVERIFY(settle(*without));
        QVERIFY(!without->createButton());

        QPointer<QWidget> context;
        ResourceList *with = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .onCreate = [&context](QWidget *page) -> QCoro::Task<> {
                                       context = page;
                                       co_return;
                                   },
                                   .createLabel = u"مخزن جديد"_s});
        QVERIFY(settle(*with));
        QVERIFY(with->createButton());
        QCOMPARE(with->createButton()->text(), u"مخزن جديد"_s);
        with->createButton()->click();
        QTRY_COMPARE(context.data(), static_cast<QWidget *>(with));
    }

    void openedRowPushesAPage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'id':1,'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .onOpen = [](QWidget *context, Json row) -> QCoro::Task<> {
                                       auto *page = new SubPage({.title = QString::fromStdString(row["name"])});
                                       co_await resource_list::pushPage(context, page);
                                   }});
        QVERIFY(settle(*list));
        QTest::mouseClick(list->table()->line(0), Qt::LeftButton);
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *page = qobject_cast<SubPage *>(m_stack->top());
        QVERIFY(page);
        QCOMPARE(page->title(), u"a"_s);
        page->backButton()->click();
        QCOMPARE(m_stack->depth(), 1);
    }

    void refusedHandlerShowsTheMessage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'id':1,'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .rowActions = {{.label = u"اعتماد"_s, .icon = u"check"_s,
                                                   .onTap = [](Json) -> QCoro::Task<> {
                                                       throw ApiException(422, u"لا يمكن اعتماد هذا المستند"_s);
                                                       co_return;
                                                   }}}});
        QVERIFY(settle(*list));
        list->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        QTRY_VERIFY(alert_popup::currentCard());
        QCOMPARE(alert_popup::currentCard()->message(), u"لا يمكن اعتماد هذا المستند"_s);
        QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    }

    void savedCopyStripStandsAboveTheHeading()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        m_fx->server.stop();
        list->refreshButton()->click();
        QVERIFY(settle(*list));
        OfflineCopyBanner *banner = list->view()->banner();
        QVERIFY(banner);
        QVERIFY(banner->mapTo(list, QPoint(0, 0)).y() < list->header()->mapTo(list, QPoint(0, 0)).y());
        QCOMPARE(cell(*list, 0), u"a"_s);
    }

    void rendersTheListPage()
    {
        m_fx->server.route("GET", u"/admin/inventory/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'id':1,'name':'المخزن الرئيسي','code':'WH-01','balance':125000.5},"
                                        "{'id':2,'name':'مخزن <b>الإسكندرية</b>','code':'WH-02','balance':-320}],"
                                        "'current_page':1,'last_page':3}}")));
        ResourceList *list = make({
            .title = u"المخازن"_s,
            .path = u"/admin/inventory/warehouses"_s,
            .columns = {nameColumn(),
                        {.label = u"الرمز"_s, .cell = [](const Json &row) -> QWidget * {
                             return widgets::cellText(widgets::ltr(QString::fromStdString(row["code"])));
                         }},
                        {.label = u"الرصيد"_s,
                         .cell = [](const Json &row) -> QWidget * { return widgets::cellText(widgets::money(row["balance"])); },
                         .numeric = true}},
            .searchParam = u"q"_s,
            .onCreate = [](QWidget *) -> QCoro::Task<> { co_return; },
            .createLabel = u"مخزن جديد"_s,
            .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s, .onTap = [](Json) -> QCoro::Task<> { co_return; }},
                           {.label = u"حذف"_s, .icon = u"delete"_s, .onTap = [](Json) -> QCoro::Task<> { co_return; },
                            .danger = true}},
        });
        QVERIFY(settle(*list));
        m_fx->server.stop();
        list->refreshButton()->click();
        QVERIFY(settle(*list));
        QTest::keyClicks(list->searchBox(), u"WH"_s);
        // Lines added to a shown table appear on the next turn of the event loop.
        QCoreApplication::processEvents();
        test_support::screenshot(m_stack.get(), u"resource_list"_s);
    }

private:
    ResourceList *make(ResourceList::Config config)
    {
        auto *list = new ResourceList(*m_fx->data, std::move(config));
        m_stack->replaceAll(list);
        return list;
    }

    std::unique_ptr<PanelFixture> m_fx;
    std::unique_ptr<PageStack> m_stack;
};

QTEST_MAIN(TestResourceList)
#include "test_resource_list.moc"
