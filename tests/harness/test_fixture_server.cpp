/*
 * Runs a FixtureServer inside the test process and talks to it over HTTP, checking both how the
 * server behaves and whether the demo data folder agrees with itself. Before a test, init()
 * prepares a client and a server loaded with the demo folder; request() builds a request, run()
 * waits for its reply and turns it into an Answer, and the test compares the JSON. demoAnswer()
 * adds the sign-in and figureOf() picks or works out one figure, so that two screens can be
 * compared. Tests whose names begin with "demo" share one loaded server and so must only read from
 * it; the others get a server of their own and may add routes, change administrators or restart
 * it.
 */
#include <QtTest>

#include <functional>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QHttpMultiPart>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "fixture_server.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;

namespace {

// Holds copies of what a reply gave, so that tests can go on reading after run() has handed the
// reply over for deletion.
struct Answer {
    // Stays 0 when no HTTP status arrived, as with a dropped or refused connection, so comparing
    // it with an expected status fails.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Parses the body again on each call, so a caller that reads several members keeps the result.
    // With exceptions turned off, a body that is not JSON gives a discarded value, for which
    // is_object(), is_array() and is_null() are all false.
    Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. A slot named after a
// test with "_data" added is not a test but fills its table, and the test then runs once for each
// row, with init() and cleanup() around every run.
class TestFixtureServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signsInTheDemoAdministrator();
    void signsInEachAdministratorAsThemselves();
    void companyAdministratorHoldsWhatItsSectionsAsk_data();
    void companyAdministratorHoldsWhatItsSectionsAsk();
    void companyAdministratorSeesItsOwnCompany();
    void analyticsInvoicesAgreeWithTheirDetails_data();
    void analyticsInvoicesAgreeWithTheirDetails();
    void demoShowsTheStatusesThePagesKnow_data();
    void demoShowsTheStatusesThePagesKnow();
    void demoRowsNameKnownRecords();
    void demoNamesAreArabic_data();
    void demoNamesAreArabic();
    void demoShowsOneFigureWhereverItShows_data();
    void demoShowsOneFigureWhereverItShows();
    void demoStatesAgreeWithTheirDates_data();
    void demoStatesAgreeWithTheirDates();
    void demoHandoversAndReturnsAreTheirOwn();
    void demoShowsNoPlantedText_data();
    void demoShowsNoPlantedText();
    void derivesFiguresFromTheLists();
    void answersEachAdministratorWithTheirOwnFigures();
    void refusesRoutesWithoutToken();
    void recordsRawQueryAndHeaders();
    void parsesMultipartParts();
    void playsSequencesAndPathParameters();
    void choosesDemoAnswersByQuery();
    void servesAFileByteForByte();
    void replaysFirstAnswerForRepeatedIdempotencyKey();
    void replaysOnlyAnswersThatEndTheChange_data();
    void replaysOnlyAnswersThatEndTheChange();
    void retriesRunAfterDroppedAnswer();
    void stopsAndStartsOnSamePort();
    void keepsSessionsAcrossARestart();
    void movesTheDataDatesToToday_data();
    void movesTheDataDatesToToday();

private:
    Answer run(QNetworkReply *reply);
    // The answer to GET path, asked by the operator or by the company's administrator.
    Json demoAnswer(const QString &path, bool company);
    // A figure of an answer: the value at a JSON pointer, or "count:" and "sum:member:"
    // before a pointer to a list (a paginator's rows), with "?member=value" keeping
    // the rows that hold it.
    Json figureOf(const Json &answer, const QString &expression);
    // The company administrator of the demo run, as GET /api/panel/me answers, and its token.
    std::pair<Json, QString> companyAdministrator();
    QNetworkRequest request(const QString &path, const QString &token = {}) const;

    // Shared rather than unique because in a demo test it points to the same server as m_demo;
    // cleanup() then drops this reference only and the loaded server lives on.
    std::shared_ptr<FixtureServer> m_server;
    // The checks of the demo data only read it: they share one server, loaded once.
    std::shared_ptr<FixtureServer> m_demo;
    // Made anew by init(), so no open connection or cookie passes from one test to the next.
    std::unique_ptr<QNetworkAccessManager> m_client;
    QString m_demoTokens[2];   // the operator's and the company's, signed in once per test
};

void TestFixtureServer::init()
{
    // A token is good only at the server that issued it, and the next test may get another server,
    // so demoAnswer() has to sign in again.
    m_demoTokens[0].clear();
    m_demoTokens[1].clear();
    m_client = std::make_unique<QNetworkAccessManager>();
    // The name of the running test decides which server it gets. The first demo test finds m_demo
    // empty, falls through and loads a server; later ones, and later rows of the same test, leave
    // here with that server. Renaming a test to or from the "demo" prefix therefore changes
    // whether its changes to the server can reach other tests.
    if (QByteArrayView(QTest::currentTestFunction()).startsWith("demo") && m_demo) {
        m_server = m_demo;
        return;
    }
    // A new server starts with no recorded requests and with the folder's own administrators,
    // which tests that count requests or call setAdmin() depend on.
    m_server = std::make_unique<FixtureServer>();
    QString error;
    QVERIFY2(m_server->loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + u"/demo"_s, &error), qPrintable(error));
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() != 0);
    // Reached only when loading and starting succeeded, because a failed QVERIFY returns from
    // init() first; a server that did not load is never kept for the tests that follow.
    if (QByteArrayView(QTest::currentTestFunction()).startsWith("demo"))
        m_demo = m_server;
}

void TestFixtureServer::cleanup()
{
    // The client goes first, so its connections and any reply it still owns are gone before the
    // server is.
    m_client.reset();
    m_server.reset();
}

// Waits in an event loop for the reply and takes it over: the caller must not use the reply
// afterwards. A reply that is still without headers after ten seconds gives status 0 together with
// NoError, so a check for a status fails, and so does a check that an error happened.
Answer TestFixtureServer::run(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // isFinished() is asked first because a reply that has already ended does not emit finished()
    // again, and waiting for it would use up the whole ten seconds. The held request in
    // stopsAndStartsOnSamePort() may be in that state.
    if (!reply->isFinished() && !finished.wait(10000))
        qWarning("reply did not finish");
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll()};
    // deleteLater() rather than delete, since a reply should not be destroyed while its own signal
    // may still be on the stack. Everything needed was copied out on the line before.
    reply->deleteLater();
    return answer;
}

// The path is appended to the server's address as it stands, so it starts with a slash and may
// carry a query or percent escapes such as "%20".
QNetworkRequest TestFixtureServer::request(const QString &path, const QString &token) const
{
    QNetworkRequest request(QUrl(m_server->url() + path));
    // Without a token the header is left out altogether rather than sent empty, so a test can tell
    // a request with no token from one with a bad token; refusesRoutesWithoutToken() uses both.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

// A wrong password is a validation error, status 422 with a list under errors.email, and not a
// 401. The token of the good sign-in then has to open the routes that need one.
void TestFixtureServer::signsInTheDemoAdministrator()
{
    QNetworkRequest login = request(u"/api/panel/login"_s);
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Answer refused = run(m_client->post(login, R"({"email":"admin@korvane.test","password":"wrong","device":"windows"})"));
    QCOMPARE(refused.status, 422);
    QVERIFY(refused.json()["errors"]["email"].is_array());

    const Answer answer = run(m_client->post(login, R"({"email":"admin@korvane.test","password":"demo-password","device":"windows"})"));
    QCOMPARE(answer.status, 200);
    const Json body = answer.json();
    QVERIFY(body["token"].is_string());
    QCOMPARE(body["admin"]["email"], "admin@korvane.test");
    QCOMPARE(body["admin"]["is_super"], true);

    // get() throws when the value is not text, which is why is_string() was verified above.
    const QString token = QString::fromStdString(body["token"].get<std::string>());
    const Answer me = run(m_client->get(request(u"/api/panel/me"_s, token)));
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json()["admin"]["name"], "مدير النظام");
    // The sidebar's badge counts the orders the requested list holds.
    const Answer counts = run(m_client->get(request(u"/api/panel/counts"_s, token)));
    const Json requested = run(m_client->get(request(u"/admin/inventory/orders?status=requested"_s, token))).json();
    // The badge's number is compared with the rows of the answer, not with a total, so this holds
    // as long as the requested orders fit on one page.
    QCOMPARE(counts.json()["new_orders"], requested["data"]["orders"]["data"].size());
    // Two zeros would be equal too, so the demo data must hold at least one requested order for
    // the comparison to mean something.
    QVERIFY(counts.json()["new_orders"].get<int>() > 0);
}

// Both administrators sign in before either token is used. A server that remembered only the last
// sign-in would answer the company's token with the operator's record and fail here.
void TestFixtureServer::signsInEachAdministratorAsThemselves()
{
    QNetworkRequest login = request(u"/api/panel/login"_s);
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Answer company = run(m_client->post(login, R"({"email":"company@korvane.test","password":"demo-password"})"));
    QCOMPARE(company.status, 200);
    QCOMPARE(company.json()["admin"]["is_super"], false);
    // The refusal comes between the two good sign-ins, so it must not disturb the session already
    // given to the company.
    const Answer wrong = run(m_client->post(login, R"({"email":"company@korvane.test","password":"x"})"));
    QCOMPARE(wrong.status, 422);
    const Answer admin = run(m_client->post(login, R"({"email":"admin@korvane.test","password":"demo-password"})"));

    // Takes the token from a sign-in answer and returns the record that token belongs to.
    const auto me = [this](const Answer &signedIn) {
        const QString token = QString::fromStdString(signedIn.json()["token"].get<std::string>());
        return run(m_client->get(request(u"/api/panel/me"_s, token))).json()["admin"];
    };
    QCOMPARE(me(company)["email"], "company@korvane.test");
    QCOMPARE(me(company)["company"]["code"], "RYN");
    QCOMPARE(me(admin)["email"], "admin@korvane.test");
}

// Signs in afresh on each call, unlike demoAnswer(), which keeps its tokens. If the answer holds
// no token, the second request goes out without one, and a missing "admin" member becomes an empty
// object, so the caller's own checks report the failure.
std::pair<Json, QString> TestFixtureServer::companyAdministrator()
{
    QNetworkRequest login = request(u"/api/panel/login"_s);
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Answer signedIn = run(m_client->post(login, R"({"email":"company@korvane.test","password":"demo-password"})"));
    const QString token = QString::fromStdString(signedIn.json().value("token", std::string()));
    return {run(m_client->get(request(u"/api/panel/me"_s, token))).json().value("admin", Json::object()), token};
}

