/*
 * Tests the gallery of receipt photos from its parts up to the button that opens it. The card and
 * the cover decoder are checked directly on data rows, without a server. The other tests start a
 * ScreenRig, give its fixture server the routes they need, open the page and let requests run over
 * the event loop. They wait in two stages, first for the list and then for the photos, because a
 * photo is only asked for once the list has named its receipt. The request log of the server then
 * shows what was fetched and how often.
 */
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include "models/record_id.h"
#include "models/text_format.h"
#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/admin/subscriptions_pages.h"
#include "screenshots.h"
#include "test_images.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace admin;
using test_support::ScreenRig;

namespace {

QByteArray pngOf(QSize size, QColor color = QColor(0x05, 0x96, 0x69))
{
    return test_support::encoded(test_support::filled(size, color), "PNG");
}

// Bitwise CRC-32 in the reflected form that PNG chunks carry. The register starts with its bits
// all set and is inverted at the end; both are part of the checksum's definition. In the inner
// loop, 0u - (crc & 1u) is either 0 or a mask of ones, so the polynomial is mixed in only when the
// bit about to be shifted out is 1.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG start that claims a picture of width × height pixels.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The 13 bytes of an IHDR chunk: width and height at offsets 0 and 4, both big-endian, then
    // depth and colour type. The last three bytes stay 0, which stands for the standard
    // compression, the standard filter and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;   // bit depth
    header[9] = 6;   // RGBA
    // The checksum covers the chunk's type and its data but not the length field, so these two are
    // joined before the length is written.
    const QByteArray chunk = "IHDR" + header;
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    qToBigEndian(quint32(header.size()), length);
    bytes.append(length, 4).append(chunk);
    char crc[4];
    qToBigEndian(crc32(chunk), crc);
    bytes.append(crc, 4);
    // For 40000 × 40000 the result is 8 + 4 + 17 + 4 + 64 = 97 bytes, yet it announces 1.6 billion
    // pixels, or 6.4 billion bytes at 4 bytes a pixel.
    return bytes + QByteArray(64, '\0');
}

// Builds one page of the list answer in the nesting the server uses, data.receipts.data, with the
// page numbers beside the rows. Odd ids become incomes and even ones expenses, so ids 1 and 2 give
// an income of 10 and an expense of 20.
Json page(const QList<int> &ids, int current, int last)
{
    Json rows = Json::array();
    for (const int id : ids)
        rows.push_back({{"id", id}, {"type", id % 2 ? "income" : "expense"}, {"amount", id * 10},
                        {"transaction_date", "2025-04-02T10:00:00"}});
    return {{"data", {{"receipts", {{"data", rows}, {"current_page", current}, {"last_page", last}}}}}};
}

// Waits up to 10 seconds for the next settled signal. The spy only sees signals sent after it is
// made, so call this straight after the step that starts the load, before the event loop runs
// again; otherwise the signal can be missed and the wait times out.
bool settle(ApiView *view)
{
    QSignalSpy settled(view, &ApiView::settled);
    return settled.wait(10000);
}

// Polls until no card is loading; a failed photo counts as settled too. A gallery without cards
// never does, so on an empty list this would run into its 10 seconds and return false. The cards
// are read anew on each poll because a reload may replace them.
bool imagesSettled(RepReceiptsPage *page)
{
    return QTest::qWaitFor(
        [page] {
            const auto cards = page->cards();
            return !cards.isEmpty() && std::all_of(cards.cbegin(), cards.cend(), [](ReceiptCard *card) {
                return card->imageState() != ReceiptImageSlot::State::loading;
            });
        },
        10000);
}

// One word per card, in card order. A failed card gives the text it displays instead of a fixed
// word, so comparing this list checks the state and the wording together.
QStringList states(RepReceiptsPage *page)
{
    QStringList shown;
    for (ReceiptCard *card : page->cards())
        shown << (card->imageState() == ReceiptImageSlot::State::ready    ? u"photo"_s
                  : card->imageState() == ReceiptImageSlot::State::failed ? card->imageText()
                                                                          : u"loading"_s);
    return shown;
}

} // namespace

