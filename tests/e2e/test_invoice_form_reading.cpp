// An invoice read for real into the purchase invoice form: the panel's own
// reader (asset server, web engine page, recognition scripts) reads a drawn
// invoice scan, the words reach the fixture server, whose analysis is played
// from those words, and the form shows the invoice with the scan attached.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "alert_log.h"
#include "invoice_fixture.h"
#include "models/text_format.h"
#include "platform/app_assets.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/invoice_line_row.h"
#include "services/invoice_reader.h"
#include "screen_rig.h"
#include "theme/ds/app_theme.h"
#include "widgets/forms/product_field.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/resource_list.h"

using namespace Qt::StringLiterals;
using purchasing::InvoiceFormPage;

namespace {

// The reply to the form's create request. Its ids tie the test together: supplier 8 and products
// 21 to 23 are the ones the played analysis names, and company 3 is what the reading must send
// back as company_id.
Json createData()
{
    return Json::parse(u8R"({"data": {"companyId": 3, "canCreateSupplier": true, "canCreateProduct": true,
        "suppliers": [{"id": 8, "name": "شركة النور للتجارة"}],
        "warehouses": [{"id": 1, "name": "المخزن الرئيسي"}],
        "products": [
          {"id": 21, "name": "سكر", "product_code": "SG-1", "base_unit_code": "KG", "units": []},
          {"id": 22, "name": "أرز", "product_code": "RC-1", "base_unit_code": "KG", "units": []},
          {"id": 23, "name": "Rice", "product_code": "RC-2", "base_unit_code": "KG", "units": []}]}})");
}

// The server's analysis, played from the words it was sent: the invoice number
// and day where the words hold them, one line per recognised product line.
FixtureReply analyse(const FixtureRequest &request)
{
    const Json body = request.json();
    QStringList lineTexts;
    QString number;
    QString day;
    for (const Json &word : body.value("words", Json::array())) {
        const QString text = QString::fromStdString(word.value("text", std::string()));
        const QString line = QString::fromStdString(word.value("line_text", std::string()));
        // Each word carries the text of its whole line, so a line of five words arrives five
        // times; keeping it once stops it from becoming five invoice lines.
        if (!lineTexts.contains(line))
            lineTexts << line;
        // The whole word must be five digits, as 10452 is, while the date below may sit inside a
        // longer word. If several words match, the last one wins.
        if (QRegularExpression(u"^\\d{5}$"_s).match(text).hasMatch())
            number = text;
        if (const auto found = QRegularExpression(u"\\d{4}-\\d{2}-\\d{2}"_s).match(text); found.hasMatch())
            day = found.captured();
    }
    Json lines = Json::array();
    const QList<std::pair<QString, int>> known{{u"سكر"_s, 21}, {u"أرز"_s, 22}, {u"Rice"_s, 23}};
    for (const QString &line : std::as_const(lineTexts)) {
        for (const auto &[name, id] : known) {
            if (!line.contains(name))
                continue;
            // Keeps the tokens made of digits and dots: "Rice 4 12.50 KG" gives 4 as quantity and
            // 12.50 as price. A token such as 1,200 drops out and the next number takes its place;
            // a missing number becomes an empty string.
            const QStringList numbers =
                line.split(u' ', Qt::SkipEmptyParts).filter(QRegularExpression(u"^[0-9.]+$"_s));
            lines.push_back({{"product_id", id},
                             {"description", line.toStdString()},
                             {"qty", numbers.value(0).toStdString()},
                             {"unit_price", numbers.value(1).toStdString()},
                             {"unit", "KG"}});
        }
    }
    // The supplier is a fixed match, whatever the words say; number and day are empty strings when
    // no word held them.
    return FixtureReply::json({{"invoice", {{"invoice_number", number.toStdString()}, {"invoice_date", day.toStdString()}}},
                               {"supplier", {{"matched", true}, {"id", 8}}},
                               {"lines", lines},
                               {"warnings", Json::array()}});
}

} // namespace

class TestInvoiceFormReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(test_support::prepareScreens());
        // Checked up front, because a failure here skips the reading test instead of letting it
        // run into its long wait.
        QVERIFY2(QFile::exists(app_assets::path(u"ocr/lang/ara.traineddata.gz"_s)), "reading page assets are not built");
    }

    void readsAScanIntoTheForm()
    {
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        rig.fx.server.route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(createData()));
        rig.fx.server.route("POST", u"/admin/purchasing/invoices/read"_s).handle(analyse);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString scan = folder.filePath(u"invoice.png"_s);
        QFile file(scan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(invoice_fixture::png(200));
        file.close();

        PageStack *stack = rig.stack;
        auto *home = new SubPage({.title = u"فواتير الشراء"_s});
        stack->replaceAll(home);
        const AlertLog &alerts = *rig.alerts;
        auto *page = new InvoiceFormPage(*rig.services);
        auto closed = resource_list::pushPage(home, page);
        // form() may still be null right after the push, so the macro keeps the event loop running
        // until the form is there.
        QTRY_VERIFY(page->form());

        // The dialog's answer is set and the spy connected before the click, so the file choice is
        // ready when asked for and a quick end of the reading is not missed.
        rig.dialogs->answer(QStringList{scan});
        QSignalSpy ended(page, &InvoiceFormPage::readingEnded);
        page->readButton()->click();
        // Recognition can be slow, so the limit is 300000 ms, five minutes; the wait returns as
        // soon as the signal arrives.
        QVERIFY(ended.wait(300000));

        QCOMPARE(alerts.last().title, QString::fromUtf16(InvoiceFormPage::readTitle));
        // Number and day can reach the form only through the recognised words, since the played
        // analysis takes them from there; the supplier would match in any case.
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u"10452"_s);
        QCOMPARE(page->invoiceDateButton()->text(), u"التاريخ "_s + text_format::ltr(u"2024-05-14"_s));
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"شركة النور للتجارة"_s);
        QStringList shown;
        for (auto *row : page->rows())
            shown << row->productField()->text();
        // The English line always reads; of the Arabic ones at least one.
        QVERIFY2(shown.contains(u"Rice · RC-2"_s) && shown.size() >= 2, qPrintable(shown.join(u" | ")));
        QCOMPARE(page->state().files, QStringList{scan});
        QCOMPARE(page->chips().size(), 1);
        const QList<FixtureRequest> sent = rig.fx.server.requestsTo("POST", u"/admin/purchasing/invoices/read"_s);
        QCOMPARE(sent.size(), 1);
        const Json analysed = sent[0].json();
        QCOMPARE(analysed["company_id"], Json(3));
        QList<Json> words;
        for (const Json &word : analysed["words"])
            words << word;
        // A threshold and not equality, since recognition may misread some words of the scan.
        QVERIFY(invoice_fixture::recall(words) >= 0.9);
    }
};

// The page is made of widgets, so the test needs a full QApplication.
QTEST_MAIN(TestInvoiceFormReading)
#include "test_invoice_form_reading.moc"