void TestFixtureServer::companyAdministratorHoldsWhatItsSectionsAsk_data()
{
    // What the company's own sections ask before they offer an action.
    QTest::addColumn<QString>("permission");
    QTest::newRow("create and edit products") << u"Manage-catalog"_s;
    QTest::newRow("export the stock and the products") << u"Export-inventory"_s;
    QTest::newRow("enter, read and post a purchase invoice") << u"Post-purchase"_s;
    QTest::newRow("add and edit suppliers") << u"Manage-supplier"_s;
    QTest::newRow("reverse a stock document") << u"Reverse-inventory"_s;
    QTest::newRow("see the products") << u"View-catalog"_s;
    QTest::newRow("see the suppliers and their invoices") << u"View-supplier"_s;
}

void TestFixtureServer::companyAdministratorHoldsWhatItsSectionsAsk()
{
    QFETCH(QString, permission);
    const Json admin = companyAdministrator().first;
    // Kept in a variable because value() returns a new copy each time, and std::find needs both
    // iterators from the same object. A record without permissions gives an empty list, so the
    // check fails instead of throwing.
    const Json permissions = admin.value("permissions", Json::array());
    QVERIFY2(std::find(permissions.begin(), permissions.end(), Json(permission.toStdString())) != permissions.end(),
             qPrintable(permission));
}

void TestFixtureServer::companyAdministratorSeesItsOwnCompany()
{
    const auto [admin, token] = companyAdministrator();
    // value() supplies an empty object when the member is missing. operator[] on a const Json has
    // no such fallback and requires the key to exist.
    const Json company = admin.value("company", Json::object());
    QCOMPARE(admin["company_id"], company["id"]);
    // The id goes into the path of the next request, so the record opened is the one the session
    // names and not a number fixed in the test.
    const std::string id = std::to_string(company.value("id", 0));
    // "بيانات الشركة" opens the signed-in company's own record.
    const Answer edit = run(m_client->get(request(u"/admin/companies/%1/edit"_s.arg(QString::fromStdString(id)), token)));
    QCOMPARE(edit.status, 200);
    const Json record = edit.json()["data"]["company"];
    QCOMPARE(record["id"], company["id"]);
    // The session's company has its title as plain text, while the record keeps one title per
    // language, so the Arabic one is the counterpart.
    QCOMPARE(record["title"]["ar"], company["title"]);
    // The application icons open on that company too.
    const Answer icons = run(m_client->get(request(u"/admin/app-icons"_s, token)));
    // This path names no company, unlike the edit page, so what is checked is that the company
    // shown without asking is the asker's own.
    const Json shown = icons.json()["data"]["company"];
    QCOMPARE(shown["id"], company["id"]);
    QCOMPARE(shown["title"]["ar"], company["title"]);
}

// The query belongs to the list only; the details are asked by adding the row's id to the path.
// Rows of the second page and of the filtered list therefore need details of their own in the demo
// data.
void TestFixtureServer::analyticsInvoicesAgreeWithTheirDetails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("listKey");
    QTest::addColumn<QString>("detailKey");
    // True where the details list the collections that make up the paid amount; for the purchase
    // invoices that sum is not checked.
    QTest::addColumn<bool>("collections");
    const QString sales = u"/admin/subscriptions/7/analytics/invoices"_s;
    const QString purchases = u"/admin/subscriptions/7/analytics/purchase-invoices"_s;
    QTest::newRow("sales, first page") << sales << QString() << u"invoices"_s << u"invoice"_s << true;
    QTest::newRow("sales, second page") << sales << u"?page=2"_s << u"invoices"_s << u"invoice"_s << true;
    QTest::newRow("sales, paid only") << sales << u"?status=paid"_s << u"invoices"_s << u"invoice"_s << true;
    QTest::newRow("purchases, first page") << purchases << QString() << u"purchaseInvoices"_s << u"purchaseInvoice"_s
                                           << false;
    QTest::newRow("purchases, second page") << purchases << u"?page=2"_s << u"purchaseInvoices"_s
                                            << u"purchaseInvoice"_s << false;
}

// Asks for a list, then for the details of each row in it, and checks that both show the same
// figures and that the details add up. For example, lines of 100 and 50, a discount of 10 and a
// tax of 5 need a total of 145, and with 45 paid the debt must be 100.
void TestFixtureServer::analyticsInvoicesAgreeWithTheirDetails()
{
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, listKey);
    QFETCH(QString, detailKey);
    QFETCH(bool, collections);
    const QString token = companyAdministrator().second;
    const Json list = run(m_client->get(request(path + query, token))).json()["data"][listKey.toStdString()];
    // The list may come as a paginator, an object with its rows under "data", or as a bare array.
    const Json rows = list.is_object() ? list.value("data", Json::array()) : list;
    // An empty list would let the loop below pass without checking a single invoice.
    QVERIFY(rows.is_array() && !rows.empty());
    // Reads an amount whether it came as a number, as text such as "12.50" or as null, which
    // counts as 0. The null case returns 0.0 and not 0 because the branches of a lambda without a
    // declared return type must all return the same type.
    const auto number = [](const Json &value) {
        if (value.is_null())
            return 0.0;
        return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
    };
    for (const Json &row : rows) {
        const QString id = QString::number(row["id"].get<qint64>());
        const Json invoice = run(m_client->get(request(path + u"/"_s + id, token))).json()["data"][detailKey.toStdString()];
        QCOMPARE(invoice["id"], row["id"]);
        QCOMPARE(invoice["invoice_number"], row["invoice_number"]);
        // qFuzzyCompare works relative to the smaller value, so next to 0 it accepts nothing but
        // an exact 0. Adding 1 to both sides keeps the comparison usable for a debt or a discount
        // of zero.
        for (const char *figure : {"total", "paid", "debt", "discount"})
            QVERIFY2(qFuzzyCompare(1 + number(invoice[figure]), 1 + number(row[figure])), qPrintable(id + u' ' + QLatin1StringView(figure)));
        // The details add up: lines less the discount plus the tax make the
        // total, and the collections make what was paid.
        double lines = 0, collected = 0;
        for (const Json &line : invoice["items"])
            lines += number(line["total"]);
        // A tax that is not given counts as 0. The tolerance of 0.005 is half of one hundredth: it
        // absorbs the rounding of binary fractions but still catches a difference of 0.01.
        QVERIFY2(qAbs(lines - number(invoice["discount"]) + number(invoice.value("tax_amount", Json())) - number(invoice["total"])) < 0.005,
                 qPrintable(id));
        if (collections) {
            for (const Json &collection : invoice["collections"])
                collected += number(collection["amount_received"]);
            QVERIFY2(qAbs(collected - number(invoice["paid"])) < 0.005, qPrintable(id));
        }
        // What is not paid is owed, so the total less the paid amount and the debt must leave
        // nothing.
        QVERIFY2(qAbs(number(invoice["total"]) - number(invoice["paid"]) - number(invoice["debt"])) < 0.005, qPrintable(id));
    }
}

void TestFixtureServer::demoShowsTheStatusesThePagesKnow_data()
{
    // The demo run shows what a real company shows: every status is one the
    // page has a label for. Odd values live in the edge-case fixtures.
    QTest::addColumn<QString>("path");
    // The test takes one step down for each name in this list, so data, invoices, data ends at the
    // rows inside the paginator.
    QTest::addColumn<QStringList>("rows");      // member names down to the list of rows
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("known");
    const QStringList invoiceStatuses{u"draft"_s, u"posted"_s, u"cancelled"_s};
    const QStringList invoiceRows{u"data"_s, u"invoices"_s, u"data"_s};
    // The empty text stands for the list without a filter. Filtered lists are asked separately
    // because the server may answer them with other rows.
    for (const QString &query : {u""_s, u"?status=draft"_s, u"?terms=cash"_s, u"?terms=credit"_s, u"?supplier_id=11"_s,
                                 u"?supplier_id=12"_s})
        QTest::newRow(qPrintable(u"purchase invoices"_s + query))
            << u"/admin/purchasing/invoices"_s + query << invoiceRows << u"status"_s << invoiceStatuses;
    // The same rows as above, checked on another member: one table serves any member that has a
    // fixed set of values.
    QTest::newRow("purchase invoices: terms") << u"/admin/purchasing/invoices"_s << invoiceRows << u"terms"_s
                                              << QStringList{u"cash"_s, u"credit"_s};
    QTest::newRow("supplier payments: methods") << u"/admin/purchasing/payments"_s
                                                << QStringList{u"data"_s, u"payments"_s, u"data"_s} << u"method"_s
                                                << QStringList{u"cash"_s, u"bank"_s, u"cheque"_s};
    QTest::newRow("stocktakes") << u"/admin/inventory/stocktakes"_s
                                << QStringList{u"data"_s, u"stocktakes"_s, u"data"_s} << u"status"_s
                                << QStringList{u"counting"_s, u"approved"_s};
}

// Walks down to the rows, then checks that the member of each row holds one of the known values.
// An empty list is accepted, because a filter may match nothing, but a last step that leads
// nowhere ends as null and fails the array check.
void TestFixtureServer::demoShowsTheStatusesThePagesKnow()
{
    QFETCH(QString, path);
    QFETCH(QStringList, rows);
    QFETCH(QString, member);
    QFETCH(QStringList, known);
    const QString token = companyAdministrator().second;
    Json list = run(m_client->get(request(path, token))).json();
    for (const QString &name : rows)
        list = list.value(name.toStdString(), Json());
    QVERIFY(list.is_array());
    for (const Json &row : list) {
        // A row without the member reads as empty text, which is in none of the known sets, so it
        // fails with the row in the message.
        const QString value = QString::fromStdString(row.value(member.toStdString(), std::string()));
        QVERIFY2(known.contains(value), qPrintable(value + u" in "_s + QString::fromStdString(row.dump())));
    }
}

