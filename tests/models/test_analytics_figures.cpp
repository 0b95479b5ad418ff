/*
 * Checks the functions that derive report figures from raw JSON: stock states and counts, costs,
 * sums, summaries by party, notes, day names and receipt lookup. Most tests are tables, where a
 * _data slot fills rows and the slot of the same name runs once per row, parses the input and
 * compares the result. Results made of several values are first flattened to one line of text, so
 * a single column can hold the expectation. Unlike strict record reading, these figures accept
 * numeric text, and unreadable amounts count as 0. The slots share no state and may run in any
 * order.
 */
#include <QtTest>

#include "models/analytics_figures.h"
#include "models/paged.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Takes QByteArray because most tables keep their input as raw text and parse it inside the test.
Json json(const QByteArray &text) { return Json::parse(text.toStdString()); }

// Writes labels and values as pairs, so names "A,B" with values "10,20.5" read "A=10; B=20.5".
QString pairsText(const analytics_figures::TopProducts &top)
{
    QStringList pairs;
    // -999 marks a label that has no value, which keeps a short value list distinct from one
    // padded with 0.
    for (qsizetype i = 0; i < top.labels.size(); ++i)
        pairs << top.labels.at(i) + u'=' + QString::number(i < top.values.size() ? top.values.at(i) : -999);
    // Surplus values would not show in the pairs, so a size mismatch adds its own piece: one label
    // with three values ends in "values:3".
    if (top.values.size() != top.labels.size()) pairs << u"values:"_s + QString::number(top.values.size());
    return pairs.join(u"; "_s);
}

// Writes a summary as name, count, then total/paid/debt. The chained arg calls also replace
// markers that arrive inside the name, so test names must not contain text such as %3.
QString summaryText(const QList<analytics_figures::NameSummary> &summaries)
{
    QStringList lines;
    for (const auto &s : summaries)
        lines << u"%1 %2 %3/%4/%5"_s.arg(s.name).arg(s.count).arg(s.total).arg(s.paid).arg(s.debt);
    return lines.join(u"; "_s);
}

// A page of `count` rows whose stocks are listed first, the rest at 20.
Json stockPage(QList<Json> stocks, int count, std::optional<int> total)
{
    // Starting from an explicit array keeps the result a list even when count is 0.
    Json rows = Json::array();
    // A list of key and value pairs becomes a JSON object here. Stocks beyond count are ignored,
    // and the filler 20 is high enough to count neither as low nor as out of stock.
    for (int i = 0; i < count; ++i)
        rows.push_back({{"name", "p" + std::to_string(i)}, {"stock", i < stocks.size() ? stocks.at(i) : Json(20)}});
    Json page = {{"data", rows}, {"current_page", 2}, {"last_page", 7}};
    // Without a total the key is left out entirely instead of being null, which is how the
    // fallback to the row count gets tested.
    if (total) page["total"] = *total;
    return page;
}
}

// Lets Json and StockLevel serve as QtTest column types. The macro must stand at global scope,
// outside the anonymous namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(analytics_figures::StockLevel)