class TestRepReceipts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    void cardReadsTheReceipt_data()
    {
        QTest::addColumn<QByteArray>("receipt");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("amount");   // null: no amount line
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("date");
        QTest::newRow("income without a category")
            << QByteArray("{'type':'income','amount':1500,'transaction_date':'2025-04-02T10:00:00'}") << u"دخل"_s
            << u"+1,500"_s << ZV::success << QString() << u"2025-04-02"_s;
        // The amount arrives as a string here, the heading falls back to the type for want of a
        // category, and the date comes from created_at because transaction_date is absent.
        QTest::newRow("expense as text")
            << QByteArray("{'type':'expense','amount':'20.5','description':'مواقف','created_at':'2025-03-01T08:00:00Z'}")
            << u"مصروف"_s << u"-20.5"_s << ZV::error << u"مواقف"_s << u"2025-03-01"_s;
        // The sign follows the type and not the number: -20.5 on an expense reads -20.5, not
        // --20.5, and in the next row -300 on an income reads +300.
        QTest::newRow("an expense sent negative keeps one sign")
            << QByteArray("{'type':'expense','category':'صيانة','amount':-20.5}") << u"صيانة"_s << u"-20.5"_s
            << ZV::error << QString() << QString();
        QTest::newRow("an income sent negative is still an income")
            << QByteArray("{'type':'income','amount':'-300'}") << u"دخل"_s << u"+300"_s << ZV::success << QString()
            << QString();
        // Empty strings for category and description count as missing. The date has no time part
        // to cut off and is shown as sent, without padding to 2025-04-02. The colour is a
        // placeholder, since it is only compared when there is an amount.
        QTest::newRow("no type: an expense, no amount line")
            << QByteArray("{'category':'','description':'','transaction_date':'2025-4-2'}") << u"مصروف"_s << QString()
            << QColor() << QString() << u"2025-4-2"_s;
        QTest::newRow("amount not a number") << QByteArray("{'type':'income','amount':'abc'}") << u"دخل"_s << u"+0"_s
                                             << ZV::success << QString() << QString();
    }

    void cardReadsTheReceipt()
    {
        QFETCH(QByteArray, receipt);
        QFETCH(QString, heading);
        QFETCH(QString, amount);
        QFETCH(QColor, color);
        QFETCH(QString, description);
        QFETCH(QString, date);
        ReceiptCard card(j(receipt), nullptr);
        QCOMPARE(card.heading()->text(), heading);
        // A null string means that no label is expected, so the test is isNull and not isEmpty.
        QCOMPARE(card.amount() != nullptr, !amount.isNull());
        if (card.amount()) {
            QCOMPARE(card.amount()->text(), text_format::ltr(amount));
            QCOMPARE(card.amount()->textStyle().color, color);
        }
        // The description label may be absent, which is read as empty text. The date label below
        // is used without such a check, so the card has to create it even for a receipt without a
        // date.
        QCOMPARE(card.description() ? card.description()->text() : QString(), description);
        QCOMPARE(card.date()->text(), text_format::ltr(date));
        // Without a slot (no integer id) the photo has failed from the start.
        QCOMPARE(card.imageText(), QString::fromUtf16(receipts::failedImageText));
        QCOMPARE(card.width(), 250);
        QCOMPARE(card.imageArea()->height(), 180);
    }

    void decodesOnlyWhatItCanHold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not an image") << QByteArray("<html>Not Found</html>") << false;
        QTest::newRow("a picture beyond the allocation limit") << pngClaiming(40000, 40000) << false;
        // The target is 250 × 180 at scale 2, or 500 × 360 pixels. Covering it takes the larger of
        // the two ratios: 1600 × 400 needs 0.9, giving 1440 × 360 with 940 columns to crop. The
        // tall photo needs 5/3 and loses rows instead, and 50 × 40 has to grow tenfold to 500 ×
        // 400.
        QTest::newRow("a wide photo") << pngOf({1600, 400}) << true;
        QTest::newRow("a tall photo") << pngOf({300, 2000}) << true;
        QTest::newRow("a small photo") << pngOf({50, 40}) << true;
    }

    void decodesOnlyWhatItCanHold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        const std::optional<QImage> image = receipts::decodeCover(bytes, QSize(250, 180), 2);
        QCOMPARE(image.has_value(), decoded);
        if (image) {
            // Cropped from the centre to exactly the area at the scale.
            QCOMPARE(image->size(), QSize(500, 360));
            // The image must carry its device pixel ratio: 500 × 360 divided by 2 is the 250 × 180
            // of the area. Without the ratio it would be drawn at twice the size.
            QCOMPARE(image->deviceIndependentSize(), QSizeF(250, 180));
        }
    }

    // Pages 1, 2, 1 and a reload after a change: the list is asked for each
    // time, every photo once.
    void eachPhotoIsFetchedOnce()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        auto &server = rig.fx.server;
        server.route("GET", u"/admin/subscriptions/11/rep-receipts"_s).handle([](const FixtureRequest &request) {
            return FixtureReply::json(request.rawQuery == "page=2" ? page({4, 5}, 2, 2) : page({1, 2, 3}, 1, 2));
        });
        server.route("GET", u"/admin/rep-receipts/{id}/image"_s).reply(FixtureReply::text(pngOf({400, 300}), "image/png"));
        // A write that has nothing to do with receipts; its success is what makes the open gallery
        // reload further down.
        server.route("POST", u"/admin/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        rig.stack->replaceAll(new QWidget);
        auto *gallery = new RepReceiptsPage(rig.services->data(), 11, u"فهد"_s);
        QCOMPARE(gallery->title(), u"إيصالات فهد"_s);
        auto pushed = rig.stack->push(gallery);
        QVERIFY(settle(gallery->view()));
        QVERIFY(imagesSettled(gallery));
        QCOMPARE(states(gallery), (QStringList{u"photo"_s, u"photo"_s, u"photo"_s}));
        gallery->pager()->nextButton()->click();
        QVERIFY(settle(gallery->view()));
        QVERIFY(imagesSettled(gallery));
        QCOMPARE(gallery->cards().size(), 2);
        gallery->pager()->previousButton()->click();
        QVERIFY(settle(gallery->view()));
        // The photos of page 1 are there at once.
        QCOMPARE(states(gallery), (QStringList{u"photo"_s, u"photo"_s, u"photo"_s}));
        // The spy is set up before the write, since awaitTask runs the event loop and the reload
        // may settle before it returns. That is why a signal already counted is accepted as well
        // as one still to come; settle() would miss the first case.
        QSignalSpy reloaded(gallery->view(), &ApiView::settled);
        test_support::awaitTask(rig.fx.data->submit(u"POST"_s, u"/admin/elsewhere"_s, u"تغيير"_s, Json::object()));
        QVERIFY(reloaded.count() > 0 || reloaded.wait(10000));
        QCOMPARE(states(gallery), (QStringList{u"photo"_s, u"photo"_s, u"photo"_s}));

        QByteArrayList lists;
        for (const FixtureRequest &request : rig.sent("GET", u"/admin/subscriptions/11/rep-receipts"_s))
            lists << request.rawQuery;
        // In order: the first load, page 2, back to page 1, and the reload after the write. Page 1
        // is asked for without a query.
        QCOMPARE(lists, (QByteArrayList{"", "page=2", "", ""}));
        QStringList images;
        for (const FixtureRequest &request : server.requests())
            if (request.path.startsWith(u"/admin/rep-receipts/"_s))
                images << request.path;
        // Photo requests may arrive in any order, so they are sorted before the comparison. The
        // four loads show 3 + 2 + 3 + 3 = 11 cards, but only five requests are allowed, one per
        // receipt.
        images.sort();
        QCOMPARE(images, (QStringList{u"/admin/rep-receipts/1/image"_s, u"/admin/rep-receipts/2/image"_s,
                                      u"/admin/rep-receipts/3/image"_s, u"/admin/rep-receipts/4/image"_s,
                                      u"/admin/rep-receipts/5/image"_s}));
    }

    void aFailedPhotoStaysFailed_data()
    {
        QTest::addColumn<QString>("how");
        // How often the image of receipt 2 may be requested during the whole test, including the
        // page changes and the reload.
        QTest::addColumn<int>("requests");
        QTest::newRow("not found") << u"404"_s << 1;
        QTest::newRow("empty bytes") << u"empty"_s << 1;
        QTest::newRow("not an image") << u"text"_s << 1;
        QTest::newRow("a receipt id that is no integer: nothing asked") << u"id"_s << 0;
    }

    void aFailedPhotoStaysFailed()
    {
        QFETCH(QString, how);
        QFETCH(int, requests);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        auto &server = rig.fx.server;
        Json first = page({1, 2}, 1, 2);
        if (how == u"id"_s)
            first["data"]["receipts"]["data"][1]["id"] = "2x";
        // The list is captured by value, so the handler has its own copy and doesn't depend on the
        // local variable.
        server.route("GET", u"/admin/subscriptions/11/rep-receipts"_s).handle([first](const FixtureRequest &request) {
            return FixtureReply::json(request.rawQuery == "page=2" ? page({3}, 2, 2) : first);
        });
        server.route("GET", u"/admin/rep-receipts/{id}/image"_s).reply(FixtureReply::text(pngOf({400, 300}), "image/png"));
        // The bad answer comes once; a second request would get a good photo.
        QList<FixtureReply> bad;
        if (how == u"404"_s)
            bad << FixtureReply::json(j("{'message':'Not Found'}"), 404);
        else if (how == u"empty"_s)
            bad << FixtureReply::text(QByteArray(), "image/png");
        else
            bad << FixtureReply::text("<html>oops</html>", "text/html");
        bad << FixtureReply::text(pngOf({400, 300}), "image/png");
        // The pattern route above also matches receipt 2, so this exact path has to win for the
        // bad answer to be served. In the row with the unusable id nothing calls it.
        server.route("GET", u"/admin/rep-receipts/2/image"_s).replies(bad);
        rig.stack->replaceAll(new QWidget);
        auto *gallery = new RepReceiptsPage(rig.services->data(), 11, u"فهد"_s);
        auto pushed = rig.stack->push(gallery);
        QVERIFY(settle(gallery->view()));
        QVERIFY(imagesSettled(gallery));
        const QStringList expected{u"photo"_s, QString::fromUtf16(receipts::failedImageText)};
        QCOMPARE(states(gallery), expected);
        gallery->pager()->nextButton()->click();
        QVERIFY(settle(gallery->view()));
        gallery->pager()->previousButton()->click();
        QVERIFY(settle(gallery->view()));
        gallery->view()->reload();
        QVERIFY(settle(gallery->view()));
        // Compared without waiting for photos: a card that had started to load again would read
        // "loading" here, and one that had asked again would have got the good photo.
        QCOMPARE(states(gallery), expected);
        QCOMPARE(rig.sent("GET", u"/admin/rep-receipts/2/image"_s).size(), requests);
        // An id such as 2x must not be put into a request path as it stands.
        QCOMPARE(rig.sent("GET", u"/admin/rep-receipts/2x/image"_s).size(), 0);
        if (how == u"404"_s) {
            rig.root->resize(1000, 640);
            rig.picture(u"rep_receipts_failed"_s);
        }
    }

    // Offline the list comes from the device; photos not fetched yet fail.
    void offlineTheListStaysAndUnfetchedPhotosFail()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        auto &server = rig.fx.server;
        server.route("GET", u"/admin/subscriptions/11/rep-receipts"_s).reply(FixtureReply::json(page({1, 2}, 1, 1)));
        server.route("GET", u"/admin/rep-receipts/{id}/image"_s).reply(FixtureReply::text(pngOf({400, 300}), "image/png"));
        auto *first = rig.open(new RepReceiptsPage(rig.services->data(), 11, u"فهد"_s));
        QVERIFY(settle(first->view()));
        QVERIFY(imagesSettled(first));
        server.stop();
        // A second page for the same subscription id, opened after the server has stopped, so its
        // list can't come from the network. The banner checked below has to be visible over that
        // list.
        auto *again = rig.open(new RepReceiptsPage(rig.services->data(), 11, u"فهد"_s));
        QVERIFY(settle(again->view()));
        QVERIFY(again->view()->banner() && again->view()->banner()->isVisibleTo(again));
        QVERIFY(imagesSettled(again));
        const QString failed = QString::fromUtf16(receipts::failedImageText);
        // The first page had already asked for both photos, yet the new page is expected to fail
        // them: what one page has fetched does not serve the next.
        QCOMPARE(states(again), (QStringList{failed, failed}));
    }

    void noReceiptsSaySoAndKeepThePager()
    {
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        // An empty page that is still number 2 of 2, as when its last receipt is gone. The pager
        // has to stay, or there would be no way back to page 1.
        rig.fx.server.route("GET", u"/admin/subscriptions/11/rep-receipts"_s)
            .reply(FixtureReply::json(j("{'data':{'receipts':{'data':[],'current_page':2,'last_page':2}}}")));
        auto *gallery = rig.open(new RepReceiptsPage(rig.services->data(), 11, u"فهد"_s));
        QVERIFY(settle(gallery->view()));
        QVERIFY(gallery->emptyCard());
        QCOMPARE(gallery->emptyCard()->findChild<ElidedLabel *>()->text(), QString::fromUtf16(receipts::emptyText));
        QVERIFY(gallery->cards().isEmpty());
        QVERIFY(gallery->pager()->isVisibleTo(gallery));
        QCOMPARE(gallery->pager()->text(), u"صفحة 2 من 2"_s);
    }

    // The details' button opens the gallery of the row's id under its display name.
    void detailsOpenTheGallery_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("title");   // empty: nothing opens
        QTest::newRow("name") << QByteArray("{'id':11,'name':'فهد'}") << u"إيصالات فهد"_s;
        // The id is text here but still a whole number, so it is accepted and the gallery gets 11.
        // The server's details carry a name, yet the title uses the phone: it is built from the
        // row handed to the page, not from the later answer.
        QTest::newRow("no name: the phone") << QByteArray("{'id':'11','name':null,'phone':'0551'}")
                                            << u"إيصالات 0551"_s;
        QTest::newRow("an id that is no integer") << QByteArray("{'id':'11a','name':'فهد'}") << QString();
    }

    void detailsOpenTheGallery()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, title);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-subscription"_s}));
        Json record = rig.fx.server.adminRecord();
        record["company_id"] = 3;
        // The changed record has to be on the server before the login that follows with the same
        // credentials.
        rig.fx.server.setAdmin(u"operator@korvane.test"_s, u"secret"_s, record);
        test_support::awaitTask(rig.auth->login(u"operator@korvane.test"_s, u"secret"_s));
        rig.fx.server.route("GET", u"/admin/subscriptions/{id}"_s)
            .reply(FixtureReply::json(j("{'data':{'subscription':{'name':'فهد'}}}")));
        rig.fx.server.route("GET", u"/admin/subscriptions/11/rep-receipts"_s).reply(FixtureReply::json(page({1}, 1, 1)));
        rig.fx.server.route("GET", u"/admin/rep-receipts/{id}/image"_s).reply(FixtureReply::text(pngOf({40, 30}), "image/png"));
        rig.stack->replaceAll(new QWidget);
        auto *details = new SubscriptionDetailsPage(*rig.services, j(row));
        auto pushed = rig.stack->push(details);
        // The button may not exist yet when the page is pushed, so the lookup is repeated until it
        // does.
        QTRY_VERIFY(details->findChild<QPushButton *>(u"repReceipts"_s));
        QPushButton *button = details->findChild<QPushButton *>(u"repReceipts"_s);
        QCOMPARE(button->text(), u"الإيصالات"_s);
        // Forgets the requests made by the login and the details page, so that the count of 0
        // below speaks only of the click.
        rig.fx.server.clearRequests();
        button->click();
        if (title.isEmpty()) {
            QTRY_VERIFY(!rig.alerts->isEmpty());
            QCOMPARE(rig.alerts->lastMessage(), RecordId::invalidMessage());
            // Still the blank base page and the details: the bad id was refused with a message,
            // and no gallery was pushed and no request sent. With a valid id the depth becomes 3.
            QCOMPARE(rig.stack->depth(), 2);
            QCOMPARE(rig.fx.server.requestCount(), 0);
            return;
        }
        QTRY_COMPARE(rig.stack->depth(), 3);
        auto *gallery = qobject_cast<RepReceiptsPage *>(rig.stack->top());
        QVERIFY(gallery);
        QCOMPARE(gallery->title(), title);
        QCOMPARE(gallery->id(), qint64(11));
        QVERIFY(settle(gallery->view()));
        QCOMPARE(gallery->cards().size(), 1);
    }
};

// Supplies main() with an application object and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRepReceipts)
#include "test_rep_receipts.moc"