// Checks references: an id in one record must be found in the list or map that the same answer
// brings along for it. Invoices are checked against suppliers, invoice lines against products and
// stocktakes against warehouses.
void TestFixtureServer::demoRowsNameKnownRecords()
{
    const QString token = companyAdministrator().second;
    // Every purchase invoice names its supplier, from the list's suppliers, and
    // its figures are numbers.
    const Json invoices = run(m_client->get(request(u"/admin/purchasing/invoices"_s, token))).json()["data"];
    // Ids are gathered as text because they may be numbers or strings. dump() writes the number 11
    // as 11 but would put quotes around a string, so strings are taken with get() instead, and
    // both forms end up the same.
    QStringList suppliers;
    for (const Json &supplier : invoices["suppliers"])
        suppliers << QString::fromStdString(supplier["id"].is_string() ? supplier["id"].get<std::string>() : supplier["id"].dump());
    for (const Json &row : invoices["invoices"]["data"]) {
        QVERIFY2(row["supplier"].is_object(), qPrintable(QString::fromStdString(row.dump())));
        const Json &id = row["supplier"]["id"];
        QVERIFY(suppliers.contains(QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump())));
        for (const char *figure : {"subtotal", "total"}) {
            const Json &value = row[figure];
            bool number = value.is_number();
            if (value.is_string())
                QString::fromStdString(value.get<std::string>()).toDouble(&number);
            QVERIFY2(number, qPrintable(QString::fromStdString(row.dump())));
        }
    }
    // Each invoice's details name the product of every line, and every price
    // alert says what it is about.
    for (const Json &row : invoices["invoices"]["data"]) {
        const Json &rowId = row["id"];
        const QString id = QString::fromStdString(rowId.is_string() ? rowId.get<std::string>() : rowId.dump());
        const Json details = run(m_client->get(request(u"/admin/purchasing/invoices/"_s + id, token))).json()["data"];
        // Products come as an object keyed by id, and JSON keys are text, so the line's product id
        // is turned into text before the lookup. If the member is missing, the empty object makes
        // any line fail.
        const Json products = details.value("products", Json::object());
        for (const Json &line : details.value("lines", Json::array())) {
            const Json &product = line["product_id"];
            const std::string key = product.is_string() ? product.get<std::string>() : product.dump();
            QVERIFY2(products.contains(key), qPrintable(id + u" line of product "_s + QString::fromStdString(key)));
        }
        const Json alerts = details.value("alerts", Json::array());
        QVERIFY2(alerts.is_array(), qPrintable(id));
        // An invoice without alerts passes; an alert that is there must carry its message as text.
        for (const Json &alert : alerts)
            QVERIFY2(alert.is_object() && alert.value("message", Json()).is_string(), qPrintable(id + u' ' + QString::fromStdString(alert.dump())));
    }
    // Every stocktake counts a warehouse of the answer.
    const Json stocktakes = run(m_client->get(request(u"/admin/inventory/stocktakes"_s, token))).json()["data"];
    QStringList warehouses;
    for (const Json &warehouse : stocktakes["warehouses"])
        warehouses << QString::fromStdString(warehouse["id"].is_string() ? warehouse["id"].get<std::string>() : warehouse["id"].dump());
    for (const Json &row : stocktakes["stocktakes"]["data"]) {
        const Json &id = row["warehouse_id"];
        QVERIFY2(warehouses.contains(QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump())),
                 qPrintable(QString::fromStdString(row.dump())));
    }
}

void TestFixtureServer::demoNamesAreArabic_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("rows");
    // A name may lie deeper than the row itself: category, name reads row.category.name.
    QTest::addColumn<QStringList>("name");      // member names from a row down to the name
    QTest::newRow("products") << u"/admin/inventory/products"_s << QStringList{u"data"_s, u"products"_s, u"data"_s}
                              << QStringList{u"name"_s};
    QTest::newRow("product categories") << u"/admin/inventory/products"_s
                                        << QStringList{u"data"_s, u"products"_s, u"data"_s}
                                        << QStringList{u"category"_s, u"name"_s};
    QTest::newRow("activity log actions") << u"/admin/logs"_s << QStringList{u"data"_s, u"logs"_s, u"data"_s}
                                          << QStringList{u"description"_s};
    QTest::newRow("activity log names") << u"/admin/logs"_s << QStringList{u"data"_s, u"logs"_s, u"data"_s}
                                        << QStringList{u"log_name"_s};
    QTest::newRow("analytics purchase invoices' suppliers")
        << u"/admin/subscriptions/7/analytics/purchase-invoices"_s
        << QStringList{u"data"_s, u"purchaseInvoices"_s, u"data"_s} << QStringList{u"supplier"_s, u"name"_s};
    // The suppliers here are a plain array beside the invoices, so the walk stops one step earlier
    // than for a paginator.
    QTest::newRow("purchase invoice suppliers") << u"/admin/purchasing/invoices"_s
                                                << QStringList{u"data"_s, u"suppliers"_s} << QStringList{u"name"_s};
}

// Looks up one name in each row and requires at least one letter of the Arabic script in it. A
// mixed name that includes Latin letters or digits passes; one written wholly in them does not.
void TestFixtureServer::demoNamesAreArabic()
{
    QFETCH(QString, path);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, name);
    const QString token = companyAdministrator().second;
    Json list = run(m_client->get(request(path, token))).json();
    for (const QString &member : rows)
        list = list.value(member.toStdString(), Json());
    QVERIFY(list.is_array() && !list.empty());
    for (const Json &row : list) {
        // A copy, because each step of the walk below replaces the value with one of its members.
        Json value = row;
        // A step into something that is not an object gives null instead of throwing, so a null
        // category ends as a null name.
        for (const QString &member : name)
            value = value.is_object() ? value.value(member.toStdString(), Json()) : Json();
        // A product may have no category; anything else must be named.
        if (value.is_null() && name.size() > 1 && name.first() == u"category")
            continue;
        // Checked before get(), which throws on anything but text. The message is cut to 200
        // characters because a row can be long.
        QVERIFY2(value.is_string(), qPrintable(QString::fromStdString(row.dump()).left(200)));
        const QString text = QString::fromStdString(value.get<std::string>());
        const bool arabic = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
        QVERIFY2(arabic, qPrintable(text));
    }
}

// Signs in as the operator or as the company the first time that side is asked for, then reuses
// the token until init() clears it. Comparing two screens of one side thus costs a single sign-in.
Json TestFixtureServer::demoAnswer(const QString &path, bool company)
{
    QNetworkRequest login = request(u"/api/panel/login"_s);
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray who = company ? R"({"email":"company@korvane.test","password":"demo-password"})"
                                   : R"({"email":"admin@korvane.test","password":"demo-password"})";
    // A reference into the array, so the token signed in below stays for later calls. If the
    // sign-in gives no token it remains empty, and the next call tries again.
    QString &token = m_demoTokens[company ? 1 : 0];
    if (token.isEmpty())
        token = QString::fromStdString(run(m_client->post(login, who)).json().value("token", std::string()));
    // Anything but a 200 brings a warning and not a failure, since QVERIFY and QCOMPARE return
    // without a value and cannot stand in a function that returns Json. The body is returned as it
    // is and the caller's checks decide.
    const Answer answer = run(m_client->get(request(path, token)));
    if (answer.status != 200)
        qWarning("GET %s answered %d", qPrintable(path), answer.status);
    return answer.json();
}

namespace {

// A figure as the panel reads it: "20" and 20 are one number, a date and the same
// date with a time one date.
QString figureText(const Json &value)
{
    // Twelve significant digits hide the noise of binary sums: 0.1 + 0.2 and 0.3 both read "0.3".
    // A whole number of more than twelve digits would lose its last ones, so long ids do not
    // belong here.
    if (value.is_number())
        return QString::number(value.get<double>(), 'g', 12);
    // A flag may come as true, 1 or "1"; all three read "1", which is what a filter like
    // is_active=1 compares with.
    if (value.is_boolean())
        return value.get<bool>() ? u"1"_s : u"0"_s;
    // Null, lists and objects become their JSON text. Null therefore reads "null", and a title
    // with its languages can be compared as a whole.
    if (!value.is_string())
        return QString::fromStdString(value.dump());
    const QString text = QString::fromStdString(value.get<std::string>());
    bool number = false;
    const double parsed = text.toDouble(&number);
    // A text that is wholly a number is written as one, so "20.00" equals 20. This holds for phone
    // numbers made of digits too: a leading zero goes, but it goes on both sides of a comparison.
    if (number)
        return QString::number(parsed, 'g', 12);
    // Only a text longer than a date is cut, and only when its first ten characters are a real
    // day: "2026-12-15 10:30:00" becomes "2026-12-15". The time is thus left out of any comparison
    // made through this function.
    if (text.size() > 10 && QDate::fromString(text.left(10), Qt::ISODate).isValid())
        return text.left(10);
    return text;
}

// One Arabic letter is enough; an empty text has none and gives false.
bool hasArabic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

// Gives 11 and "11" the same text, like figureText(), but leaves a text id unchanged even when it
// reads like a number. A null id becomes "null", which fails a lookup among real ids.
QString idText(const Json &id)
{
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
}

} // namespace

// Splits the expression, then reads or computes. In "sum:on_hand:/data/rows?representative_id=11"
// the kind is sum, the member added up is on_hand, the pointer is /data/rows, and only rows whose
// representative_id is 11 take part. Returns null when the pointer leads nowhere or the thing to
// count is not a list; a list with no matching rows gives 0, which is not null, so callers can
// tell the two apart.
Json TestFixtureServer::figureOf(const Json &answer, const QString &expression)
{
    QString rest = expression;
    enum { value, count, sum } kind = value;
    QString of;
    if (rest.startsWith(u"count:"_s)) {
        kind = count;
        rest = rest.mid(6);
    } else if (rest.startsWith(u"sum:"_s)) {
        kind = sum;
        of = rest.mid(4).section(u':', 0, 0);
        // Skips "sum:", the member and the colon after it: for on_hand that is 4 + 7 + 1 = 12
        // characters, leaving the text from the pointer on.
        rest = rest.mid(4 + of.size() + 1);
    }
    // Everything after the first question mark, or empty when there is none.
    const QString filter = rest.section(u'?', 1);
    const Json::json_pointer pointer(rest.section(u'?', 0, 0).toStdString());
    // at() throws for a pointer that does not exist, so its presence is tested first.
    if (!answer.contains(pointer))
        return Json();
    const Json &found = answer.at(pointer);
    // A plain value is returned before the filter is looked at; the filter matters only for counts
    // and sums.
    if (kind == value)
        return found;
    // A pointer may stop at the paginator as well as at its rows, so "count:/data" works for both
    // shapes. Only the rows present in the answer are counted, not those on other pages.
    const Json rows = found.is_object() && found.contains("data") ? found["data"] : found;
    if (!rows.is_array())
        return Json();
    const QString member = filter.section(u'=', 0, 0);
    // Several wanted values may be given with commas between them, and a row with any one of them
    // is kept.
    const QStringList wanted = filter.section(u'=', 1).split(u',');
    double total = 0;
    qint64 n = 0;
    for (const Json &row : rows) {
        if (!member.isEmpty()) {
            const Json &have = row.value(member.toStdString(), Json());
            // Compared as figureText() writes it, so is_enabled=0 matches false, 0 and "0". A row
            // without the member reads "null" and is left out unless that is what was asked for.
            if (!wanted.contains(figureText(have)))
                continue;
        }
        ++n;
        if (kind == sum)
            total += figureText(row.value(of.toStdString(), Json())).toDouble();
    }
    return kind == count ? Json(n) : Json(total);
}