// The figures the catalogue, sales and purchases reports show.
class TestAnalyticsFigures : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the order of the decisions: exactly 0 is out of stock, then anything below the
    // threshold is low, and the rest is available. Zero has to be tested first, since 0 is also
    // below a threshold of 1.
    void stockState_data()
    {
        QTest::addColumn<QByteArray>("stock");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("label");
        QTest::addColumn<analytics_figures::StockLevel>("level");
        using L = analytics_figures::StockLevel;
        QTest::newRow("zero") << QByteArray("0") << 1.0 << u"نفذت الكمية"_s << L::outOfStock;
        QTest::newRow("zero as text") << QByteArray(R"("0")") << 1.0 << u"نفذت الكمية"_s << L::outOfStock;
        QTest::newRow("real zero") << QByteArray("0.0") << 1.0 << u"نفذت الكمية"_s << L::outOfStock;
        // Half a unit must not be cut to 0, or it would show as out of stock.
        QTest::newRow("fraction") << QByteArray("0.5") << 1.0 << u"مخزون منخفض"_s << L::low;
        // A negative stock is not treated as zero: -2 is below 1, hence low.
        QTest::newRow("negative") << QByteArray("-2") << 1.0 << u"مخزون منخفض"_s << L::low;
        QTest::newRow("one") << QByteArray("1") << 1.0 << u"متوفر"_s << L::available;
        QTest::newRow("seven") << QByteArray("7") << 1.0 << u"متوفر"_s << L::available;
        QTest::newRow("below threshold 5") << QByteArray("3") << 5.0 << u"مخزون منخفض"_s << L::low;
        // The threshold itself is still available; low means strictly below it.
        QTest::newRow("at threshold 5") << QByteArray("5") << 5.0 << u"متوفر"_s << L::available;
        QTest::newRow("text below threshold") << QByteArray(R"(" 3 ")") << 5.0 << u"مخزون منخفض"_s << L::low;
        QTest::newRow("no threshold") << QByteArray("3") << 0.0 << u"متوفر"_s << L::available;
        // With threshold 0 a positive stock cannot be low, but -1 still is, because -1 < 0.
        QTest::newRow("negative, no threshold") << QByteArray("-1") << 0.0 << u"مخزون منخفض"_s << L::low;
        // Unreadable stock counts 0, so it shows as out of stock rather than available.
        QTest::newRow("word") << QByteArray(R"("كثير")") << 1.0 << u"نفذت الكمية"_s << L::outOfStock;
        QTest::newRow("absent") << QByteArray("null") << 1.0 << u"نفذت الكمية"_s << L::outOfStock;
    }
    void stockState()
    {
        QFETCH(QByteArray, stock);
        QFETCH(double, threshold);
        // Goes through num as well, so the text and null rows test the reading of the value
        // together with the choice of state.
        const auto state = analytics_figures::stockState(analytics_figures::num(json(stock)), threshold);
        // QTEST compares with the named column of the current row, and the type of the value must
        // be the type the column was declared with.
        QTEST(state.label, "label");
        QTEST(state.level, "level");
    }

    void stockCounts_data()
    {
        QTest::addColumn<Json>("products");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("outOfStock");
        QTest::addColumn<qint64>("low");
        // The total comes from the paginator, the other two figures from the 20 rows at hand:
        // three zeros are out of stock and the two 5s are low, while 10 is not.
        QTest::newRow("page 2 of 135") << stockPage({0, 0, 0, 5, 5, 10}, 20, 135) << qint64(135) << qint64(3) << qint64(2);
        // "0" and "x" both read as 0, giving two out of stock. Three of the other four count as
        // low, so the two figures need not add up to the number of rows.
        QTest::newRow("texts, fractions, negatives")
            << stockPage({"0", "5", 0.5, -2, 9.99, "x"}, 6, 6) << qint64(6) << qint64(2) << qint64(3);
        // With no total given, the number of rows stands in for it, here 4.
        QTest::newRow("paginator without total") << stockPage({0}, 4, std::nullopt) << qint64(4) << qint64(1) << qint64(0);
        // "junk" is not an object, so it is dropped before counting and the total is 2, not 3.
        QTest::newRow("plain list") << json(R"([{"stock": 0}, {"stock": 3}, "junk"])") << qint64(2) << qint64(1) << qint64(1);
        QTest::newRow("total as text") << json(R"({"data": [], "total": "40"})") << qint64(40) << qint64(0) << qint64(0);
        QTest::newRow("not a list") << json(R"("products")") << qint64(0) << qint64(0) << qint64(0);
    }
    void stockCounts()
    {
        QFETCH(Json, products);
        const auto counts = analytics_figures::stockCounts(products);
        QTEST(counts.total, "total");
        QTEST(counts.outOfStock, "outOfStock");
        QTEST(counts.low, "low");
    }

    void cost_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<double>("expected");
        // The first supplier's price is the cost; nothing is averaged, which would give 55.75.
        QTest::newRow("first supplier") << QByteArray(R"({"suppliers": [{"pivot": {"purchase_price": 12.5}}, {"pivot": {"purchase_price": 99}}]})") << 12.5;
        QTest::newRow("price as text") << QByteArray(R"({"suppliers": [{"pivot": {"purchase_price": "7.25"}}]})") << 7.25;
        // From here the path to the price breaks at one depth after another, and each break has to
        // yield 0 instead of an error.
        QTest::newRow("no suppliers") << QByteArray(R"({"suppliers": []})") << 0.0;
        QTest::newRow("suppliers absent") << QByteArray(R"({"name": "x"})") << 0.0;
        QTest::newRow("pivot absent") << QByteArray(R"({"suppliers": [{"name": "a"}]})") << 0.0;
        QTest::newRow("price absent") << QByteArray(R"({"suppliers": [{"pivot": {}}]})") << 0.0;
        QTest::newRow("price unreadable") << QByteArray(R"({"suppliers": [{"pivot": {"purchase_price": "n/a"}}]})") << 0.0;
        // Suppliers may come as a plain list or wrapped in a paginator's data; both lead to the
        // same first supplier.
        QTest::newRow("suppliers paged") << QByteArray(R"({"suppliers": {"data": [{"pivot": {"purchase_price": 3}}]}})") << 3.0;
        // The 5 is skipped before the first supplier is chosen, so it does not turn the cost into
        // 0.
        QTest::newRow("non-object items skipped") << QByteArray(R"({"suppliers": [5, {"pivot": {"purchase_price": 4}}]})") << 4.0;
    }
    void cost()
    {
        QFETCH(QByteArray, product);
        QTEST(analytics_figures::cost(json(product)), "expected");
    }

    void topProducts_data()
    {
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paired") << QByteArray(R"({"names": "A,B", "values": "10,20.5"})") << u"A=10; B=20.5"_s;
        // An empty name takes its own value with it: C keeps 3.
        QTest::newRow("empty piece") << QByteArray(R"({"names": "A,,C", "values": "1,2,3"})") << u"A=1; C=3"_s;
        // Quotes, backslashes and outer spaces are stripped before the test for emptiness. The
        // third name is blank once its quotes are gone, so it drops out together with its value 6.
        // The doubled backslashes are JSON escapes for single ones.
        QTest::newRow("quotes and backslashes")
            << QByteArray(R"({"names": "'زيت' , \\سكر\\ ,'  '", "values": " 4 ,5,6"})") << u"زيت=4; سكر=5"_s;
        // An unreadable value becomes 0 and keeps its place; dropping it would shift 2 from B to
        // A.
        QTest::newRow("value not a number") << QByteArray(R"({"names": "A,B", "values": "x,2"})") << u"A=0; B=2"_s;
        // Missing values are filled with 0, so labels and values stay equally long.
        QTest::newRow("values missing") << QByteArray(R"({"names": "A,B,C", "values": "1"})") << u"A=1; B=0; C=0"_s;
        QTest::newRow("values absent") << QByteArray(R"({"names": "A"})") << u"A=0"_s;
        // Values past the last name are cut off; otherwise pairsText would add "values:3".
        QTest::newRow("more values than names") << QByteArray(R"({"names": "A", "values": "1,2,3"})") << u"A=1"_s;
        QTest::newRow("names absent") << QByteArray(R"({"values": "1,2"})") << QString();
        // A bare number acts as a list of one: 7 becomes the label and 3.5 its value.
        QTest::newRow("numbers, not texts") << QByteArray(R"({"names": 7, "values": 3.5})") << u"7=3.5"_s;
        QTest::newRow("not an object") << QByteArray(R"("A,B")") << QString();
    }
    void topProducts()
    {
        QFETCH(QByteArray, top);
        QTEST(pairsText(analytics_figures::topProducts(json(top))), "expected");
    }

    void sum_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("list") << QByteArray(R"([{"total": 100}, {"total": 50.5}])") << 150.5;
        QTest::newRow("numeric text adds its value") << QByteArray(R"([{"total": "150"}, {"total": 10}])") << 160.0;
        // true adds 0 here, not 1, and a row without the key adds 0 as well, which leaves the 5.
        QTest::newRow("junk adds 0") << QByteArray(R"([{"total": "x"}, {"total": null}, {"total": true}, {}, {"total": 5}])") << 5.0;
        // The sum covers the rows handed in; last_page 4 does not make it a sum over four pages.
        QTest::newRow("paginator") << QByteArray(R"({"data": [{"total": 2}, {"total": 3}], "last_page": 4})") << 5.0;
        QTest::newRow("null") << QByteArray("null") << 0.0;
        // The object is not taken for a row itself, so its own total of 9 is not added.
        QTest::newRow("object without data") << QByteArray(R"({"total": 9})") << 0.0;
        QTest::newRow("negative") << QByteArray(R"([{"total": -4}, {"total": "1.5"}])") << -2.5;
    }
    void sum()
    {
        QFETCH(QByteArray, value);
        QTEST(analytics_figures::sum(json(value), "total"), "expected");
    }

    void summaryByName_data()
    {
        QTest::addColumn<QByteArray>("invoices");
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("expected");
        // The first and third rows merge: 10 + 20 = 30 total, 4 + 0 = 4 paid because "x" reads as
        // 0, and 6 + 20 = 26 debt. The merged group stays first because it was seen first, not
        // because of sorting.
        QTest::newRow("grouped in first-seen order") << QByteArray(R"([
            {"supplier": {"name": "ب"}, "total": 10, "paid": 4, "debt": 6},
            {"supplier": {"name": "أ"}, "total": 5, "paid": 5, "debt": 0},
            {"supplier": {"name": "ب"}, "total": "20", "paid": "x", "debt": 20}])")
            << u"supplier"_s << u"ب 2 30/4/26; أ 1 5/5/0"_s;
        // Null, absent, plain text and a null name fall into one shared group: 1 + 2 + 3 + 4 = 10.
        // An empty name is still a name and forms its own group, hence the two spaces before its
        // count.
        QTest::newRow("no name") << QByteArray(R"([
            {"supplier": null, "total": 1}, {"total": 2}, {"supplier": "أحمد", "total": 3},
            {"supplier": {"name": null}, "total": 4}, {"supplier": {"name": ""}, "total": 5}])")
            << u"supplier"_s << u"غير محدد 4 10/0/0;  1 5/0/0"_s;
        // Names are compared as text, so the number 12 and the text "12" form one group.
        QTest::newRow("name as number") << QByteArray(R"([{"customer": {"name": 12}, "total": 1}, {"customer": {"name": "12"}, "total": 1}])")
            << u"customer"_s << u"12 2 2/0/0"_s;
        // The party argument picks which member is read; the supplier beside it has no effect.
        QTest::newRow("customers, not suppliers") << QByteArray(R"([{"supplier": {"name": "م"}, "customer": {"name": "ع"}, "debt": 3}])")
            << u"customer"_s << u"ع 1 0/0/3"_s;
        // The Arabic text is preferred, so the first two rows merge into 1 + 2 = 3. English serves
        // as the name when there is no Arabic.
        QTest::newRow("translated names group by their arabic") << QByteArray(R"([
            {"supplier": {"name": {"en": "Noor", "ar": "نور"}}, "total": 1},
            {"supplier": {"name": "نور"}, "total": 2},
            {"supplier": {"name": {"en": "Sama"}}, "total": 3}])")
            << u"supplier"_s << u"نور 2 3/0/0; Sama 1 3/0/0"_s;
        QTest::newRow("a name that is an object or a list is no name") << QByteArray(R"([
            {"supplier": {"name": {"t": "نور"}}, "total": 1},
            {"supplier": {"name": ["نور"]}, "total": 2}])")
            << u"supplier"_s << u"غير محدد 2 3/0/0"_s;
        QTest::newRow("no rows") << QByteArray("[]") << u"supplier"_s << QString();
    }
    void summaryByName()
    {
        QFETCH(QByteArray, invoices);
        QFETCH(QString, party);
        // Paged::from yields the rows of a bare list as well as of a paginator, the form used in
        // summaryFollowsThePage.
        const QList<Json> rows = Paged::from(json(invoices)).rows;
        QTEST(summaryText(analytics_figures::summaryByName(rows, party.toStdString())), "expected");
    }

    // The summary follows the page of invoices it is given: another page, other lines.
    void summaryFollowsThePage()
    {
        const Json first = json(R"({"data": [{"supplier": {"name": "أ"}, "total": 1}], "current_page": 1, "last_page": 2})");
        const Json second = json(R"({"data": [{"supplier": {"name": "ب"}, "total": 2}, {"supplier": {"name": "ب"}, "total": 2}], "current_page": 2, "last_page": 2})");
        QCOMPARE(summaryText(analytics_figures::summaryByName(Paged::from(first).rows, "supplier")), u"أ 1 1/0/0"_s);
        QCOMPARE(summaryText(analytics_figures::summaryByName(Paged::from(second).rows, "supplier")), u"ب 2 4/0/0"_s);
        const Json row = analytics_figures::summaryByName(Paged::from(second).rows, "supplier").first().row();
        // Comparing the dumped text also fixes the key order, which is not alphabetical, and the
        // number kinds: count is an integer while the amounts are reals, hence 4.0.
        QCOMPARE(row.dump(), std::string(R"({"name":"ب","count":2,"total":4.0,"paid":0.0,"debt":0.0})"));
    }

    void invoicesOf_data()
    {
        QTest::addColumn<QByteArray>("supplier");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("count");
        QTest::newRow("snake case") << QByteArray(R"({"purchase_invoices": [{"total": 5}, {"total": 6}]})") << 11.0 << 2;
        QTest::newRow("camel case") << QByteArray(R"({"purchaseInvoices": [{"total": 5}]})") << 5.0 << 1;
        // Null under the first spelling counts as absent, so the second spelling is tried.
        QTest::newRow("snake null, camel beside it") << QByteArray(R"({"purchase_invoices": null, "purchaseInvoices": [{"total": 7}]})") << 7.0 << 1;
        // An empty list is a real answer, "no invoices", and must stop the search there; otherwise
        // the 7 would be reported.
        QTest::newRow("snake empty wins") << QByteArray(R"({"purchase_invoices": [], "purchaseInvoices": [{"total": 7}]})") << 0.0 << 0;
        QTest::newRow("paged") << QByteArray(R"({"purchase_invoices": {"data": [{"total": "8"}], "last_page": 3}})") << 8.0 << 1;
        QTest::newRow("neither") << QByteArray(R"({"name": "x"})") << 0.0 << 0;
        QTest::newRow("not a list") << QByteArray(R"({"purchase_invoices": 12})") << 0.0 << 0;
    }
    void invoicesOf()
    {
        QFETCH(QByteArray, supplier);
        const QList<Json> invoices = analytics_figures::invoicesOf(json(supplier));
        // sum takes a JSON value rather than a QList, so the rows are packed into an array again.
        Json list = Json::array();
        for (const Json &row : invoices) list.push_back(row);
        QTEST(analytics_figures::sum(list, "total"), "total");
        // The cast matches the int column, as size() returns a wider type.
        QTEST(int(invoices.size()), "count");
    }

    void notesOf_data()
    {
        QTest::addColumn<QByteArray>("invoice");
        QTest::addColumn<QString>("expected");   // "<none>" for no notes
        QTest::newRow("notes before note") << QByteArray(R"({"notes": "أ", "note": "ب"})") << u"أ"_s;
        QTest::newRow("note alone") << QByteArray(R"({"note": "ب"})") << u"ب"_s;
        QTest::newRow("notes null") << QByteArray(R"({"notes": null, "note": "ب"})") << u"ب"_s;
        // An empty text is present, so it wins over note; falling back happens on null or a
        // missing key.
        QTest::newRow("empty notes stay") << QByteArray(R"({"notes": "", "note": "ب"})") << QString(u""_s);
        QTest::newRow("neither") << QByteArray(R"({"id": 1})") << u"<none>"_s;
    }
    void notesOf()
    {
        QFETCH(QByteArray, invoice);
        // The marker keeps "no notes" apart from empty notes, which a default of empty text would
        // merge.
        QTEST(analytics_figures::notesOf(json(invoice)).value_or(u"<none>"_s), "expected");
    }

    void dayName_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        // The week is numbered from Saturday as 0 to Friday as 6, which differs from Qt's own
        // Monday-based numbering.
        QTest::newRow("zero is saturday") << QByteArray("0") << u"السبت"_s;
        QTest::newRow("text zero") << QByteArray(R"("0")") << u"السبت"_s;
        QTest::newRow("six is friday") << QByteArray("6") << u"الجمعة"_s;
        QTest::newRow("text with spaces") << QByteArray(R"(" 3 ")") << u"الثلاثاء"_s;
        // A JSON number is cut towards zero, so 2.9 is day 2, while the same digits as text in the
        // next row are refused because they are not a whole number.
        QTest::newRow("a fraction truncates") << QByteArray("2.9") << u"الإثنين"_s;
        QTest::newRow("fractional text is no day") << QByteArray(R"("2.9")") << u"غير محدد"_s;
        QTest::newRow("seven") << QByteArray("7") << u"غير محدد"_s;
        QTest::newRow("minus one") << QByteArray("-1") << u"غير محدد"_s;
        QTest::newRow("letters") << QByteArray(R"("x")") << u"غير محدد"_s;
        QTest::newRow("absent") << QByteArray("null") << u"غير محدد"_s;
        QTest::newRow("flag") << QByteArray("true") << u"غير محدد"_s;
        // Converting a double this large to an integer is undefined in C++, so the range must be
        // checked before the cast.
        QTest::newRow("huge") << QByteArray("1e300") << u"غير محدد"_s;
    }
    void dayName()
    {
        QFETCH(QByteArray, value);
        QTEST(analytics_figures::dayName(json(value)), "expected");
    }

    void receiptFor_data()
    {
        QTest::addColumn<QByteArray>("receipts");
        QTest::addColumn<QByteArray>("transaction");
        QTest::addColumn<int>("receiptId");   // 0: none
        // The two receipts hold their key as a number and as text; the first rows show that either
        // form matches either form of the transaction id.
        const QByteArray list = R"([{"id": 11, "local_transaction_id": 5}, {"id": 12, "local_transaction_id": "6"}])";
        QTest::newRow("number key, number id") << list << QByteArray(R"({"id": 5})") << 11;
        QTest::newRow("text key, number id") << list << QByteArray(R"({"id": 6})") << 12;
        QTest::newRow("number key, text id") << list << QByteArray(R"({"id": "5"})") << 11;
        QTest::newRow("no match") << list << QByteArray(R"({"id": 7})") << 0;
        // Receipts may also be the values of an object. The member names play no part, and the 3
        // is skipped as it is no receipt.
        QTest::newRow("object values") << QByteArray(R"({"a": {"id": 21, "local_transaction_id": 5}, "b": 3})")
                                       << QByteArray(R"({"id": 5})") << 21;
        // The number 5 and the text "5" are the same key, so the second receipt replaces the
        // first.
        QTest::newRow("later wins") << QByteArray(R"([{"id": 1, "local_transaction_id": 5}, {"id": 2, "local_transaction_id": "5"}])")
                                    << QByteArray(R"({"id": 5})") << 2;
        // Iterating over a JSON scalar visits the scalar itself, so a lone 5 must not be read as a
        // receipt.
        QTest::newRow("a number holds none") << QByteArray("5") << QByteArray(R"({"id": 5})") << 0;
        QTest::newRow("a text holds none") << QByteArray(R"("5")") << QByteArray(R"({"id": 5})") << 0;
        QTest::newRow("items that are no objects") << QByteArray(R"([5, "5", null])") << QByteArray(R"({"id": 5})") << 0;
    }
    void receiptFor()
    {
        QFETCH(QByteArray, receipts);
        QFETCH(QByteArray, transaction);
        QFETCH(int, receiptId);
        // The lookup takes two steps: receipts are indexed by transaction key once, then a
        // transaction is looked up in that index.
        const auto byKey = analytics_figures::receiptsByTransaction(json(receipts));
        const std::optional<Json> found = analytics_figures::receiptFor(byKey, json(transaction));
        // Since 0 stands for "none" in the table, no receipt in it may have the id 0. This check
        // also stops the test when presence differs from what the row expects.
        QCOMPARE(found.has_value(), receiptId != 0);
        if (found)
            QCOMPARE(found->value("id", 0), receiptId);
    }
};

// This main creates no application object, so the functions tested here must not depend on one,
// for example through an event loop.
QTEST_APPLESS_MAIN(TestAnalyticsFigures)
#include "test_analytics_figures.moc"
