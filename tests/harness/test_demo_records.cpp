/*
 * Runs a real fixture server over the demo folder and questions it over HTTP, comparing the JSON
 * answers with each other rather than with stored expectations. init() decides whether a running
 * server can be reused; if not, startServer() loads a new one and signIn() fills m_tokens, which
 * get() and send() then use. send() blocks until the reply is in, so the tests read as plain
 * sequences of request and check. check() walks one answer from top to bottom and gathers its
 * faults as text. The sessions file in m_folder outlives a server object: init() deletes it for a
 * fresh start, while the restart tests keep it so that tokens and changes carry over.
 */
#include <QtTest>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "demo_records.h"
#include "fixture_server.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;

// The demo as a new user meets it: the fixture server over the demo data, its
// dates moved to today, read along every path the two demo administrators open.
// A record reads the same wherever it shows, a total is the sum of its rows, a
// page's count is its rows, nothing is dated after today but what falls due,
// no planted value shows, and what the demo accepts is in its lists afterwards.
class TestDemoRecords : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and for a data-driven one before each row.
    void init();
    void cleanup();
    void everyAnswerHoldsTogether_data();
    void everyAnswerHoldsTogether();
    void oneRecordReadsTheSameEverywhere();
    void totalsAreTheSumOfTheirRows();
    void listsPageAndFilterForReal();
    void aCreateAndAnEditShowInTheirLists();
    void aChangeQueuedOfflineShowsAfterTheReplay();
    void theCompanyAdministratorCreatesARepresentative();
    void exportsAreWorkbooks();
    void theReadmeWalkWorks();
    void cleanupTestCase();

private:
    // What came back for one request. The status stays 0 when the reply carries no HTTP status, as
    // after a refused connection, so comparing it with 200 also catches that.
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        // Parses with exceptions off: a body that is not JSON gives a discarded value, which a
        // caller can ask for with is_discarded().
        Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
    };
    Answer send(const QByteArray &method, const QString &path, const QString &token, const Json &body = Json(),
                const QByteArray &key = {});
    // The role is an index into m_tokens, so 0 asks as the operator and 1 as the company
    // administrator.
    Answer get(const QString &path, int role) { return send("GET", path, m_tokens[role]); }
    void startServer();
    QString signIn(const QString &email);
    static QStringList pathsOf(int role);

    // Destroyed and made again to play a server restart, so no reference to it may be kept across
    // startServer().
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_client;
    // Holds the sessions file and the exported workbook, and is removed from disk together with
    // the test object.
    QTemporaryDir m_folder;
    QString m_tokens[2];   // the operator's, the company administrator's
    bool m_shared = false;  // the server is the read-only walks' own
};

namespace {

const QString demoFolder = QString::fromUtf8(test_paths::fixturesDir) + u"/demo"_s;

// Members that may fall after today: what falls due and the end of a plan.
bool mayBeLater(const std::string &key)
{
    // The match is on a part of the name and is case-sensitive: due_date, overdue and ends_at all
    // pass, Due does not.
    return key.find("due") != std::string::npos || key.find("end") != std::string::npos
        || key.find("expire") != std::string::npos || key.find("until") != std::string::npos;
}

// Gives values one spelling for comparing. Numbers get two decimals, so 13 and 13.0 both read
// 13.00; text stays as it is, so "13" reads 13. That is why ids are cut at the point with
// section(), which makes 13 of all three. Null and booleans read as their JSON words.
QString text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_float())
        return QString::number(value.get<double>(), 'f', 2);
    if (value.is_number())
        return QString::number(value.get<double>(), 'f', 2);
    return QString::fromStdString(value.dump());
}

// Reads amounts that may come as numbers or as text, so 12.5 and "12.50" are equal. Null, booleans
// and text that is no number, such as 1,250 with its separator, count as 0.0 and add nothing to a
// sum.
double number(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble() : 0.0;
}