void TestFixtureServer::demoShowsOneFigureWhereverItShows_data()
{
    // Each row names one figure twice: who asks (the company's administrator or
    // the operator), the path and where in the answer, as figureOf reads it.
    QTest::addColumn<bool>("firstByCompany");
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("secondByCompany");
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<QString>("second");
    // Where members are named, both expressions must lead to objects, and the values are compared
    // member by member; where the list is empty, the two figures themselves are compared.
    QTest::addColumn<QStringList>("members");   // when given: these members of the two records
    const QString companies = u"/admin/companies"_s;
    // Index 0 is a place in the list, not an id: the first company listed has to be the company
    // with id 1, which the plan path below asks for, and the one whose administrator opens the
    // dashboard. Sorting the demo list another way would break these rows.
    const QString rayan = u"/data/companies/data/0"_s;
    const QString plan = u"/admin/companies/1/subscriptions"_s;
    const QString dashboard = u"/admin/dashboard"_s;
    const QString overview = u"/admin/inventory"_s;
    // The operator and the company ask this same path but get lists of different length: the flag
    // before the path decides whose rows are counted.
    const QString reps = u"/admin/subscriptions"_s;
    QTest::newRow("plan name: the company's page and its dashboard")
        << false << plan << u"/data/activeSubscription/package/title/ar"_s
        << true << dashboard << u"/data/activeSubscription/package/title/ar"_s << QStringList();
    QTest::newRow("plan limit: the companies list and the company's dashboard")
        << false << companies << rayan + u"/active_subscription/no_of_subscriptions"_s
        << true << dashboard << u"/data/activeSubscription/no_of_subscriptions"_s << QStringList();
    QTest::newRow("plan limit: the companies list and the company's page")
        << false << companies << rayan + u"/active_subscription/no_of_subscriptions"_s
        << false << plan << u"/data/activeSubscription/no_of_subscriptions"_s << QStringList();
    QTest::newRow("plan end: the companies list and the company's dashboard")
        << false << companies << rayan + u"/active_subscription/end_date"_s
        << true << dashboard << u"/data/activeSubscription/end_date"_s << QStringList();
    QTest::newRow("plan end: the companies list and the company's page")
        << false << companies << rayan + u"/active_subscription/end_date"_s
        << false << plan << u"/data/activeSubscription/end_date"_s << QStringList();
    QTest::newRow("representatives: the companies list and the company's own list")
        << false << companies << rayan + u"/subscriptions_count"_s << true << reps << u"count:/data"_s << QStringList();
    QTest::newRow("representatives: the company's dashboard and its list")
        << true << dashboard << u"/data/totalSubscriptionsCount"_s << true << reps << u"count:/data"_s << QStringList();
    QTest::newRow("representatives: the dashboard's table and the list")
        << true << dashboard << u"count:/data/subscriptions"_s << true << reps << u"count:/data"_s << QStringList();
    QTest::newRow("representatives: the stock overview and the company's list")
        << true << overview << u"/data/summary/representatives"_s << true << reps << u"count:/data"_s << QStringList();
    QTest::newRow("representatives: the stock overview and the representatives page")
        << true << overview << u"/data/summary/representatives"_s
        << true << u"/admin/inventory/representatives"_s << u"count:/data/rows"_s << QStringList();
    QTest::newRow("disabled representatives: the dashboard tile and the list")
        << true << dashboard << u"/data/totalInenabledSubscriptions"_s << true << reps << u"count:/data?is_enabled=0"_s << QStringList();
    QTest::newRow("subscribers: the operator's dashboard and the list")
        << false << dashboard << u"/data/totalSubscriptionsCount"_s << false << reps << u"count:/data"_s << QStringList();
    // The list's own total is compared with the number of rows it brings, so all subscribers must
    // fit into one answer.
    QTest::newRow("subscribers: the list's total and its rows")
        << false << reps << u"/data/total"_s << false << reps << u"count:/data"_s << QStringList();
    QTest::newRow("active subscribers: the operator's dashboard and the list")
        << false << dashboard << u"/data/totalActiveSubscriptions"_s << false << reps << u"count:/data?is_active=1"_s << QStringList();
    QTest::newRow("inactive subscribers: the operator's dashboard and the list")
        << false << dashboard << u"/data/totalInactiveSubscriptions"_s << false << reps << u"count:/data?is_active=0"_s << QStringList();
    QTest::newRow("custody: the overview's quantity and the custody list")
        << true << overview << u"/data/summary/custody_qty"_s
        << true << u"/admin/inventory/custody"_s << u"sum:on_hand:/data/rows"_s << QStringList();
    // Representatives 11, 12 and 13 are expected at places 0, 1 and 2. For 12 the place is 1, so
    // /data/rows/1/custody_qty must equal the sum of on_hand over custody rows with
    // representative_id 12. The representatives page, the overview's top holders and the company's
    // list must therefore all keep this order.
    for (int rep : {11, 12, 13}) {
        const int at = rep - 11;
        QTest::addRow("custody of %d: the representatives page and the custody list", rep)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/custody_qty"_s.arg(at)
            << true << u"/admin/inventory/custody"_s << u"sum:on_hand:/data/rows?representative_id=%1"_s.arg(rep) << QStringList();
        QTest::addRow("custody lines of %d: the representatives page and the custody list", rep)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/custody_lines"_s.arg(at)
            << true << u"/admin/inventory/custody"_s << u"count:/data/rows?representative_id=%1"_s.arg(rep) << QStringList();
        QTest::addRow("custody of %d: the overview's top holders and the representatives page", rep)
            << true << overview << u"/data/summary/top_custody/%1/qty"_s.arg(at)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/custody_qty"_s.arg(at) << QStringList();
        QTest::addRow("name of %d: the overview's top holders and the representatives page", rep)
            << true << overview << u"/data/summary/top_custody/%1/name"_s.arg(at)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/representative/name"_s.arg(at) << QStringList();
        // In the custody answer the names are keyed by the representative's id, so the id goes
        // into the pointer here, and the place only on the other side.
        QTest::addRow("name of %d: the custody list and the representatives page", rep)
            << true << u"/admin/inventory/custody"_s << u"/data/representatives/%1"_s.arg(rep)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/representative/name"_s.arg(at) << QStringList();
        QTest::addRow("name of %d: the company's list and the representatives page", rep)
            << true << reps << u"/data/data/%1/name"_s.arg(at)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/representative/name"_s.arg(at) << QStringList();
        QTest::addRow("phone of %d: the company's list and the representatives page", rep)
            << true << reps << u"/data/data/%1/phone"_s.arg(at)
            << true << u"/admin/inventory/representatives"_s << u"/data/rows/%1/subscription/phone"_s.arg(at) << QStringList();
    }
    const QString orders = u"/admin/inventory/orders"_s;
    // The badge comes from a path of its own, while the other side counts the rows of the list it
    // stands for. The chip and the overview are compared with that same list below, which ties all
    // of them together.
    QTest::newRow("new orders: the sidebar badge and the requested list")
        << true << u"/api/panel/counts"_s << u"/new_orders"_s << true << orders + u"?status=requested"_s
        << u"count:/data/orders/data"_s << QStringList();
    QTest::newRow("new orders: the chip and the requested list")
        << true << orders << u"/data/counts/requested"_s << true << orders + u"?status=requested"_s
        << u"count:/data/orders/data"_s << QStringList();
    QTest::newRow("ready orders: the chip and the ready list")
        << true << orders << u"/data/counts/ready"_s << true << orders + u"?status=ready"_s << u"count:/data/orders/data"_s << QStringList();
    QTest::newRow("waiting orders: the overview and the requested list")
        << true << overview << u"/data/summary/orders_waiting"_s << true << orders + u"?status=requested"_s
        << u"count:/data/orders/data"_s << QStringList();
    QTest::newRow("ready orders: the overview and the ready list")
        << true << overview << u"/data/summary/orders_ready"_s << true << orders + u"?status=ready"_s
        << u"count:/data/orders/data"_s << QStringList();
    // The page also lists transfers in other states, if there are any; only the pending ones count
    // for the badge.
    QTest::newRow("incoming transfers: the sidebar badge and the transfers page")
        << true << u"/api/panel/counts"_s << u"/incoming_transfers"_s << true << u"/admin/inventory/transfers"_s
        << u"count:/data/incoming?status=pending"_s << QStringList();
    QTest::newRow("low stock: the overview and the products filter")
        << true << overview << u"/data/summary/low_stock_count"_s << true << u"/admin/inventory/products?state=low"_s
        << u"count:/data/products/data"_s << QStringList();
    QTest::newRow("low stock: the overview's table and the products filter")
        << true << overview << u"count:/data/summary/low_stock"_s << true << u"/admin/inventory/products?state=low"_s
        << u"count:/data/products/data"_s << QStringList();
    // Place 0 has to be a notification that went to all subscribers; putting a narrower one first
    // in the demo data would break this row.
    QTest::newRow("notifications: recipients of one sent to all and the subscribers")
        << false << u"/admin/notifications"_s << u"/data/data/0/total"_s << false << reps << u"count:/data"_s
        << QStringList();
    // Uses the list's total and not its rows, so the products may spread over several pages.
    QTest::newRow("products: the overview and the products list")
        << true << overview << u"/data/summary/products"_s << true << u"/admin/inventory/products"_s
        << u"/data/products/total"_s << QStringList();
    // Company 3 is read at place 2 of the list and at /admin/companies/3/edit. Because id is among
    // the compared members, this also proves that the list runs in the order of the ids.
    for (int company = 1; company <= 5; ++company)
        QTest::addRow("company %d: the list and the form", company)
            << false << companies << u"/data/companies/data/%1"_s.arg(company - 1)
            << false << u"/admin/companies/%1/edit"_s.arg(company) << u"/data/company"_s
            << QStringList{u"id"_s, u"title"_s, u"phone"_s, u"is_active"_s};
    // The same pairing of place and id as for the companies, so administrators 1 to 6 must be
    // listed in that order.
    for (int admin = 1; admin <= 6; ++admin)
        QTest::addRow("administrator %d: the list and the form", admin)
            << false << u"/admin/admins"_s << u"/data/admins/data/%1"_s.arg(admin - 1)
            << false << u"/admin/admins/%1/edit"_s.arg(admin) << u"/data/admin"_s
            << QStringList{u"name"_s, u"email"_s, u"phone"_s};
    // The ids in the order in which the operator's list shows them. The place gives the pointer
    // into the list and the id the path of the details: place 3 is subscriber 16. A change to the
    // order of the demo list needs the same change here.
    const Json subscribers = Json::parse(R"([11, 12, 13, 16, 17, 20, 21, 14, 18, 19])");
    // The members that are dates, such as last_login_at, go through figureText(), so the two
    // screens may show the time differently but must agree on the day.
    for (int at = 0; at < int(subscribers.size()); ++at)
        QTest::addRow("subscriber %d: the list and the details", subscribers[at].get<int>())
            << false << reps << u"/data/data/%1"_s.arg(at)
            << false << u"/admin/subscriptions/%1"_s.arg(subscribers[at].get<int>()) << u"/data/subscription"_s
            << QStringList{u"name"_s, u"phone"_s, u"end_date"_s, u"last_login_at"_s};
}

