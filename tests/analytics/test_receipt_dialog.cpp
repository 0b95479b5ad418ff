/*
 * Tests the dialog that downloads and shows the picture of a transaction's receipt. Each test gets
 * a fresh rig, sets how the fixture server answers for the picture, opens the dialog and waits
 * until it has settled, with a picture or with a failure. The cases cover the title, the scaling
 * of large pictures, zooming about the pointer, the ways a download can fail, closing midway and a
 * refused sign-in. The pictures are drawn in code, so their sizes are known exactly.
 */
#include <memory>

#include <QBuffer>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include "visual_order.h"
#include "platform/app_assets.h"
#include "providers/auth_controller.h"
#include "screens/analytics/receipt_dialog.h"
#include "screenshots.h"
#include "screen_rig.h"
#include "test_images.h"
#include "theme/ds/app_theme.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/images/picture_view.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;
using namespace analytics;

namespace {

// The 71 is the receipt id passed to the dialog when it is opened below.
const QString imagePath = u"/admin/rep-receipts/71/image"_s;

// Draws a light sheet with dark lines and encodes it. A line falls on each tenth of the height,
// from one tenth to nine: at 1600 that is 160 to 1440. The height has to be 10 or more, since the
// step is height / 10. The pen grows with the width, 30 pixels at 6000, so the lines survive
// scaling down.
QByteArray photo(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF1, 0xEA));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, std::max(2, width / 200)));
    for (int y = height / 10; y < height; y += height / 10)
        painter.drawLine(width / 10, y, width - width / 10, y);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    return test_support::encoded(image, format, 85);
}

// A null type leaves the key out of the row altogether, which differs from sending an empty one;
// the category is handled likewise.
Json transaction(const char *type, bool withCategory)
{
    Json row = {{"id", 502}, {"amount", 1250.5}, {"date", "2025-06-04 14:30:00"}};
    if (type)
        row["type"] = type;
    if (withCategory)
        row["category"] = "وقود";
    return row;
}

} // namespace