// Every fault of an answer, with where it stands.
void check(const Json &value, const std::string &where, const std::string &key, QStringList &faults)
{
    // Group 1 is the day, with or without a time behind it. The anchors keep a sentence that
    // merely mentions a date from counting as one. Being static, the pattern is built once for the
    // whole recursion.
    static const QRegularExpression date(u"^(\\d{4}-\\d{2}-\\d{2})([ T][0-9:.TZ+-]*)?$"_s);
    const QString at = QString::fromStdString(where);
    if (value.is_object()) {
        // An object with these three members is taken for one page of a paged list.
        if (value.contains("data") && value["data"].is_array() && value.contains("total") && value.contains("last_page")) {
            const qint64 rows = qint64(value["data"].size());
            const qint64 total = qint64(number(value["total"]));
            const qint64 last = qint64(number(value["last_page"]));
            // Without a page size, the rows on this page stand in for it.
            const qint64 perPage = value.contains("per_page") ? qint64(number(value["per_page"])) : rows;
            if (last <= 1 && total != rows)
                faults << at + u": one page of "_s + QString::number(rows) + u" rows counts "_s + QString::number(total);
            // The total must need exactly this many pages. With 3 pages of 20 it lies from 41 to
            // 60: 40 would fit on two pages and 61 would need a fourth.
            if (last > 1 && (total > last * perPage || total <= (last - 1) * perPage))
                faults << at + u": "_s + QString::number(last) + u" pages of "_s + QString::number(perPage)
                              + u" for "_s + QString::number(total);
        }
        // A missing or null price passes; the number 0 and the text "0" are faults.
        if (value.contains("discounted_price") && (value["discounted_price"] == 0 || value["discounted_price"] == "0"))
            faults << at + u": a discounted price of 0"_s;
        // The path grows by the member's name, so a fault is reported with its full place, such as
        // /admin/logs/data/logs/data/0/id.
        for (const auto &[name, member] : value.items())
            check(member, where + "/" + name, name, faults);
        return;
    }
    if (value.is_array()) {
        // Elements keep the name of their list, so the rules that go by name also hold for plain
        // values inside an array.
        for (size_t i = 0; i < value.size(); ++i)
            check(value[i], where + "/" + std::to_string(i), key, faults);
        return;
    }
    // An empty or null phone is allowed. Anything else has to be text, so a phone sent as a number
    // is a fault even when its digits are right.
    if (key == "phone" && !value.is_null() && !(value.is_string() && value.get<std::string>().empty())) {
        // Either 0 and eight or nine more digits, as in 0559876500, or +966 and eight or nine
        // digits, each with at most one space before it.
        static const QRegularExpression phone(u"^(0\\d{8,9}|\\+966( ?\\d){8,9})$"_s);
        if (!value.is_string() || !phone.match(text(value)).hasMatch())
            faults << at + u": a phone "_s + QString::fromStdString(value.dump());
    }
    if (!value.is_string())
        return;
    const QString shown = text(value);
    // The first mark counts at the start of a text, the second anywhere in it.
    if (shown.startsWith(u"PK-"_s) || shown.contains(u"بلا مفتاح"_s))
        faults << at + u": a planted text "_s + shown;
    const auto match = date.match(shown);
    if (match.hasMatch() && !mayBeLater(key)) {
        // A month 13 fits the pattern but makes an invalid QDate, which is passed over. Today
        // itself is not a fault.
        const QDate day = QDate::fromString(match.captured(1), Qt::ISODate);
        if (day.isValid() && day > QDate::currentDate())
            faults << at + u": dated after today "_s + shown;
    }
}

} // namespace

// Replaces m_server with a new one on the same sessions file. It does not delete that file, so
// calling it again within a test is a restart, not a reset. A failing check here leaves only this
// function: the test is marked as failed, but the caller goes on.
void TestDemoRecords::startServer()
{
    m_server = std::make_unique<FixtureServer>();
    m_server->moveDatesTo(QDate::currentDate());
    QString error;
    QVERIFY2(m_server->loadFixtures(demoFolder, &error), qPrintable(error));
    QVERIFY2(m_server->keepSessionsIn(m_folder.filePath(u"sessions.json"_s), &error), qPrintable(error));
    QVERIFY(m_server->start());
}