// What one screen shows, every other screen shows the same: a company's plan for
// the operator and for the company, counts on dashboards, badges and chips and
// the lists they count, a record in a list and in its form.
void TestFixtureServer::demoShowsOneFigureWhereverItShows()
{
    QFETCH(bool, firstByCompany);
    QFETCH(QString, firstPath);
    QFETCH(QString, first);
    QFETCH(bool, secondByCompany);
    QFETCH(QString, secondPath);
    QFETCH(QString, second);
    QFETCH(QStringList, members);
    const Json one = figureOf(demoAnswer(firstPath, firstByCompany), first);
    const Json other = figureOf(demoAnswer(secondPath, secondByCompany), second);
    // Two missing figures would both read "null" and pass as equal, so each side must first be
    // shown to exist.
    QVERIFY2(!one.is_null(), qPrintable(firstPath + u' ' + first));
    QVERIFY2(!other.is_null(), qPrintable(secondPath + u' ' + second));
    if (members.isEmpty())
        QCOMPARE(figureText(one), figureText(other));
    for (const QString &member : members) {
        // The first record must hold the member. If only the second lacks it, the comparison fails
        // by itself, because "null" differs from the value.
        const Json mine = one.value(member.toStdString(), Json());
        QVERIFY2(!mine.is_null(), qPrintable(member));
        QCOMPARE(figureText(mine), figureText(other.value(member.toStdString(), Json())));
    }
}

void TestFixtureServer::demoStatesAgreeWithTheirDates_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rows");      // a JSON pointer to the list, or to one record
    QTest::addColumn<QString>("flag");      // the member that says it is running; empty: every row runs
    // May be a path of member names with slashes between them, for an end date that lies inside
    // another object of the row.
    QTest::addColumn<QString>("ends");
    QTest::newRow("subscribers") << u"/admin/subscriptions"_s << u"/data/data"_s << u"is_active"_s << u"end_date"_s;
    QTest::newRow("companies' running plans") << u"/admin/companies"_s << u"/data/companies/data"_s << QString()
                                              << u"active_subscription/end_date"_s;
    // A company named here must have a running plan: a null or missing activeSubscription is
    // neither a record nor a list and fails the test.
    for (int company : {1, 2, 4})
        QTest::addRow("company %d's running plan", company) << u"/admin/companies/%1/subscriptions"_s.arg(company)
                                                         << u"/data/activeSubscription"_s << QString() << u"end_date"_s;
    QTest::newRow("the company's plan on its dashboard") << u"/admin/dashboard"_s << u"/data/activeSubscription"_s
                                                        << QString() << u"end_date"_s;
}

