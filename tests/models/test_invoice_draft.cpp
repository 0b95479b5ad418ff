/*
 * Feeds invoice readings to InvoiceDraft::fromRead and checks the draft that would fill the form.
 * Each reply is parsed or built as JSON and passed on with a flag that says whether a new supplier
 * may be created. The tests look at two results side by side: the typed fields, and rawJson, a
 * copy of the reply with four fixed sections and a length limit. They also draw the line between
 * oddities that are read as nothing and type errors that throw InvoiceDraftError.
 */
#include <QtTest>

#include "models/invoice_draft.h"

using namespace Qt::Literals::StringLiterals;

namespace {
Json json(const QByteArray &text) { return Json::parse(text.toStdString()); }

// Expected word for word when a named supplier has no usable match and may not be created. The
// name between the quotes is the one used in the supplier rows.
const QString supplierWarning = u"المورد «الريّان» غير مسجل؛ أضفه من شاشة الموردين ثم اخترته هنا."_s;

// A reply whose raw copy is exactly `length` UTF-16 units long.
Json replyWithRawLength(qsizetype length)
{
    Json reply = {{"invoice", {{"invoice_number", ""}}}};
    // Measures the raw copy while the invoice number is still empty. The other three sections must
    // be added here because fromRead writes them even when the reply lacks them. This comes to 72
    // units, so a length of 60,000 needs 59,928 filler characters.
    const qsizetype base = QString::fromStdString(
        Json({{"invoice", reply["invoice"]}, {"supplier", Json::object()}, {"lines", Json::array()},
              {"warnings", Json::array()}}).dump()).size();
    // Each x adds exactly one UTF-16 unit and needs no escaping. The length must not be below the
    // base, or the subtraction turns into a huge unsigned size.
    reply["invoice"]["invoice_number"] = std::string(std::size_t(length - base), 'x');
    return reply;
}
}

// The draft fills the purchase invoice form; a wrong reading puts a wrong
// supplier or product on an invoice.
class TestInvoiceDraft : public QObject {
    Q_OBJECT
private slots:
    void emptyReplyGivesEmptyDraft()
    {
        const InvoiceDraft draft = InvoiceDraft::fromRead(Json::object(), false);
        QCOMPARE(draft.invoiceNumber, QString());
        QVERIFY(!draft.invoiceDate);
        QCOMPARE(draft.discount, QString());
        QVERIFY(!draft.terms);
        QVERIFY(!draft.supplierId);
        QVERIFY(!draft.newSupplierName);
        QVERIFY(draft.lines.isEmpty());
        QVERIFY(draft.warnings.isEmpty());
        // All four sections are written in this order even for an empty reply, with an object or a
        // list as the default.
        QCOMPARE(draft.rawJson, uR"({"invoice":{},"supplier":{},"lines":[],"warnings":[]})"_s);
    }