class TestReceiptDialog : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(QSize(1280, 900)));
    }

    // Runs after a failed test too, and destroys the rig with its server and windows before the
    // next one is made.
    void cleanup() { m_rig.reset(); }

    // Opens the dialog and returns it once it has settled, or null if it did not open or took more
    // than 15 seconds. Settling covers failures as well, so callers still have to ask failed(). Qt
    // Test does not run this as a test, because it returns a value.
    ReceiptDialog *openedAndSettled()
    {
        ReceiptDialog *dialog = ReceiptDialog::open(m_rig->root.get(), m_rig->data(), 71, transaction("income", true));
        if (!dialog)
            return nullptr;
        // Attached before the event loop runs again, so an answer that comes quickly is not
        // missed.
        QSignalSpy settled(dialog, &ReceiptDialog::settled);
        if (!settled.wait(15000))
            return nullptr;
        return dialog;
    }

    // The title starts with the category, or without one with the word for the type. A row with no
    // type is treated as an expense, with the minus sign.
    void titleNamesTheTransaction_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("sign");
        QTest::newRow("income") << QByteArray("income") << true << u"وقود"_s << u"+"_s;
        QTest::newRow("income without category") << QByteArray("income") << false << u"دخل"_s << u"+"_s;
        QTest::newRow("expense without category") << QByteArray("expense") << false << u"مصروف"_s << u"-"_s;
        QTest::newRow("no type") << QByteArray() << false << u"مصروف"_s << u"-"_s;
    }

    void titleNamesTheTransaction()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, withCategory);
        QFETCH(QString, start);
        QFETCH(QString, sign);
        // An empty type in the data means no key at all, so it is turned into a null pointer here.
        const QString title = ReceiptDialog::titleFor(transaction(type.isEmpty() ? nullptr : type.constData(), withCategory));
        QVERIFY2(title.startsWith(start + u" · "_s), qPrintable(title));
        QVERIFY2(title.contains(sign + u"1,250.5"_s), qPrintable(title));
        QVERIFY2(title.contains(u"2025-06-04"_s), qPrintable(title));
        // Drawn as written, the sign before the amount: never "1,250.5-".
        VERIFY_READS_LEFT_TO_RIGHT(title, sign + u"1,250.5"_s);
        // Within right-to-left text the parts of a date can be drawn in another order than
        // written, so its drawn order is checked as well.
        VERIFY_READS_LEFT_TO_RIGHT(title, u"2025-06-04"_s);
    }

    void showsTheDownloadedPictureFitted_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("jpeg") << QByteArray("JPG") << QSize(1200, 1600) << QSize(1200, 1600);
        QTest::newRow("png") << QByteArray("PNG") << QSize(300, 200) << QSize(300, 200);
        // The longer side is brought down to 4096 and the other follows: 4500 × 4096 / 6000 =
        // 3072. The two smaller pictures keep their size.
        QTest::newRow("large photo scaled down") << QByteArray("JPG") << QSize(6000, 4500) << QSize(4096, 3072);
    }

    void showsTheDownloadedPictureFitted()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, decoded);
        m_rig->fx.server.route("GET", imagePath).reply(FixtureReply::text(photo(size.width(), size.height(), format),
                                                                         "image/" + format.toLower()));
        ReceiptDialog *dialog = openedAndSettled();
        QVERIFY(dialog);
        QVERIFY(!dialog->failed());
        PictureView *view = dialog->picture();
        QVERIFY(view);
        QCOMPARE(view->imageSize(), decoded);
        QTRY_VERIFY(view->isVisible());
        QVERIFY(dialog->width() <= ReceiptDialog::maxSize);
        QVERIFY(dialog->height() <= ReceiptDialog::maxSize);
        // Zoom is measured from the fitted state, so 1.0 means fitted, whatever the scale from
        // picture pixels to view pixels is.
        QCOMPARE(view->zoom(), 1.0);
        // Fitted: the whole picture inside the view, never enlarged.
        QVERIFY(view->scale() <= 1.0);
        // The extra pixel allows for rounding of the view's size.
        QVERIFY(decoded.width() * view->scale() <= view->viewport()->width() + 1);
        QVERIFY(decoded.height() * view->scale() <= view->viewport()->height() + 1);
        // value(0) gives an empty request if none was sent, and the path check then fails without
        // reading past the list.
        const FixtureRequest sent = m_rig->fx.server.requestsTo("GET", imagePath).value(0);
        QCOMPARE(sent.rawPath, imagePath.toUtf8());
        if (format == "JPG" && size.width() == 1200)
            test_support::screenshot(m_rig->root.get(), u"analytics-receipt-fitted"_s);
    }

    void wheelZoomsAboutThePointerAndDoubleClickFits()
    {
        m_rig->fx.server.route("GET", imagePath).reply(FixtureReply::text(photo(1600, 1200, "JPG"), "image/jpeg"));
        ReceiptDialog *dialog = openedAndSettled();
        QVERIFY(dialog && dialog->picture());
        PictureView *view = dialog->picture();
        QTRY_VERIFY(view->isVisible());
        // Kept as the reference: later scales are this one times the zoom.
        const double fitted = view->scale();
        const QPoint pointer(view->viewport()->width() / 3, view->viewport()->height() / 3);
        // Once the picture is larger than the view both ways, the point under the
        // pointer stays where it is while the wheel zooms.
        view->zoomBy(2, QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2));
        const QPointF under = view->mapToScene(pointer);
        // Two notches of a wheel, 120 units being one step. From a zoom of 2 they have to lead
        // above 3, so each must enlarge by about 1.23 or more.
        for (int i = 0; i < 2; ++i) {
            QWheelEvent wheel(pointer, view->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        QVERIFY(view->zoom() > 3);
        QVERIFY(std::abs(view->scale() - fitted * view->zoom()) < 1e-6);
        const QPointF after = view->mapToScene(pointer);
        // The distance is in picture pixels, and dividing by the scale makes the allowance four
        // pixels on screen at any zoom.
        QVERIFY2(QLineF(under, after).length() < 4 / view->scale(),
                 qPrintable(u"%1,%2 -> %3,%4 at %5"_s.arg(under.x()).arg(under.y()).arg(after.x()).arg(after.y()).arg(view->scale())));
        test_support::screenshot(m_rig->root.get(), u"analytics-receipt-zoomed"_s);
        // Forty steps of 1.25 multiply by about 7,500, and forty of 0.8 undo as much. The zoom has
        // to stop exactly at its upper limit and then at the fitted 1.0, never below.
        for (int i = 0; i < 40; ++i)
            view->zoomBy(1.25, pointer);
        QCOMPARE(view->zoom(), PictureView::maxZoom);
        for (int i = 0; i < 40; ++i)
            view->zoomBy(0.8, pointer);
        QCOMPARE(view->zoom(), 1.0);
        // Zoomed in again first, or the double click would have nothing to undo.
        view->zoomBy(3, pointer);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointer);
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->scale(), fitted);
    }

    void failuresSayTheSame_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("not found") << u"404"_s;
        QTest::newRow("server error") << u"500"_s;
        QTest::newRow("dropped connection") << u"drop"_s;
        QTest::newRow("empty body") << u"empty"_s;
        QTest::newRow("no picture") << u"text"_s;
        QTest::newRow("truncated jpeg header") << u"truncated"_s;
        QTest::newRow("header claiming 30000 by 30000") << u"huge"_s;
        QTest::newRow("offline") << u"offline"_s;
    }

    // Turns the row's word into an answer of the server and expects the same result for all of
    // them: no picture, and one message at a fixed height.
    void failuresSayTheSame()
    {
        QFETCH(QString, answer);
        // The route exists in the offline row too, but there the server is stopped before the
        // dialog asks.
        FixtureRoute &route = m_rig->fx.server.route("GET", imagePath);
        if (answer == u"404" || answer == u"500")
            route.reply(FixtureReply::json(Json{{"message", "لا يوجد"}}, answer.toInt()));
        else if (answer == u"drop")
            route.reply(FixtureReply::dropped());
        else if (answer == u"empty")
            route.reply(FixtureReply::text(QByteArray(), "image/jpeg"));
        else if (answer == u"text")
            route.reply(FixtureReply::text("<html>not an image</html>", "image/jpeg"));
        else if (answer == u"truncated")
            route.reply(FixtureReply::text(photo(800, 600, "JPG").left(40), "image/jpeg"));
        else if (answer == u"huge")
            route.reply(FixtureReply::text(test_support::bmpClaiming(30000, 30000), "image/bmp"));
        else
            m_rig->fx.server.stop();
        ReceiptDialog *dialog = openedAndSettled();
        QVERIFY(dialog);
        QVERIFY(dialog->failed());
        QVERIFY(!dialog->picture());
        EmptyChart *failure = dialog->findChild<EmptyChart *>(u"receiptFailed"_s);
        QVERIFY(failure);
        QCOMPARE(failure->text(), u"تعذّر تحميل الصورة"_s);
        QCOMPARE(failure->height(), ReceiptDialog::failedHeight);
        if (answer == u"404")
            test_support::screenshot(m_rig->root.get(), u"analytics-receipt-failed"_s);
    }

    // The answer is held back for 400 ms, which leaves time to close the dialog while the download
    // runs.
    void closingWhileDownloadingShowsNothing()
    {
        m_rig->fx.server.route("GET", imagePath)
            .reply(FixtureReply::text(photo(1200, 900, "JPG"), "image/jpeg").after(400));
        // The QPointer turns null when the dialog is deleted, which is how the test sees that
        // closing also destroys it.
        QPointer<ReceiptDialog> dialog = ReceiptDialog::open(m_rig->root.get(), m_rig->data(), 71, transaction("income", true));
        QVERIFY(dialog);
        // Waits until the request has reached the server, so the close really falls within the
        // download.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", imagePath).size(), 1);
        QVERIFY(dialog->loading());
        QVERIFY(dialog->findChild<QWidget *>(u"receiptLoading"_s));
        dialog->closeButton()->click();
        QTRY_VERIFY(dialog.isNull());
        QTest::qWait(700);   // past the picture's delay: it comes to no dialog
        QVERIFY(ReceiptDialog::openIn(m_rig->root.get()).isEmpty());
    }

    // A 401 makes the dialog fail like other errors and also clears the stored sign-in.
    void unauthorizedSignsOut()
    {
        m_rig->fx.server.route("GET", imagePath).reply(FixtureReply::json(Json{{"message", "Unauthenticated."}}, 401));
        ReceiptDialog *dialog = openedAndSettled();
        QVERIFY(dialog);
        QVERIFY(dialog->failed());
        // Polled, because the token may be cleared a little after the dialog has settled.
        QTRY_VERIFY(!m_rig->fx.tokens.current().has_value());
    }

private:
    std::unique_ptr<test_support::ScreenRig> m_rig;
};

QTEST_MAIN(TestReceiptDialog)
#include "test_receipt_dialog.moc"