// A running subscription ends after the demo's day, one that has ended before it.
void TestFixtureServer::demoStatesAgreeWithTheirDates()
{
    QFETCH(QString, path);
    QFETCH(QString, rows);
    QFETCH(QString, flag);
    QFETCH(QString, ends);
    // The day to compare with is read from the data folder and not from the clock. init() does not
    // ask the server to move the dates, so the answers hold them as they were written for that
    // day.
    QFile file(QString::fromUtf8(test_paths::fixturesDir) + u"/demo/admin.json"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QDate asOf = QDate::fromString(QString::fromStdString(Json::parse(file.readAll().toStdString()).value("asOf", "")),
                                         Qt::ISODate);
    QVERIFY(asOf.isValid());
    // Only the dashboard is asked by the company, since its activeSubscription is part of the
    // company's answer and not of the operator's.
    const Json answer = demoAnswer(path, path == u"/admin/dashboard"_s);
    Json list = answer.value(Json::json_pointer(rows.toStdString()), Json());
    // Brings three shapes to one: a single record becomes a list of one, a paginator gives its
    // rows, and a bare list stays as it is. A member named "data" is what marks a paginator.
    if (list.is_object() && !list.contains("data"))
        list = Json::array({list});
    else if (list.is_object())
        list = list["data"];
    QVERIFY(list.is_array() && !list.empty());
    for (const Json &row : list) {
        Json end = row;
        for (const QString &member : ends.split(u'/'))
            end = end.is_object() ? end.value(member.toStdString(), Json()) : Json();
        // Only where no flag says whether the plan runs may the end be missing. A subscriber, who
        // has a flag, must have an end date as well.
        if (end.is_null() && flag.isEmpty())
            continue;   // a company without a plan
        // figureText() cuts off a time, which the plain ISO date format would not accept.
        const QDate day = QDate::fromString(figureText(end), Qt::ISODate);
        QVERIFY2(day.isValid(), qPrintable(QString::fromStdString(row.dump()).left(200)));
        const bool running = flag.isEmpty() || figureText(row.value(flag.toStdString(), Json())) == u"1"_s;
        // Both directions are checked at once, and the last day still counts as running. With an
        // asOf of 2026-12-15, an end on that day or later must go with a running subscription, and
        // an end on 2026-12-14 with one that is over.
        QVERIFY2(running == (day >= asOf), qPrintable(QString::fromStdString(row.dump()).left(200)));
    }
}

// The two pages must show documents of their own kind, and no document number may appear on both.
void TestFixtureServer::demoHandoversAndReturnsAreTheirOwn()
{
    const Json handovers = demoAnswer(u"/admin/inventory/handovers"_s, true)["data"]["documents"]["data"];
    const Json returns = demoAnswer(u"/admin/inventory/custody-returns"_s, true)["data"]["documents"]["data"];
    // A member missing on the way to the rows reads as null, and null is empty, so a changed shape
    // of the answer is caught here before the loops.
    QVERIFY(!handovers.empty() && !returns.empty());
    QSet<QString> numbers;
    for (const Json &document : handovers) {
        QCOMPARE(document["type"], "handover");
        numbers.insert(figureText(document["number"]));
    }
    for (const Json &document : returns) {
        QCOMPARE(document["type"], "custody_return");
        QVERIFY2(!numbers.contains(figureText(document["number"])), qPrintable(figureText(document["number"])));
    }
}

void TestFixtureServer::demoShowsNoPlantedText_data()
{
    QTest::addColumn<QString>("path");
    // Names the branch of the test that checks this path. A new rule needs a new branch there,
    // since without one only the presence of data is checked.
    QTest::addColumn<QString>("rule");
    for (const QString &path : {u"/admin/inventory/handovers"_s, u"/admin/inventory/custody-returns"_s,
                                u"/admin/inventory/receipts"_s, u"/admin/inventory/transfers"_s,
                                u"/admin/purchasing/invoices/create"_s, u"/admin/purchasing/invoices/419"_s,
                                u"/admin/purchasing/invoices/402/return"_s, u"/admin/inventory/representatives/11/send"_s,
                                u"/admin/inventory/products/1/edit"_s})
        QTest::newRow(qPrintable(u"units by their names: "_s + path)) << path << u"units"_s;
    for (const QString &path : {u"/admin/inventory/handovers"_s, u"/admin/inventory/custody-returns"_s,
                                u"/admin/inventory/receipts"_s})
        QTest::newRow(qPrintable(u"lines of known products: "_s + path)) << path << u"products"_s;
    QTest::newRow("custody of known representatives and products") << u"/admin/inventory/custody"_s << u"custody"_s;
    QTest::newRow("transfers between known warehouses") << u"/admin/inventory/transfers"_s << u"transfers"_s;
    QTest::newRow("settings with their labels") << u"/admin/setting"_s << u"settings"_s;
    QTest::newRow("supplier payments to known suppliers") << u"/admin/purchasing/payments"_s << u"payments"_s;
    QTest::newRow("locations in known warehouses") << u"/admin/inventory/locations"_s << u"locations"_s;
    QTest::newRow("warehouses of the page's types") << u"/admin/inventory/warehouses"_s << u"warehouses"_s;
    QTest::newRow("accounts of the answer's types") << u"/admin/accounting/accounts"_s << u"accounts"_s;
    QTest::newRow("stock quantities are numbers") << u"/admin/inventory/products"_s << u"quantities"_s;
    // The filtered lists are asked one by one, as each may come from rows of its own. One without
    // orders still passes.
    for (const QString &query : {u""_s, u"?status=requested"_s, u"?status=ready"_s, u"?status=received"_s,
                                 u"?status=rejected"_s})
        QTest::newRow(qPrintable(u"orders by the company's representatives"_s + query))
            << u"/admin/inventory/orders"_s + query << u"orders"_s;
    QTest::newRow("application texts with their labels") << u"/admin/setting/app-settings"_s << u"settings"_s;
    QTest::newRow("companies named in Arabic") << u"/admin/companies"_s << u"companies"_s;
    for (int company : {1, 2, 3, 4, 5})
        QTest::addRow("company %d's earlier plans", company) << u"/admin/companies/%1/subscriptions"_s.arg(company)
                                                            << u"history"_s;
}

// The odd values a real server may send live in the tests' own fixtures: the
// demo shows unit names, labels, names for every id and plans with their package.
void TestFixtureServer::demoShowsNoPlantedText()
{
    QFETCH(QString, path);
    QFETCH(QString, rule);
    Json data = demoAnswer(path, true).value("data", Json::object());   // a missing member reads as null
    QVERIFY(!data.empty());
    // Makes the failure message, at most 200 characters of the record. It returns the bytes by
    // value, so constData() is good only within the statement that calls it.
    const auto why = [](const Json &value) { return QString::fromStdString(value.dump()).left(200).toUtf8(); };
    // Units may lie at any depth, in products, lines or lists of choices, so the whole answer is
    // searched for the member names and not a fixed path.
    if (rule == u"units") {
        int seen = 0;
        QStringList codes;   // units shown by a code rather than by their name
        // A std::function and not auto, because the lambda calls itself by name. It captures by
        // reference, so it can use walk as well as the two results declared above.
        std::function<void(const Json &)> walk = [&](const Json &value) {
            if (value.is_array()) {
                for (const Json &item : value)
                    walk(item);
            } else if (value.is_object()) {
                // Counts members that hold a unit as text. Every member is then walked in turn, so
                // a "unit" that is an object is searched inside, and plain values end the descent.
                for (const auto &[key, member] : value.items()) {
                    if ((key == "unit_code" || key == "base_unit_code" || key == "unit") && member.is_string()
                        && !member.get<std::string>().empty()) {
                        ++seen;
                        const QString unit = QString::fromStdString(member.get<std::string>());
                        if (!hasArabic(unit) && !codes.contains(unit))
                            codes << unit;
                    }
                    walk(member);
                }
            }
        };
        walk(data);
        // A page on which no unit was found would otherwise pass with nothing checked.
        QVERIFY(seen > 0);
        // The codes are collected first and reported together, so one run names all that have to
        // be corrected.
        QVERIFY2(codes.isEmpty(), qPrintable(codes.join(u", "_s)));
    } else if (rule == u"products") {
        // In these answers the products are a list of records, so their ids are gathered into a
        // set first; the custody answer has them keyed by id and is asked directly.
        QSet<QString> known;
        for (const Json &product : data["products"])
            known.insert(idText(product["id"]));
        for (const Json &document : data["documents"]["data"])
            for (const Json &line : document["lines"])
                QVERIFY2(known.contains(idText(line["product_id"])), why(line).constData());
    } else if (rule == u"custody") {
        for (const Json &row : data["rows"]) {
            // contains() with a text looks for a key of an object; on a list or on null it is
            // false, so a change of shape fails here as well.
            QVERIFY2(data["representatives"].contains(idText(row["representative_id"]).toStdString()), why(row).constData());
            QVERIFY2(data["products"].contains(idText(row["product_id"]).toStdString()), why(row).constData());
        }
    } else if (rule == u"transfers") {
        // Either end of a transfer may be found in either list. An incoming transfer, for example,
        // can start at a warehouse that the page does not offer as a source.
        QSet<QString> from, to;
        for (const Json &warehouse : data["fromWarehouses"])
            from.insert(idText(warehouse["id"]));
        for (const Json &warehouse : data["toWarehouses"])
            to.insert(idText(warehouse["id"]));
        const QStringList statuses{u"posted"_s, u"draft"_s, u"reversed"_s, u"pending"_s, u"rejected"_s};
        for (const char *list : {"incoming", "transfers"}) {
            for (const Json &row : data[list]) {
                QVERIFY2(statuses.contains(figureText(row["status"])), why(row).constData());
                QVERIFY2(from.contains(idText(row["warehouse_id"])) || to.contains(idText(row["warehouse_id"])), why(row).constData());
                QVERIFY2(from.contains(idText(row["to_warehouse_id"])) || to.contains(idText(row["to_warehouse_id"])), why(row).constData());
            }
        }
    } else if (rule == u"payments") {
        for (const Json &row : data["payments"]["data"])
            QVERIFY2(data["suppliers"].contains(idText(row["supplier_id"]).toStdString()), why(row).constData());
    } else if (rule == u"locations") {
        QSet<QString> known;
        for (const Json &warehouse : data["warehouses"])
            known.insert(idText(warehouse["id"]));
        for (const Json &row : data["rows"])
            QVERIFY2(known.contains(idText(row["warehouse_id"])), why(row).constData());
    } else if (rule == u"warehouses") {
        const QStringList types{u"main"_s, u"branch"_s, u"returns"_s, u"damaged"_s, u"van"_s, u"quarantine"_s};
        QSet<QString> branches;
        for (const Json &branch : data["branches"])
            branches.insert(idText(branch["id"]));
        for (const Json &row : data["rows"]) {
            QVERIFY2(types.contains(figureText(row["type"])), why(row).constData());
            // A warehouse need not belong to a branch, but a branch that is named must be one of
            // the answer's.
            QVERIFY2(row["branch_id"].is_null() || branches.contains(idText(row["branch_id"])), why(row).constData());
        }
    } else if (rule == u"accounts") {
        // The accounts may come as a bare list or inside a paginator.
        Json accounts = data["accounts"];
        if (accounts.is_object())
            accounts = accounts["data"];
        for (const Json &row : accounts)
            QVERIFY2(data["types"].contains(figureText(row["type"]).toStdString()), why(row).constData());
    } else if (rule == u"quantities") {
        const Json quantities = data.value("quantities", Json::object());
        // The available quantities must be in the answer, whereas custody may be missing and then
        // counts as empty.
        QVERIFY(quantities.contains("available"));
        for (const char *kind : {"available", "custody"}) {
            // Kept in a variable because items() only refers to the object it was called on, and a
            // temporary would be gone before the loop runs.
            const Json figures = quantities.value(kind, Json::object());
            for (const auto &[id, quantity] : figures.items()) {
                bool number = quantity.is_number();
                if (quantity.is_string())
                    QString::fromStdString(quantity.get<std::string>()).toDouble(&number);
                QVERIFY2(number, qPrintable(QString::fromStdString(id + ": " + quantity.dump())));
            }
        }
    } else if (rule == u"orders") {
        // The representatives come from a second answer, asked with the same token. They are
        // matched by name, the text that the orders show.
        QSet<QString> reps;
        const Json representatives = demoAnswer(u"/admin/inventory/representatives"_s, true);
        for (const Json &rep : representatives["data"]["rows"])
            reps.insert(figureText(rep["representative"]["name"]));
        // Without any names, each order would fail with a misleading message; here the cause is
        // reported first.
        QVERIFY(!reps.isEmpty());
        for (const Json &row : data["orders"]["data"])
            QVERIFY2(reps.contains(figureText(row["representative"]["name"])), why(row).constData());
    } else if (rule == u"settings") {
        // An empty list of settings would pass the loop, so it is refused beforehand.
        QVERIFY(!data["settings"].empty());
        for (const Json &row : data["settings"]) {
            const Json label = row.value("display", Json());
            // The check for text comes first and && stops there, so get() never meets a null or a
            // number.
            QVERIFY2(label.is_string() && hasArabic(QString::fromStdString(label.get<std::string>())), why(row).constData());
        }
    } else if (rule == u"companies") {
        for (const Json &row : data["companies"]["data"]) {
            const Json title = row.value("title", Json::object());
            QVERIFY2(title.is_object() && title.value("ar", Json()).is_string()
                         && hasArabic(QString::fromStdString(title["ar"].get<std::string>())), why(row).constData());
        }
    } else if (rule == u"history") {
        // Earlier plans may be a list or a paginator, and a company without any passes. Each plan
        // shown must have its package as an object and a price above zero.
        Json history = data["inactiveSubscriptions"];
        if (history.is_object())
            history = history["data"];
        for (const Json &row : history) {
            QVERIFY2(row.value("package", Json()).is_object(), why(row).constData());
            // The price may be a number or a text like "150.00". A missing one reads "null",
            // becomes 0 and fails.
            QVERIFY2(figureText(row.value("price", Json())).toDouble() > 0, why(row).constData());
        }
    }
}

// A figure in a data folder may be the count, the sum or a value of another
// answer's rows; the server works it out when it reads the folder.
void TestFixtureServer::derivesFiguresFromTheLists()
{
    // The folder is removed when the test ends, so the files written here leave nothing behind.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"routes"_s) && QDir(dir.path()).mkpath(u"bodies"_s));
    // The file is closed when the lambda returns, so its content is on disk before loadFixtures()
    // reads it. Opening for writing empties an existing file, which is how all.json is replaced
    // further down. A QVERIFY that fails in here leaves the lambda only, not the test.
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The rows mix the forms a real answer may have: qty as text and as a number, and the owner's
    // id as 7 and as "7". The open count refers to rows in the very file it stands in.
    write(u"bodies/list.json"_s, R"({"data": {"rows": {"data": [
        {"id": 1, "status": "open", "qty": "2.5", "owner": {"id": 7}},
        {"id": 2, "status": "done", "qty": 4, "owner": {"id": "7"}},
        {"id": 3, "status": "open", "qty": "1", "owner": {"id": 8}}]},
        "counts": {"open": {"$count": "bodies/list.json#/data/rows", "where": {"status": "open"}}}}})");
    write(u"routes/all.json"_s, R"({"routes": [
        {"method": "GET", "path": "/list", "bodyFile": "bodies/list.json"},
        {"method": "GET", "path": "/figures", "body": {
            "all": {"$count": "bodies/list.json#/data/rows"},
            "open": {"$count": "bodies/list.json#/data/rows", "where": {"status": ["open", "waiting"]}},
            "ofSeven": {"$sum": "bodies/list.json#/data/rows", "of": "qty", "where": {"owner/id": [7, "7"]}},
            "total": {"$sum": "bodies/list.json#/data/rows", "of": "qty"},
            "first": {"$value": "bodies/list.json#/data/rows/data/0/status"},
            "counts": {"$value": "bodies/list.json#/data/counts"}}}]})");
    // A server of its own, because the one from init() holds the demo folder. request() builds
    // addresses for m_server, so the requests to this one are put together by hand.
    FixtureServer server;
    QString error;
    QVERIFY2(server.loadFixtures(dir.path(), &error), qPrintable(error));
    QVERIFY(server.start());
    // issueToken() gives a token without a sign-in; this folder has no administrator who could
    // sign in.
    const QString token = server.issueToken();
    QNetworkRequest figures(QUrl(server.url() + u"/figures"_s));
    figures.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const Json answer = run(m_client->get(figures)).json();
    // The pointer ends at the paginator, not at its rows, and the three rows inside are what is
    // counted.
    QCOMPARE(answer["all"], 3);
    // A list under "where" accepts any of its values: rows 1 and 3 are open and none is waiting,
    // which makes 2.
    QCOMPARE(answer["open"], 2);
    // "owner/id" reaches into the owner, and listing both 7 and "7" keeps rows 1 and 2, so the sum
    // is 2.5 + 4 = 6.5. The number has to be matched as a number and the text as text.
    QCOMPARE(answer["ofSeven"], 6.5);
    // All three rows: 2.5 + 4 + 1 = 7.5, where two of the amounts are texts.
    QCOMPARE(answer["total"], 7.5);
    QCOMPARE(answer["first"], "open");
    // This value refers to an object that itself contains a count, so the count in list.json must
    // have been worked out before it is copied here; otherwise the reference and not the 2 would
    // be served.
    QCOMPARE(answer["counts"]["open"], 2);
    // A list may count its own rows.
    QNetworkRequest list(QUrl(server.url() + u"/list"_s));
    list.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QCOMPARE(run(m_client->get(list)).json()["data"]["counts"]["open"], 2);

    // A reference to nothing is refused with a reason, not served as a hole.
    write(u"routes/all.json"_s, R"({"routes": [{"method": "GET", "path": "/x",
        "body": {"n": {"$count": "bodies/list.json#/data/none"}}}]})");
    FixtureServer refusing;
    // Cleared so that the text checked below can only come from the second loading.
    error.clear();
    QVERIFY(!refusing.loadFixtures(dir.path(), &error));
    // The message has to name both the route file and the pointer, so that the writer of a folder
    // can find the place.
    QVERIFY2(error.contains(u"all.json"_s) && error.contains(u"/data/none"_s), qPrintable(error));
}