// Returns the token, or an empty string when the JSON answer has none, which init() then reports.
QString TestDemoRecords::signIn(const QString &email)
{
    const Answer answer = send("POST", u"/api/panel/login"_s, {},
                               Json{{"email", email.toStdString()}, {"password", "demo-password"}, {"device", "test"}});
    return QString::fromStdString(answer.json().value("token", std::string()));
}

void TestDemoRecords::init()
{
    QVERIFY(m_folder.isValid());
    if (!m_client)
        m_client = std::make_unique<QNetworkAccessManager>();
    // The walks only read: they share one server; a test that changes the records has its own.
    const QByteArrayView test(QTest::currentTestFunction());
    // The names are compared as text. A renamed or added reading test that is not listed here
    // still works, but loads a server of its own.
    const bool reads = test == "everyAnswerHoldsTogether" || test == "oneRecordReadsTheSameEverywhere"
        || test == "totalsAreTheSumOfTheirRows" || test == "listsPageAndFilterForReal";
    // The rows of everyAnswerHoldsTogether come through here one by one, so reuse saves a fixture
    // load and two sign-ins for each.
    if (reads && m_server && m_shared)
        return;
    m_shared = reads;
    // The old server goes first, then its sessions file, so the new one starts with neither old
    // tokens nor records changed by an earlier test. On the first run there is no file, and the
    // failed removal does not matter.
    m_server.reset();
    QFile::remove(m_folder.filePath(u"sessions.json"_s));
    startServer();
    m_tokens[0] = signIn(u"admin@korvane.test"_s);
    m_tokens[1] = signIn(u"company@korvane.test"_s);
    // A failure in init() makes Qt Test skip the test function, so no test runs with an empty
    // token.
    QVERIFY(!m_tokens[0].isEmpty() && !m_tokens[1].isEmpty());
}

// A shared server stays up for the next reading test. The init() of the first test that changes
// records replaces it, or else cleanupTestCase() ends it.
void TestDemoRecords::cleanup()
{
    if (!m_shared)
        m_server.reset();
}