    void readsFullReply()
    {
        const InvoiceDraft draft = InvoiceDraft::fromRead(json(R"({
            "invoice": {"invoice_number": "INV-7", "invoice_date": "2024-03-05", "discount": 2.5},
            "supplier": {"matched": true, "id": 14.9, "name": "الريّان", "terms": "credit"},
            "warnings": ["تحقق من التاريخ", 3],
            "lines": [
              {"product_id": 8, "confidence": "similar", "product_name": "حليب كامل", "description": "حليب",
               "qty": 3.0, "unit_price": "12.5", "unit": "علبة", "suggestions": [{"name": "ليس هذا"}]},
              {"product_id": null, "description": "خبز", "qty": 2, "suggestions": [{"name": "A"}, {"name": "B"}]},
              "not a line",
              {"product_id": 9, "confidence": "exact", "product_name": "زيت"}
            ]})"), false);
        QCOMPARE(draft.invoiceNumber, u"INV-7"_s);
        QCOMPARE(draft.invoiceDate, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
        QCOMPARE(draft.discount, u"2.5"_s);
        QCOMPARE(draft.terms, std::optional<QString>(u"credit"_s));
        // The fraction of 14.9 is cut off, not rounded up to 15.
        QCOMPARE(draft.supplierId, std::optional<qint64>(14));
        QVERIFY(!draft.newSupplierName);
        QCOMPARE(draft.warnings, QStringList({u"تحقق من التاريخ"_s, u"3"_s}));
        // Four entries give three lines: the plain text is skipped without an error.
        QCOMPARE(draft.lines.size(), 3);

        const DraftLine &similar = draft.lines[0];
        QCOMPARE(similar.productId, std::optional<qint64>(8));
        // An approximate match asks the user to check the product. The line's own suggestions are
        // ignored, since a product was already found.
        QCOMPARE(similar.hint, u"تطابق تقريبي مع «حليب كامل» — تأكد من الصنف."_s);
        QCOMPARE(similar.newProductName, QString());
        // The number was sent as 3.0 and keeps its decimal as text.
        QCOMPARE(similar.qty, u"3.0"_s);
        QCOMPARE(similar.unitPrice, u"12.5"_s);
        QCOMPARE(similar.unit, u"علبة"_s);

        const DraftLine &unmatched = draft.lines[1];
        QVERIFY(!unmatched.productId);
        QCOMPARE(unmatched.hint, u"اقتراحات: A، B"_s);
        // Without a product the description becomes the name for a new one. This happens although
        // the flag passed to fromRead is false, so the flag does not govern products.
        QCOMPARE(unmatched.newProductName, u"خبز"_s);
        QCOMPARE(unmatched.unitPrice, QString());

        // An exact match needs no check by the user, so it carries no hint.
        QCOMPARE(draft.lines[2].hint, QString());
    }

    void supplier_data()
    {
        QTest::addColumn<QByteArray>("supplier");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<qint64>("supplierId");        // -1: none
        QTest::addColumn<QString>("newSupplierName");  // null: none
        QTest::addColumn<QStringList>("warnings");
        const QStringList server{u"تنبيه"_s};
        QTest::newRow("matched") << QByteArray(R"({"matched": true, "id": 3, "name": "الريّان"})") << false
                                 << qint64(3) << QString() << server;
        // A match without an id cannot be used. As no supplier may be created either, the user is
        // told to add one, after the server's own warnings.
        QTest::newRow("matched without id, warning after the server's")
            << QByteArray(R"({"matched": true, "name": "الريّان"})") << false << qint64(-1) << QString()
            << (server + QStringList{supplierWarning});
        QTest::newRow("matched with null id") << QByteArray(R"({"matched": true, "id": null, "name": "الريّان"})")
                                              << true << qint64(-1) << u"الريّان"_s << server;
        // Only the JSON value true counts as a match. With the number 1 the id 3 is ignored, so a
        // doubtful match never selects a supplier.
        QTest::newRow("matched 1 is unmatched") << QByteArray(R"({"matched": 1, "id": 3, "name": "الريّان"})")
                                                << false << qint64(-1) << QString()
                                                << (server + QStringList{supplierWarning});
        QTest::newRow("matched text true is unmatched")
            << QByteArray(R"({"matched": "true", "id": 3, "name": "الريّان"})") << true << qint64(-1)
            << u"الريّان"_s << server;
        QTest::newRow("may create: new supplier, no warning") << QByteArray(R"({"name": "الريّان"})") << true
                                                              << qint64(-1) << u"الريّان"_s << server;
        QTest::newRow("no name, may create") << QByteArray(R"({"name": ""})") << true << qint64(-1) << QString()
                                             << server;
        // With no name there is nothing to create or to warn about.
        QTest::newRow("no name, may not create") << QByteArray(R"({})") << false << qint64(-1) << QString()
                                                 << server;
    }
    void supplier()
    {
        QFETCH(QByteArray, supplier);
        QFETCH(bool, canCreate);
        QFETCH(qint64, supplierId);
        QFETCH(QString, newSupplierName);
        QFETCH(QStringList, warnings);
        Json reply = {{"warnings", {"تنبيه"}}};
        reply["supplier"] = json(supplier);
        const InvoiceDraft draft = InvoiceDraft::fromRead(reply, canCreate);
        QCOMPARE(draft.supplierId.value_or(-1), supplierId);
        // Checked apart from the value, because a missing name and an empty one would compare
        // equal in the next line.
        QCOMPARE(draft.newSupplierName.has_value(), !newSupplierName.isNull());
        QCOMPARE(draft.newSupplierName.value_or(QString()), newSupplierName);
        QCOMPARE(draft.warnings, warnings);
        // The raw copy carries the supplier warning too.
        QCOMPARE(Json::parse(draft.rawJson.toStdString())["warnings"].size(), std::size_t(warnings.size()));
    }

    void warningsLeaveOutNullAndBlank()
    {
        const InvoiceDraft draft =
            InvoiceDraft::fromRead(json(R"({"warnings": [null, "تحقق من التاريخ", "", "  ", 0, false]})"), false);
        // Null, empty and blank entries are dropped, but 0 and false are kept as text: six entries
        // leave three. The raw copy holds the filtered list too.
        QCOMPARE(draft.warnings, QStringList({u"تحقق من التاريخ"_s, u"0"_s, u"false"_s}));
        QCOMPARE(Json::parse(draft.rawJson.toStdString())["warnings"].size(), std::size_t(3));
    }

    void invoiceDate_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QDateTime>("expected");   // invalid: none
        QTest::newRow("date") << QByteArray(R"("2024-03-05")") << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("date-time in utc") << QByteArray(R"("2024-03-05T10:30:00Z")")
                                          << QDateTime(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC);
        QTest::newRow("empty") << QByteArray(R"("")") << QDateTime();
        QTest::newRow("a word") << QByteArray(R"("أمس")") << QDateTime();
        QTest::newRow("no such day") << QByteArray(R"("2024-02-30")") << QDateTime();
        // The JSON number is read through its digits as a date in basic form, not as a count of
        // seconds. The row with 20241399 shows that the digits must still name a real day.
        QTest::newRow("basic form as a number") << QByteArray("20240305") << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("basic form") << QByteArray(R"("20240305")") << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("basic date-time in utc") << QByteArray(R"("20240305T101500Z")")
                                                << QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC);
        QTest::newRow("a number that is no date") << QByteArray("20241399") << QDateTime();
        QTest::newRow("null") << QByteArray("null") << QDateTime();
    }
    void invoiceDate()
    {
        QFETCH(QByteArray, date);
        QFETCH(QDateTime, expected);
        Json reply = {{"invoice", Json::object()}};
        reply["invoice"]["invoice_date"] = json(date);
        const auto parsed = InvoiceDraft::fromRead(reply, false).invoiceDate;
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) QCOMPARE(*parsed, expected);
    }

    void rawJsonLimit_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("kept");
        // The limit counts UTF-16 units, the same measure as QString::size().
        QTest::newRow("exactly at the limit stays whole") << qsizetype(60000) << qsizetype(60000);
        QTest::newRow("one past the limit is cut") << qsizetype(60001) << qsizetype(60000);
    }
    void rawJsonLimit()
    {
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, kept);
        const InvoiceDraft draft = InvoiceDraft::fromRead(replyWithRawLength(length), false);
        QCOMPARE(draft.rawJson.size(), kept);
        // A whole copy ends with the empty warnings list and the closing brace. One unit over the
        // limit costs exactly that brace, so the cut copy is no longer valid JSON.
        QCOMPARE(draft.rawJson.endsWith(u"[]}"_s), length == kept);
    }

    void rawJsonKeepsLinesAsSent()
    {
        const InvoiceDraft draft = InvoiceDraft::fromRead(json(R"({"lines": {"data": [{"qty": 1.0}], "total": 1},
            "other": 1})"), false);
        // The draft takes its line from the inner data list, while the raw copy keeps the wrapper
        // and its total as sent. Keys outside the four sections, such as other, are left out.
        QCOMPARE(draft.rawJson,
                 uR"({"invoice":{},"supplier":{},"lines":{"data":[{"qty":1.0}],"total":1},"warnings":[]})"_s);
        QCOMPARE(draft.lines.size(), 1);
    }

    void typeErrors_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("warnings not a list") << QByteArray(R"({"warnings": "تحقق"})");
        // The id matters here because the supplier is matched; the same kind of text id is ignored
        // for an unmatched one.
        QTest::newRow("matched supplier id is text") << QByteArray(R"({"supplier": {"matched": true, "id": "3"}})");
        QTest::newRow("product id is text") << QByteArray(R"({"lines": [{"product_id": "8"}]})");
        // Null is the accepted way to say that no product was found. Text or an object in its
        // place rejects the whole reply.
        QTest::newRow("product id is an object") << QByteArray(R"({"lines": [{"product_id": {}}]})");
        QTest::newRow("terms is a number") << QByteArray(R"({"supplier": {"terms": 30}})");
    }
    void typeErrors()
    {
        QFETCH(QByteArray, reply);
        try {
            InvoiceDraft::fromRead(json(reply), true);
            // Reached only when fromRead did not throw. The handler takes InvoiceDraftError alone,
            // so an exception of the JSON library that slips through does not pass as success.
            QFAIL("a malformed reply was accepted");
        } catch (const InvoiceDraftError &error) {
            QVERIFY(error.message().startsWith(u"تعذّر فهم ردّ تحليل الفاتورة"_s));
        }
    }

    void toleratedOddities()
    {
        // Unmatched supplier with a text id, null terms and null warnings are not errors.
        const InvoiceDraft draft = InvoiceDraft::fromRead(json(R"({"warnings": null,
            "supplier": {"matched": false, "id": "x", "terms": null}, "lines": "none"})"), false);
        QVERIFY(!draft.supplierId);
        QVERIFY(!draft.terms);
        // Lines sent as text count as no lines, whereas warnings sent as text are an error.
        QVERIFY(draft.lines.isEmpty());
        // A reply that is a list instead of an object is read as an empty one.
        QVERIFY(InvoiceDraft::fromRead(json("[1, 2]"), false).warnings.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInvoiceDraft)
#include "test_invoice_draft.moc"