// One path answers each administrator from their own side: a company's staff
// see their company's figures, the operator the platform's.
void TestFixtureServer::answersEachAdministratorWithTheirOwnFigures()
{
    // Both sides ask the same path; only the token differs.
    const Json company = demoAnswer(u"/admin/dashboard"_s, true)["data"];
    const Json platform = demoAnswer(u"/admin/dashboard"_s, false)["data"];
    QVERIFY(company["activeSubscription"].is_object());
    QVERIFY(!platform.contains("activeSubscription"));
    QVERIFY(platform["latest5Subscriptions"].is_array());
    QVERIFY(figureOf(demoAnswer(u"/admin/subscriptions"_s, false), u"count:/data/data"_s).get<int>()
            > figureOf(demoAnswer(u"/admin/subscriptions"_s, true), u"count:/data/data"_s).get<int>());
    // A test's own administrator of the same company is answered as the company.
    m_server->setAdmin(u"staff@korvane.test"_s, u"pw"_s, {{"id", 9}, {"company_id", 1}, {"is_super", false}});
    // This token is issued while the administrator is an ordinary one and is used again after the
    // record has become a super administrator. The answer must change with the record, so the side
    // is chosen when a request comes in and not when the token is given out.
    const QString token = m_server->issueToken();
    const Json staff = run(m_client->get(request(u"/admin/dashboard"_s, token))).json()["data"];
    QCOMPARE(staff["totalSubscriptionsCount"], company["totalSubscriptionsCount"]);
    // A super administrator of a company sees the platform.
    m_server->setAdmin(u"staff@korvane.test"_s, u"pw"_s, {{"id", 9}, {"company_id", 1}, {"is_super", true}});
    QCOMPARE(run(m_client->get(request(u"/admin/dashboard"_s, token))).json()["data"]["totalSubscriptionsCount"],
             platform["totalSubscriptionsCount"]);
}

// A missing and an invented token are both refused with 401, a path that needs no token is
// answered without one, and an unknown path gives 404 to someone who is signed in.
void TestFixtureServer::refusesRoutesWithoutToken()
{
    QCOMPARE(run(m_client->get(request(u"/api/panel/me"_s))).status, 401);
    QCOMPARE(run(m_client->get(request(u"/api/panel/counts"_s, u"made-up"_s))).status, 401);
    QCOMPARE(run(m_client->get(request(u"/api/versions"_s))).status, 200);
    QCOMPARE(run(m_client->get(request(u"/no/such/route"_s, m_server->issueToken()))).status, 404);
    // Refused requests and the unknown path are recorded like the rest. The exact count works
    // because this test has a new server and issueToken() is not a request.
    QCOMPARE(m_server->requestCount(), 4);
}

void TestFixtureServer::recordsRawQueryAndHeaders()
{
    // open() lets the route answer without a token, so the request can be sent without an
    // Authorization header, whose absence is checked at the end.
    m_server->route("GET", u"/echo"_s).open();
    // fromEncoded() takes the bytes as already encoded, so "+" and "%2B" leave the client exactly
    // as written here.
    QNetworkRequest echo(QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_server->port()) + "/echo?q=a+b&x=%2B&flag"));
    echo.setRawHeader("X-Panel-Client", "windows");
    QCOMPARE(run(m_client->get(echo)).status, 200);
    const FixtureRequest seen = m_server->lastRequest();
    QCOMPARE(seen.method, "GET");
    QCOMPARE(seen.path, u"/echo"_s);
    // The query must be kept undecoded: in a form "a+b" means a space and "%2B" a plus, and
    // decoding would hide what the client really sent. The "flag" without a value must survive as
    // well.
    QCOMPARE(seen.rawQuery, "q=a+b&x=%2B&flag");
    // The header was sent as X-Panel-Client and is looked up in lower case, as HTTP header names
    // do not depend on case.
    QCOMPARE(seen.header("x-panel-client"), "windows");
    QVERIFY(!seen.hasHeader("Authorization"));
}

void TestFixtureServer::parsesMultipartParts()
{
    m_server->route("POST", u"/upload"_s).open();
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="note")");
    // Non-ASCII text with a semicolon, a character that separates parameters in a part's header,
    // must come through as plain content.
    field.setBody("نص; مع فاصلة");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="scan"; filename="a b.pdf")");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    // The length is given because the content has a zero byte, where a plain C string would end:
    // 30 characters and the literal's closing zero make 31. The line beginning with two dashes
    // looks like the start of a boundary and must not split the part.
    file.setBody(QByteArray("%PDF\r\n--not-a-boundary\r\n\0bytes", 31));
    multipart->append(field);
    multipart->append(file);
    QNetworkReply *reply = m_client->post(request(u"/upload"_s), multipart);
    // The multipart data must exist until the upload is over. As a child of the reply it is
    // deleted together with it, once run() has finished.
    multipart->setParent(reply);
    QCOMPARE(run(reply).status, 200);

    const FixtureRequest seen = m_server->lastRequest();
    // Compared before the parts are used, because part() returns a pointer and the lines below
    // rely on both parts being there.
    QCOMPARE(seen.partNames(), QStringList({u"note"_s, u"scan"_s}));
    QCOMPARE(seen.part(u"note")->data, "نص; مع فاصلة");
    // A field and a file differ by the presence of a file name, not by its text.
    QVERIFY(!seen.part(u"note")->hasFileName);
    QCOMPARE(seen.part(u"scan")->fileName, u"a b.pdf"_s);
    QCOMPARE(seen.part(u"scan")->contentType, "application/octet-stream");
    QCOMPARE(seen.part(u"scan")->data, QByteArray("%PDF\r\n--not-a-boundary\r\n\0bytes", 31));
}

// A data folder's list answers the page asked for: the journal's later pages of
// the demo data, and its last for a page past the end.
void TestFixtureServer::choosesDemoAnswersByQuery()
{
    const QString token = m_server->issueToken();
    // Returns the page number that the answer itself states, or 0 when it states none, so the test
    // sees which page was chosen and not only that some answer came.
    const auto pageOf = [&](const QString &target) {
        const Answer answer = run(m_client->get(request(target, token)));
        return answer.json()["data"]["entries"].value("current_page", 0);
    };
    QCOMPARE(pageOf(u"/admin/accounting/journal"_s), 1);
    QCOMPARE(pageOf(u"/admin/accounting/journal?page=2"_s), 2);
    // A parameter the data does not know, placed before the page, must not keep the page from
    // being chosen.
    QCOMPARE(pageOf(u"/admin/accounting/journal?x=1&page=3"_s), 3);
    QCOMPARE(pageOf(u"/admin/accounting/journal?page=9"_s), 3);
}

// A route answering with a file sends its bytes unchanged under the route's type
// (a photo); a file that is missing fails the loading with its name.
void TestFixtureServer::servesAFileByteForByte()
{
    const QString token = m_server->issueToken();
    QNetworkReply *reply = m_client->get(request(u"/admin/rep-receipts/3/image"_s, token));
    const Answer answer = run(reply);
    QFile file(QString::fromUtf8(test_paths::fixturesDir) + u"/demo/bodies/rep-receipts/3.png"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(answer.status, 200);
    // Compared with the file on disk byte for byte, since treating an image as text on the way
    // would damage it.
    QCOMPARE(answer.body, file.readAll());
    QVERIFY(answer.body.startsWith("\x89PNG"));

    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(u"routes"_s));
    QFile routes(folder.filePath(u"routes/photos.json"_s));
    QVERIFY(routes.open(QIODevice::WriteOnly));
    routes.write(R"({"routes": [{"method": "GET", "path": "/p", "file": "gone.png", "contentType": "image/png"}]})");
    // Closed by hand because the loading below reads the file while this object still exists;
    // unwritten bytes would be missing.
    routes.close();
    FixtureServer other;
    QString error;
    // The file gone.png was never created, so the loading itself has to fail and not only the
    // later request.
    QVERIFY(!other.loadFixtures(folder.path(), &error));
    QVERIFY2(error.contains(u"gone.png"_s), qPrintable(error));
}

void TestFixtureServer::playsSequencesAndPathParameters()
{
    // The first request gets 503 and the second 200; once the list is used up its last reply
    // repeats, so the third gets 200 too. The reference is used again after another route is
    // added, so the server must not move its routes in memory.
    auto &orders = m_server->route("POST", u"/admin/orders/{id}/accept"_s)
                       .replies({FixtureReply::empty(503), FixtureReply::json({{"ok", true}})});
    m_server->route("GET", u"/admin/items/{id}"_s).handle([](const FixtureRequest &request) {
        return FixtureReply::json({{"id", request.params.value(u"id"_s).toStdString()}});
    });
    const QString token = m_server->issueToken();
    QCOMPARE(run(m_client->post(request(u"/admin/orders/7/accept"_s, token), QByteArray())).status, 503);
    QCOMPARE(run(m_client->post(request(u"/admin/orders/7/accept"_s, token), QByteArray())).status, 200);
    QCOMPARE(run(m_client->post(request(u"/admin/orders/7/accept"_s, token), QByteArray())).status, 200);
    QCOMPARE(orders.hits(), 3);
    // "%20" in the path must reach the handler decoded, as a space in the parameter.
    QCOMPARE(run(m_client->get(request(u"/admin/items/a%20b"_s, token))).json()["id"], "a b");
}

void TestFixtureServer::replaysFirstAnswerForRepeatedIdempotencyKey()
{
    int applied = 0;
    // The handler gives a different body each time it runs. Equal bodies can therefore only mean
    // that the first answer was kept and sent again.
    m_server->route("POST", u"/admin/things"_s).handle([&applied](const FixtureRequest &) {
        ++applied;
        return FixtureReply::json({{"applied", applied}}, 201);
    });
    QNetworkRequest post = request(u"/admin/things"_s, m_server->issueToken());
    post.setRawHeader("Idempotency-Key", "1700000000-42");
    const Answer first = run(m_client->post(post, "{}"));
    // The same request object carries the same key, which is what makes the second post a
    // repetition of the first.
    const Answer second = run(m_client->post(post, "{}"));
    QCOMPARE(first.status, 201);
    QCOMPARE(second.status, 201);
    QCOMPARE(second.body, first.body);
    QCOMPARE(applied, 1);
    // The repeated request is recorded too and marked as replayed, so a test can tell it from one
    // that reached its route.
    QVERIFY(m_server->lastRequest().replayed);
}

void TestFixtureServer::replaysOnlyAnswersThatEndTheChange_data()
{
    QTest::addColumn<int>("firstStatus");
    // Says whether the second post must get the first answer again. An answer that settles the
    // matter is kept, refusals like 422 included; one that tells the client to wait or to sign in
    // again is not.
    QTest::addColumn<bool>("replayed");
    QTest::newRow("created") << 201 << true;
    QTest::newRow("no content") << 204 << true;
    QTest::newRow("refused: invalid") << 422 << true;
    QTest::newRow("refused: not found") << 404 << true;
    QTest::newRow("refused: forbidden") << 403 << true;
    QTest::newRow("too many requests") << 429 << false;
    QTest::newRow("request timeout") << 408 << false;
    QTest::newRow("sign in again") << 401 << false;
    QTest::newRow("unavailable") << 503 << false;
}