// Sends one request and waits for its reply. An empty token leaves out the Authorization header,
// as the sign-in needs, and an empty key leaves out the Idempotency-Key.
TestDemoRecords::Answer TestDemoRecords::send(const QByteArray &method, const QString &path, const QString &token,
                                              const Json &body, const QByteArray &key)
{
    QNetworkRequest request(QUrl(m_server->url() + path));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!key.isEmpty())
        request.setRawHeader("Idempotency-Key", key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // A null Json, the default argument, means no body at all rather than the word null.
    QNetworkReply *reply = m_client->sendCustomRequest(request, method,
                                                       body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Without this test, a reply that had already finished would cost the full ten seconds, since
    // its signal would not come again. The wait runs the event loop, which lets the network
    // traffic move.
    if (!reply->isFinished())
        finished.wait(10000);   // a freeze, not a speed
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    // The caller owns a reply from QNetworkAccessManager. Its status, body and type have been
    // copied out by now.
    reply->deleteLater();
    return answer;
}

// Every GET path of the demo's routes without a parameter, as both roles open them.
QStringList TestDemoRecords::pathsOf(int)
{
    QStringList paths;
    const QDir routes(demoFolder + u"/routes"_s);
    for (const QString &name : routes.entryList({u"*.json"_s}, QDir::Files)) {
        QFile file(routes.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
        for (const Json &entry : json.value("routes", Json::array())) {
            const QString path = QString::fromStdString(entry.value("path", std::string()));
            // Leaves out what check() cannot read as a plain JSON page: paths with a placeholder
            // to fill, and answers given as text, file or sheet. The /api/ paths are left out as
            // well.
            if (entry.value("method", std::string()) != "GET" || path.contains(u'{') || entry.contains("text")
                || entry.contains("file") || entry.contains("sheet") || path.startsWith(u"/api/"_s))
                continue;
            // A path found in several entries is kept once, so it gives one row per role.
            if (!paths.contains(path))
                paths << path;
        }
    }
    return paths;
}

void TestDemoRecords::everyAnswerHoldsTogether_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("path");
    // Qt Test calls a data function before init(), so the paths come from the route files on disk
    // and not from a server.
    for (int role : {0, 1}) {
        for (const QString &path : pathsOf(role))
            QTest::addRow("%s %s", role ? "company" : "operator", qPrintable(path)) << role << path;
        // A page further than the first of the paged lists.
        QTest::addRow("%s /admin/logs page 2", role ? "company" : "operator") << role << u"/admin/logs?page=2"_s;
    }
}

void TestDemoRecords::everyAnswerHoldsTogether()
{
    QFETCH(int, role);
    QFETCH(QString, path);
    const Answer answer = get(path, role);
    QCOMPARE(answer.status, 200);
    const Json json = answer.json();
    QVERIFY(!json.is_discarded());
    QStringList faults;
    // Starts without a member name, so the rules that go by name apply from the first level of
    // members down.
    check(json, path.toStdString(), "", faults);
    // A person is one record: a phone names one name wherever it shows.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

void TestDemoRecords::oneRecordReadsTheSameEverywhere()
{
    // The representatives' list, each one's details page and the custody.
    const Json list = get(u"/admin/inventory/representatives"_s, 1).json()["data"]["rows"];
    const Json custody = get(u"/admin/inventory/custody"_s, 1).json()["data"];
    const Json subscribers = get(u"/admin/subscriptions"_s, 0).json()["data"]["data"];
    const Json company = get(u"/admin/subscriptions"_s, 1).json()["data"]["data"];
    // Keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(list.size() >= 3);
    for (const Json &row : list) {
        const Json rep = row["representative"];
        // A numeric id 13 becomes 13.00 in text() and 13 after the cut, ready for the path and for
        // the comparisons below.
        const QString id = text(rep["id"]).section(u'.', 0, 0);
        const Json details = get(u"/admin/inventory/representatives/"_s + id, 1).json()["data"];
        QCOMPARE(text(details["representative"]["name"]), text(rep["name"]));
        QCOMPARE(text(details["representative"]["is_active"]), text(rep["is_active"]));
        double onDetails = 0;
        for (const Json &line : details["custody"]) {
            onDetails += number(line["on_hand"]);
            // Every line names a product the answer knows.
            QVERIFY2(details["products"].contains(text(line["product_id"]).section(u'.', 0, 0).toStdString()),
                     qPrintable(text(line["product_id"])));
        }
        // The same stock is added up a second way, from the custody page's rows for this
        // representative. The list's own figure, the details page and this sum must all agree.
        double inCustody = 0;
        for (const Json &line : custody["rows"])
            if (text(line["representative_id"]).section(u'.', 0, 0) == id)
                inCustody += number(line["on_hand"]);
        QCOMPARE(number(row["custody_qty"]), inCustody);
        QCOMPARE(onDetails, inCustody);
        // The same person in the operator's subscribers and the company's view.
        for (const Json *view : {&subscribers, &company}) {
            // Without this flag, a representative missing from a view would pass, as no comparison
            // would run.
            bool found = false;
            for (const Json &subscriber : *view) {
                if (text(subscriber["id"]).section(u'.', 0, 0) != id)
                    continue;
                found = true;
                QCOMPARE(text(subscriber["name"]), text(rep["name"]));
                QCOMPARE(text(subscriber["phone"]), text(row["subscription"]["phone"]));
                QCOMPARE(number(subscriber["is_active"]), number(rep["is_active"]));
                // A subscriber has two switches, and both must follow the representative's single
                // one.
                QCOMPARE(number(subscriber["is_enabled"]), number(rep["is_active"]));
            }
            QVERIFY2(found, qPrintable(id));
        }
    }
}

void TestDemoRecords::totalsAreTheSumOfTheirRows()
{
    const Json suppliers = get(u"/admin/purchasing/suppliers"_s, 1).json()["data"];
    double outstanding = 0;
    double overdue = 0;
    for (const Json &row : suppliers["rows"]) {
        // A supplier row without the member gives null, which number() counts as 0.
        outstanding += number(row.value("outstanding", Json()));
        overdue += number(row.value("overdue", Json()));
    }
    QCOMPARE(number(suppliers["totalOutstanding"]), outstanding);
    QCOMPARE(number(suppliers["totalOverdue"]), overdue);
    // The purchasing dashboard (and the home dashboard's figures, taken from it).
    const Json purchasing = get(u"/admin/purchasing"_s, 1).json()["data"];
    QCOMPARE(number(purchasing["kpis"]["outstanding"]), outstanding);
    QCOMPARE(number(purchasing["kpis"]["overdue"]), overdue);
    const Json aging = purchasing["aging"];
    QCOMPARE(number(aging["total"]), outstanding);
    // The aging splits the outstanding sum by lateness. With 700 current and 100, 100, 50 and 50
    // in the late groups, outstanding is 1000 and overdue, which leaves out current, is 300.
    QCOMPARE(number(aging["current"]) + number(aging["d1_30"]) + number(aging["d31_60"]) + number(aging["d61_90"])
                 + number(aging["d90_plus"]),
             outstanding);
    QCOMPARE(number(aging["d1_30"]) + number(aging["d31_60"]) + number(aging["d61_90"]) + number(aging["d90_plus"]),
             overdue);
}

void TestDemoRecords::listsPageAndFilterForReal()
{
    const Json first = get(u"/admin/logs"_s, 0).json()["data"]["logs"];
    const Json second = get(u"/admin/logs?page=2"_s, 0).json()["data"]["logs"];
    QCOMPARE(second["current_page"], 2);
    QVERIFY(first["last_page"].get<int>() >= 2);
    // Different first rows show that the page number changes the rows, not just the current_page
    // it reports.
    QVERIFY(first["data"][0]["id"] != second["data"][0]["id"]);
    // Adds up the rows really sent on all pages, so a total that merely fits the page count is not
    // enough.
    qint64 seen = 0;
    for (int page = 1; page <= first["last_page"].get<int>(); ++page)
        seen += qint64(get(u"/admin/logs?page=%1"_s.arg(page), 0).json()["data"]["logs"]["data"].size());
    QCOMPARE(seen, first["total"].get<qint64>());
    // A filter keeps the rows it names and says so in the count.
    const Json suspended = get(u"/admin/purchasing/suppliers?status=suspended"_s, 1).json()["data"]["rows"];
    // An empty answer would satisfy the loop below without showing anything.
    QVERIFY(!suspended.empty());
    for (const Json &row : suspended)
        QCOMPARE(row["status"], "suspended");
    const Json found = get(u"/admin/logs?search=%D8%AA%D8%B3%D8%AC%D9%8A%D9%84"_s, 0).json()["data"]["logs"];
    // Strictly between none and all: the search must have kept some rows and dropped others.
    QVERIFY(found["total"].get<qint64>() > 0 && found["total"].get<qint64>() < first["total"].get<qint64>());
}

void TestDemoRecords::aCreateAndAnEditShowInTheirLists()
{
    QCOMPARE(send("POST", u"/admin/inventory/warehouses"_s, m_tokens[1],
                  Json{{"name", "مخزن الطائف"}, {"code", "WH-TF"}, {"type", "branch"}, {"branch_id", 1}}).status, 200);
    const Json warehouses = get(u"/admin/inventory/warehouses"_s, 1).json()["data"]["rows"];
    // A new record is expected at the head of its list.
    QCOMPARE(warehouses[0]["name"], "مخزن الطائف");
    QCOMPARE(warehouses[0]["code"], "WH-TF");

    QCOMPARE(send("POST", u"/admin/purchasing/suppliers/9"_s, m_tokens[1],
                  Json{{"name", "شركة الخليج للتوزيع والتجارة"}, {"phone", "0559876500"}}).status, 200);
    // The edited row is searched for through the whole list, as an edit need not move it to the
    // front.
    bool edited = false;
    const Json suppliers = get(u"/admin/purchasing/suppliers"_s, 1).json();
    for (const Json &row : suppliers["data"]["rows"])
        edited = edited || (row["name"] == "شركة الخليج للتوزيع والتجارة" && row["phone"] == "0559876500");
    QVERIFY(edited);

    // A representative edited on the representatives' page is the same person in the subscribers.
    QCOMPARE(send("POST", u"/admin/inventory/representatives/13"_s, m_tokens[1],
                  Json{{"name", "سلطان بن فهد العنزي"}, {"route_name", "خط الدمام"}, {"is_active", false}}).status, 200);
    const Json reps = get(u"/admin/inventory/representatives"_s, 1).json();
    const Json people = get(u"/admin/subscriptions"_s, 1).json();
    bool repEdited = false;
    // The switch is sent as false and read back as the number 0.
    for (const Json &row : reps["data"]["rows"])
        repEdited = repEdited || (row["representative"]["name"] == "سلطان بن فهد العنزي" && row["representative"]["is_active"] == 0);
    QVERIFY(repEdited);
    bool personEdited = false;
    for (const Json &row : people["data"]["data"])
        personEdited = personEdited || (row["name"] == "سلطان بن فهد العنزي" && row["is_enabled"] == 0);
    QVERIFY(personEdited);

    // A status action, and a delete.
    QCOMPARE(send("GET", u"/admin/subscriptions/activate/11"_s, m_tokens[0]).status, 200);
    QCOMPARE(get(u"/admin/subscriptions"_s, 0).json()["data"]["data"][0]["is_active"], 0);
    // This is the person edited above, so the delete has to come after those checks.
    QCOMPARE(send("DELETE", u"/admin/subscriptions/13"_s, m_tokens[0]).status, 200);
    const Json left = get(u"/admin/subscriptions"_s, 1).json();
    for (const Json &row : left["data"]["data"])
        QVERIFY(row["id"] != 13);
}

void TestDemoRecords::aChangeQueuedOfflineShowsAfterTheReplay()
{
    // The panel sends what it queued offline when the server is back, with the
    // key it first gave; the server was stopped and started in between.
    m_server.reset();
    // The sessions file is kept, so the token taken in init() is still good on the new server.
    startServer();
    const Json change = {{"name", "فرع مكة"}, {"code", "MKK"}};
    // The same key goes out twice, as when a first answer is lost. Both calls must give 200, but
    // the count below allows one branch.
    QCOMPARE(send("POST", u"/admin/inventory/branches"_s, m_tokens[1], change, "queued-1").status, 200);
    QCOMPARE(send("POST", u"/admin/inventory/branches"_s, m_tokens[1], change, "queued-1").status, 200);
    const Json branches = get(u"/admin/inventory/branches"_s, 1).json()["data"]["rows"];
    int seen = 0;
    for (const Json &row : branches)
        seen += row["name"] == "فرع مكة" ? 1 : 0;
    QCOMPARE(seen, 1);   // applied once
    // And it lives as long as the sessions do.
    m_server.reset();
    startServer();
    // Read from a third server object, so the branch can only have come from what was kept on
    // disk.
    QCOMPARE(get(u"/admin/inventory/branches"_s, 1).json()["data"]["rows"][0]["name"], "فرع مكة");
}

void TestDemoRecords::theCompanyAdministratorCreatesARepresentative()
{
    const Json me = send("GET", u"/api/panel/me"_s, m_tokens[1]).json()["admin"];
    const Json permissions = me["permissions"];
    // The permissions are looked up one by one, so a failure names the one that is missing.
    for (const char *needed : {"Index-subscription", "Edit-subscription", "Delete-subscription", "Index-analytics"})
        QVERIFY2(std::find(permissions.begin(), permissions.end(), Json(needed)) != permissions.end(), needed);
    const Answer created = send("POST", u"/admin/subscriptions/reps"_s, m_tokens[1],
                                Json{{"name", "خالد الزهراني"}, {"phone", "0551231234"}, {"password", "Rayan-4821"},
                                     {"password_confirmation", "Rayan-4821"}});
    QCOMPARE(created.status, 200);
    QCOMPARE(created.json()["flash"]["rep_created"]["phone"], "0551231234");
    // The answer to the creation does show the password, which the end of this test sets against
    // the saved file.
    QCOMPARE(created.json()["flash"]["rep_created"]["password"], "Rayan-4821");
    const Json reps = get(u"/admin/subscriptions"_s, 1).json()["data"];
    QCOMPARE(reps["data"][0]["name"], "خالد الزهراني");
    // The request names no company; the new person must land in the administrator's own.
    QCOMPARE(reps["data"][0]["company_id"], 1);
    // The password is not kept in the records.
    QFile saved(m_folder.filePath(u"sessions.json"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray kept = saved.readAll();
    // Finding the phone proves that the new record was saved to this file. Only then does the
    // missing password say anything.
    QVERIFY(kept.contains("0551231234"));
    QVERIFY(!kept.contains("Rayan-4821"));
}

void TestDemoRecords::exportsAreWorkbooks()
{
    const Answer sheet = get(u"/admin/inventory/export/custody"_s, 1);
    QCOMPARE(sheet.status, 200);
    // An xlsx file is a zip archive, and these four bytes open one.
    QVERIFY(sheet.body.startsWith("PK\x03\x04"));
    QVERIFY(sheet.contentType.contains("spreadsheetml"));
    // The zip's own CRC of each part is its bytes' (the workbook writer's check).
    QCOMPARE(crc32Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    // The checks above have run by now; the skip drops only those that need the workbook opened.
    if (python.isEmpty())
        QSKIP("python3 is not here to open the workbook");
    const QString path = m_folder.filePath(u"custody.xlsx"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sheet.body);
    // Closing writes out what is buffered, before the other process reads the file.
    file.close();
    QProcess open;
    // testzip() reads every part against its CRC and returns None when all agree; otherwise the
    // assert ends the script with a non-zero exit code. The sheet's XML goes to standard output
    // for the checks below.
    open.start(python, {u"-c"_s, u"import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "sys.stdout.write(z.read('xl/worksheets/sheet1.xml').decode())"_s,
                        path});
    QVERIFY(open.waitForFinished(30000));   // a freeze, not a speed
    QCOMPARE(open.exitCode(), 0);
    const QString xml = QString::fromUtf8(open.readAllStandardOutput());
    QVERIFY(xml.contains(u"rightToLeft=\"1\""_s));
    // The rows shown on the custody page, one line each under the header.
    const Json rows = get(u"/admin/inventory/custody"_s, 1).json()["data"]["rows"];
    // The space after the tag name keeps longer names that begin with row out of the count. Five
    // custody rows must give six here, the header included.
    QCOMPARE(xml.count(u"<row "_s), qsizetype(rows.size()) + 1);
    // Under the names the page shows.
    QVERIFY(xml.contains(u"فهد القحطاني"_s));
}

void TestDemoRecords::theReadmeWalkWorks()
{
    // 1. The company's administrator opens "المخازن".
    const qsizetype before = qsizetype(get(u"/admin/inventory/warehouses"_s, 1).json()["data"]["rows"].size());
    // 2. The server stops; 3. the panel queues the new warehouse; 4. the server starts
    // again with the same sessions and the queued change goes out with its key.
    m_server->stop();
    // The server object goes as well, so what the next one knows comes from the fixtures and the
    // sessions file.
    m_server.reset();
    startServer();
    QCOMPARE(send("GET", u"/api/panel/me"_s, m_tokens[1]).status, 200);   // still signed in
    QCOMPARE(send("POST", u"/admin/inventory/warehouses"_s, m_tokens[1],
                  Json{{"name", "مخزن ينبع"}, {"code", "WH-YN"}, {"type", "branch"}}, "walk-1").status, 200);
    const Json rows = get(u"/admin/inventory/warehouses"_s, 1).json()["data"]["rows"];
    // Exactly one more than before the restart: the new warehouse is added and nothing else is
    // lost or doubled.
    QCOMPARE(qsizetype(rows.size()), before + 1);
    QCOMPARE(rows[0]["name"], "مخزن ينبع");
    // The request does not send this member, so a new warehouse must be active by default.
    QCOMPARE(rows[0]["is_active"], 1);
}

void TestDemoRecords::cleanupTestCase()
{
    // A shared server can still be here, for example when only reading tests were chosen on the
    // command line.
    m_server.reset();
    m_client.reset();
}

// Runs on a QCoreApplication, as these tests show no widgets and need no display.
QTEST_GUILESS_MAIN(TestDemoRecords)
#include "test_demo_records.moc"