// A change told to try later has not happened: the retry must reach the route,
// or a test of a back-off would pass on replays of the refusal.
void TestFixtureServer::replaysOnlyAnswersThatEndTheChange()
{
    QFETCH(int, firstStatus);
    QFETCH(bool, replayed);
    // A 204 has no body, so it is built with empty(). The second reply differs from all the first
    // ones, so it shows whether the route was reached again.
    auto &route = m_server->route("POST", u"/admin/things"_s)
                      .replies({firstStatus == 204 ? FixtureReply::empty(204)
                                                   : FixtureReply::json({{"message", "first"}}, firstStatus),
                                FixtureReply::json({{"done", true}})});
    QNetworkRequest post = request(u"/admin/things"_s, m_server->issueToken());
    post.setRawHeader("Idempotency-Key", "1700000000-44");
    QCOMPARE(run(m_client->post(post, "{}")).status, firstStatus);
    const Answer retry = run(m_client->post(post, "{}"));
    // After a 422 the retry gets 422 again and the route has one hit. After a 503 it gets the 200
    // of the second reply and the route has two.
    QCOMPARE(retry.status, replayed ? firstStatus : 200);
    QCOMPARE(m_server->lastRequest().replayed, replayed);
    QCOMPARE(route.hits(), replayed ? 1 : 2);
}

void TestFixtureServer::retriesRunAfterDroppedAnswer()
{
    auto &route = m_server->route("POST", u"/admin/things"_s)
                      .replies({FixtureReply::dropped(), FixtureReply::json({{"done", true}})});
    QNetworkRequest post = request(u"/admin/things"_s, m_server->issueToken());
    post.setRawHeader("Idempotency-Key", "1700000000-43");
    // Qt resends an idempotent-looking request once on a closed keep-alive connection, so only
    // the outcome is asserted: the dropped answer was not kept, the route ran again.
    run(m_client->post(post, "{}"));
    const Answer retry = run(m_client->post(post, "{}"));
    QCOMPARE(retry.status, 200);
    QCOMPARE(retry.json()["done"], true);
    // Two hits come out either way. Without a resend, the first post meets the dropped answer and
    // the retry runs the route. With one, the resend already runs it and the retry gets that
    // answer replayed.
    QCOMPARE(route.hits(), 2);
}

void TestFixtureServer::stopsAndStartsOnSamePort()
{
    const quint16 port = m_server->port();
    // A held answer keeps the request open, so there is something in progress for stop() to cut
    // off.
    m_server->route("GET", u"/slow"_s).open().reply(FixtureReply::held());
    QNetworkReply *held = m_client->get(request(u"/slow"_s));
    // Lets the event loop run until the server has seen the request. Stopping before that would
    // test a connection that never got through, not one that was waiting for its answer.
    QTRY_COMPARE(m_server->requestsTo("GET", u"/slow").size(), 1);
    m_server->stop();
    // The waiting client must see an error; a reply that stayed open would give NoError after the
    // timeout in run() and fail here.
    QVERIFY(run(held).error != QNetworkReply::NoError);
    QVERIFY(run(m_client->get(request(u"/api/versions"_s))).error != QNetworkReply::NoError);
    QVERIFY(m_server->start());
    // A client keeps the address it was given, so a restarted server is of use to it only on the
    // same port. The route asked next shows that the loaded data survived the stop.
    QCOMPARE(m_server->port(), port);
    QCOMPARE(run(m_client->get(request(u"/api/versions"_s))).status, 200);
}

// The demo run's offline walk stops the server process and starts a new one: the
// sessions it gave must still be good, each with its own administrator, and one that
// signed out must stay ended.
void TestFixtureServer::keepsSessionsAcrossARestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"sessions.json"_s);
    const QString demo = QString::fromUtf8(test_paths::fixturesDir) + u"/demo"_s;
    // Replaces the server that init() made. The sessions are read before the server starts
    // listening, so no request can arrive ahead of them. On the first call the file does not exist
    // yet, and that must not count as an error.
    const auto restart = [&] {
        m_server = std::make_unique<FixtureServer>();
        QString error;
        QVERIFY2(m_server->loadFixtures(demo, &error), qPrintable(error));
        QVERIFY2(m_server->keepSessionsIn(file, &error), qPrintable(error));
        QVERIFY(m_server->start());
    };
    restart();
    // Built after restart(), since the address is taken from the server that is running at that
    // moment.
    QNetworkRequest login = request(u"/api/panel/login"_s);
    login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const auto tokenOf = [](const Answer &answer) {
        return QString::fromStdString(answer.json().value("token", std::string()));
    };
    // The company signs in twice on purpose: logging one session out must end that token only and
    // leave the other one of the same administrator valid.
    const QString operatorToken = tokenOf(run(m_client->post(login, R"({"email":"admin@korvane.test","password":"demo-password"})")));
    const QString companyToken = tokenOf(run(m_client->post(login, R"({"email":"company@korvane.test","password":"demo-password"})")));
    const QString endedToken = tokenOf(run(m_client->post(login, R"({"email":"company@korvane.test","password":"demo-password"})")));
    QVERIFY(!operatorToken.isEmpty() && !companyToken.isEmpty() && !endedToken.isEmpty());
    QCOMPARE(run(m_client->post(request(u"/api/panel/logout"_s, endedToken), QByteArray())).status, 200);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Read while the server is still running, so the file must be written when sessions change and
    // not only at shutdown.
    const QByteArray kept = saved.readAll();
    QVERIFY(kept.contains(companyToken.toUtf8()));
    QVERIFY(!kept.contains(endedToken.toUtf8()));
    // The tokens stand in the file as they are, so neither the group nor others may read it.
    QCOMPARE(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // The old server is gone before the new one is made. Without this line, restart() would build
    // the new one while the old still existed, unlike a process that has ended.
    m_server.reset();
    restart();
    const Answer operatorMe = run(m_client->get(request(u"/api/panel/me"_s, operatorToken)));
    QCOMPARE(operatorMe.status, 200);
    QCOMPARE(operatorMe.json()["admin"]["email"], "admin@korvane.test");
    const Answer companyMe = run(m_client->get(request(u"/api/panel/me"_s, companyToken)));
    QCOMPARE(companyMe.status, 200);
    QCOMPARE(companyMe.json()["admin"]["email"], "company@korvane.test");
    // The sign-out has to survive the restart like the sign-ins do.
    QCOMPARE(run(m_client->get(request(u"/api/panel/me"_s, endedToken))).status, 401);

    // A damaged file is refused with a reason rather than read as no sessions.
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"sessions\": [");
    damaged.close();
    // Only keepSessionsIn() is of interest here, so this server loads no folder and never starts.
    FixtureServer again;
    QString error;
    QVERIFY(!again.keepSessionsIn(file, &error));
    QVERIFY(!error.isEmpty());
}

void TestFixtureServer::movesTheDataDatesToToday_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("served");   // 20 days on
    QTest::newRow("a date") << u"2026-12-15"_s << u"2027-01-04"_s;
    QTest::newRow("date and time") << u"2026-12-15 10:30:00"_s << u"2027-01-04 10:30:00"_s;
    QTest::newRow("ISO instant") << u"2026-12-15T10:30:00.000Z"_s << u"2027-01-04T10:30:00.000Z"_s;
    // Twenty days after the first of December is still December, so a month on its own cannot be
    // moved as if it were its first day.
    QTest::newRow("a month") << u"2026-12"_s << u"2027-01"_s;
    QTest::newRow("a leap day") << u"2028-02-29"_s << u"2028-03-20"_s;
    // From here on nothing may change: a value is moved only if the whole text is a date, with or
    // without a time. Digits inside a number, a date among words and a day that does not exist
    // stay as written.
    QTest::newRow("a number that reads like one") << u"PI-2026-0425"_s << u"PI-2026-0425"_s;
    QTest::newRow("a date inside words") << u"حتى 2026-01-31"_s << u"حتى 2026-01-31"_s;
    QTest::newRow("a date and a word") << u"2026-12-15 مساءً"_s << u"2026-12-15 مساءً"_s;
    QTest::newRow("not a day") << u"2026-13-40"_s << u"2026-13-40"_s;
}

// The demo reads as of the day it runs: what its data folder wrote for its "asOf"
// day moves with today, in answers and in the administrators' own records; a test
// that does not ask keeps the dates as written.
void TestFixtureServer::movesTheDataDatesToToday()
{
    QFETCH(QString, written);
    QFETCH(QString, served);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"routes"_s));
    const auto write = [&](const QString &name, const Json &json) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json.dump()));
    };
    const std::string text = written.toStdString();
    // The text under test is put into the administrator's own record as well as into a route's
    // body, because the two are served from different places and both must move.
    write(u"admin.json"_s, {{"asOf", "2026-12-15"}, {"email", "a@k.test"}, {"password", "p"},
                            {"admin", {{"id", 1}, {"ends", text}}}});
    // The number of braces matters: a list of pairs that each begin with a text becomes an object,
    // and one more pair of braces around it makes an array of one. "routes" and "rows" are such
    // arrays.
    write(u"routes/a.json"_s, {{"routes", {{{"method", "GET"}, {"path", "/dated"}, {"body", {{"rows", {{{"at", text}}}}}}}}}});
    // Runs the same folder twice, each time on a new server: once asked to move the dates and once
    // not, so the written text doubles as the expected value of the second round.
    for (const bool moved : {true, false}) {
        m_server = std::make_unique<FixtureServer>();
        // Set before the folder is loaded. From the asOf of 2026-12-15 to this day is 16 days to
        // the end of December and 4 more, the 20 days of the table.
        if (moved)
            m_server->moveDatesTo(QDate(2027, 1, 4));
        QString error;
        QVERIFY2(m_server->loadFixtures(dir.path(), &error), qPrintable(error));
        QVERIFY(m_server->start());
        const std::string expected = (moved ? served : written).toStdString();
        const QString token = m_server->issueToken();
        QCOMPARE(run(m_client->get(request(u"/dated"_s, token))).json()["rows"][0]["at"], expected);
        QCOMPARE(run(m_client->get(request(u"/api/panel/me"_s, token))).json()["admin"]["ends"], expected);
    }
}

// Provides main() with an application object, which the network classes need for their event loop.
// The .moc file is included because a class with Q_OBJECT that is defined in a source file needs
// its generated code in that same file.
QTEST_MAIN(TestFixtureServer)
#include "test_fixture_server.moc"
