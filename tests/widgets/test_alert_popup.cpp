/*
 * Drives the alert popup on a real window and checks what the user would meet: the kind and title
 * chosen, the time until it closes, the ways to dismiss it, and what happens when alerts meet. A
 * test calls showAlert with the page of the window that init built, then reads the result back
 * through the popup's current card and current route, which are shared state outside the test
 * object. Time runs through the overlay layer's global scale, so durations are shrunk for most
 * tests and put back in cleanup. Closing has two stages that the checks keep apart: the route
 * stops being current at once, while its widget may live on until its exit transition ends.
 */
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QtTest>

#include "look_check.h"
#include "text_work.h"
#include "widget_rig.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/confirm_dialog.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// Lets a plain test function look at a coroutine's result without awaiting it: the optional stays
// empty until the task finishes, so "not answered yet" differs from "answered no". The pointer is
// written after the suspension, so the optional must outlive the task.
QCoro::Task<> recordInto(QCoro::Task<bool> task, std::optional<bool> *out)
{
    *out = co_await task;
}

// Waits until a deadline passes: a latch for "nothing happened by then".
void waitPast(int milliseconds)
{
    // The wait runs an event loop, so popup timers and transitions go on meanwhile; a sleep would
    // freeze them and prove nothing. The extra 5000 ms only bounds a stuck machine. QVERIFY here
    // leaves this helper alone, so a caller goes on after a failure.
    QTimer latch;
    latch.setSingleShot(true);
    QSignalSpy fired(&latch, &QTimer::timeout);
    latch.start(milliseconds);
    QVERIFY(fired.wait(milliseconds + 5000));
}

// Gives a click position in the coordinates of the second widget, which must be an ancestor of the
// first for mapTo to work. A 100 by 40 widget has its centre at (49, 19), and its offset inside
// the ancestor is added to that.
QPoint centreOf(QWidget *widget, QWidget *in)
{
    return widget->mapTo(in, widget->rect().center());
}

} // namespace

class TestAlertPopup : public QObject {
    Q_OBJECT
private:
    // Owned here and rebuilt for each test. A test may reset it early to check what happens
    // without a window; page() must not be called after that, since it dereferences this pointer,
    // while the second reset in cleanup does no harm.
    std::unique_ptr<QMainWindow> m_window;
    QWidget *page() const { return m_window->centralWidget(); }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        // Short times, and immediate transitions, unless a test says otherwise.
        OverlayLayer::setTimeScale(0.01);
        // Built after the scale is set, so nothing shown in this window starts with full-length
        // times.
        m_window = test_support::shownWindow(QSize(900, 640));
        QVERIFY(m_window);
    }

    void cleanup()
    {
        // The window goes first, so whatever it still shows ends under the test's own scale. The
        // scale is then put back because it is static and several tests change it; left alone, it
        // would leak into the next user of the layer.
        m_window.reset();
        OverlayLayer::setTimeScale(1);
    }

    void showsTheKindInferredFromTheWording_data()
    {
        // The last column stands for two facts at once: whether the card says it closes by itself,
        // and whether it owns a timer. The rows cover two wordings that lead to a self-closing
        // card and two that must stay until dismissed.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("autoCloses");
        QTest::newRow("queued") << u"لا يوجد اتصال: حُفظ الطلب على الجهاز وسيُرسل تلقائياً عند عودة الإنترنت."_s
                                << u"حُفظ على الجهاز"_s << true;
        QTest::newRow("expired") << u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s << u"تعذّر إتمام العملية"_s << false;
        QTest::newRow("hint") << u"أدخل البريد الإلكتروني"_s << u"تنبيه"_s << false;
        QTest::newRow("saved") << u"تم الحفظ."_s << u"تمت العملية"_s << true;
    }

    void showsTheKindInferredFromTheWording()
    {
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(bool, autoCloses);
        alert_popup::showAlert(page(), message);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->title(), title);
        QCOMPARE(card->message(), message);
        QCOMPARE(card->autoCloses(), autoCloses);
        QCOMPARE(card->objectName(), u"alert-card"_s);
        // A screen reader gets both parts in one string: the title, a full stop and a space, then
        // the message. For the last row that is the title, ". ", and the message with its own full
        // stop.
        QCOMPARE(card->accessibleName(), title + u". "_s + message);
        // A card that stays open must have no timer at all, not merely a stopped one.
        QCOMPARE(bool(card->timer()), autoCloses);
    }

    void aGivenKindAndTitleWin()
    {
        // The same wording without a kind gives a self-closing success, as the "saved" row above
        // shows. So the error kind, the title and the missing auto-close can only come from the
        // arguments.
        alert_popup::showAlert(page(), u"تم الحفظ."_s, AlertKind::error, {.title = u"رفض الخادم"_s});
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(int(card->kind()), int(AlertKind::error));
        QCOMPARE(card->title(), u"رفض الخادم"_s);
        QVERIFY(!card->autoCloses());
        QCOMPARE(card->okButton()->property("accent").toString(), u"error"_s);
    }

    void closesByItselfAfterItsTime_data()
    {
        QTest::addColumn<AlertKind>("kind");
        QTest::addColumn<bool>("closes");
        // The explicit conversion matters: QTest compares the stored type with the column's
        // declared type, so the value streamed in has to be an AlertKind itself.
        QTest::newRow("success") << AlertKind(AlertKind::success) << true;
        QTest::newRow("offline") << AlertKind(AlertKind::offline) << true;
        QTest::newRow("info") << AlertKind(AlertKind::info) << true;
        QTest::newRow("error") << AlertKind(AlertKind::error) << false;
        QTest::newRow("warning") << AlertKind(AlertKind::warning) << false;
    }

    void closesByItselfAfterItsTime()
    {
        QFETCH(AlertKind, kind);
        QFETCH(bool, closes);
        alert_popup::showAlert(page(), u"نص"_s, kind);
        OverlayRoute *route = alert_popup::currentRoute();
        QVERIFY(route);
        // The spy is attached before the event loop runs again, so even a close that comes after a
        // few milliseconds is caught.
        QSignalSpy closed(route, &OverlayRoute::closed);
        if (closes) {
            QVERIFY(closed.wait(2000));
            QVERIFY(!alert_popup::currentRoute());
        } else {
            // Long enough to outlast the closing times under test: at the scale of 0.01 the 4000
            // ms shrink to 40, and with the margin the wait is about 90 ms. The route must then be
            // the very same object, not a new one showing the same text.
            waitPast(OverlayLayer::scaled(4000) + 50);
            QCOMPARE(closed.count(), 0);
            QCOMPARE(alert_popup::currentRoute(), route);
        }
    }

    void successClosesAfterTwoPointSixSecondsInRealTime()
    {
        // Overrides the short scale from init, since this test measures the unscaled duration. The
        // clock starts before the alert is shown, so the measured time can only be longer than the
        // card's own. The lower bound of 2590 leaves 10 ms under 2600 for timer rounding.
        OverlayLayer::setTimeScale(1);
        QElapsedTimer clock;
        clock.start();
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        OverlayRoute *route = alert_popup::currentRoute();
        QVERIFY(route);
        QSignalSpy closed(route, &OverlayRoute::closed);
        QVERIFY(closed.wait(5000));
        // Never before its time, on any machine; later only by a freeze.
        QVERIFY2(clock.elapsed() >= 2590 && clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }

    void countdownEmptiesOverTheTime()
    {
        OverlayLayer::setTimeScale(0.1);   // 260 ms
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        // Guarded because the card can be deleted while the checks below run the event loop; a
        // plain pointer would then dangle.
        QPointer<AlertCard> card = alert_popup::currentCard();
        QVERIFY(card);
        QVERIFY(card->remaining() > 0.8);
        // On a slow machine the card may close between two polls without ever being seen under
        // 0.5, so a card that is gone counts as emptied. The next check still demands that the
        // route closed.
        QTRY_VERIFY_WITH_TIMEOUT(!card || card->remaining() < 0.5, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!alert_popup::currentRoute(), 2000);
    }

    void aSecondAlertReplacesTheFirst()
    {
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        QPointer<OverlayRoute> first = alert_popup::currentRoute();
        // A copy of the close action, since auto drops the reference, if there is one. It can
        // therefore be run below even after the card it came from has been deleted.
        const auto firstClose = alert_popup::currentCard()->onClose();
        QPointer<QTimer> firstTimer = alert_popup::currentCard()->timer();
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        OverlayRoute *second = alert_popup::currentRoute();
        QVERIFY(second && second != first);
        // Either the replaced route is already deleted, or it is still on its way out and no
        // longer active. Both are fine; two active alerts are not.
        QVERIFY(!first || !first->isActive());
        // The layer's own list must hold the new route alone, so a replaced route leaves it at
        // once, even if its widget has not been deleted yet.
        QCOMPARE(OverlayLayer::of(page())->routes(), QList<OverlayRoute *>{second});
        // The first alert's close action, run late, leaves the second alone.
        firstClose();
        QCOMPARE(alert_popup::currentRoute(), second);
        // And its timer is gone with it.
        QTRY_VERIFY(!firstTimer);
        // The first alert would have closed itself after 2600 ms, which is 26 ms at this scale, so
        // waiting about 76 ms passes that moment. If its timer had been aimed at whatever alert is
        // current, the second one would be gone by now.
        waitPast(OverlayLayer::scaled(2600) + 50);
        QCOMPARE(alert_popup::currentRoute(), second);
    }

    void okCloses()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        AlertCard *card = alert_popup::currentCard();
        // No action label was given, so the card offers the confirming button alone.
        QVERIFY(!card->actionButton());
        QCOMPARE(card->okButton()->text(), u"حسناً"_s);
        QTest::mouseClick(card->okButton(), Qt::LeftButton);
        // Checked straight after the click, with no wait: the popup must let go of its current
        // route synchronously, whatever the exit transition still does.
        QVERIFY(!alert_popup::currentRoute());
    }

    void actionButtonClosesBeforeActingOnce()
    {
        int calls = 0;
        // Starts as true so that the last check fails unless the callback really ran and found no
        // alert open.
        bool openDuringAction = true;
        alert_popup::showAlert(page(), u"تم حفظ الملف"_s, AlertKind::success,
                               {.actionLabel = u"فتح"_s, .onAction = [&] {
                                    ++calls;
                                    openDuringAction = alert_popup::currentRoute() != nullptr;
                                }});
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card->actionButton());
        QCOMPARE(card->actionButton()->text(), u"فتح"_s);
        // Taken before the first click, because afterwards there is no current card to ask for it.
        // The widget itself is still there for the second click.
        QPushButton *action = card->actionButton();
        action->click();
        action->click();   // the card is still fading out: a second press does nothing
        QCOMPARE(calls, 1);
        // Closing first lets an action show an alert of its own without the closing of this one
        // taking it away.
        QVERIFY(!openDuringAction);
    }

    void barrierTapClosesCardTapDoesNot()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        OverlayRoute *route = alert_popup::currentRoute();
        AlertCard *card = alert_popup::currentCard();
        auto *title = card->findChild<ElidedLabel *>(u"alert-title"_s);
        QVERIFY(title);
        // Both clicks are sent to the route itself, with positions in its coordinates. The first
        // lies over the card's title, so the route has to tell by position that this is not the
        // barrier.
        QTest::mouseClick(route, Qt::LeftButton, {}, centreOf(title, route));
        QCOMPARE(alert_popup::currentRoute(), route);
        // Half of the card's left offset is surely beside the card as long as there is a gap: with
        // the card at x = 200 the click lands at x = 100.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(card->geometry().left() / 2, 10));
        QVERIFY(!alert_popup::currentRoute());
    }

    void escapeCloses()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        // The key goes straight to the route, so the test shows how the route handles it and does
        // not depend on where the focus is.
        QTest::keyClick(alert_popup::currentRoute(), Qt::Key_Escape);
        QVERIFY(!alert_popup::currentRoute());
    }

    void markupIsShownLiterally()
    {
        const QString markup = u"<b>x</b><img src=\"file:///etc/passwd\">"_s;
        alert_popup::showAlert(page(), markup, AlertKind::error, {.title = markup});
        AlertCard *card = alert_popup::currentCard();
        // Three views of one rule. The plain text equals the input, the generated HTML holds the
        // tag in escaped form, and it holds no image element, so the text was never parsed as rich
        // text that could load a file. The title label keeps the string unchanged too.
        QCOMPARE(card->messageView()->toPlainText(), markup);
        QVERIFY(card->messageView()->toHtml().contains(u"&lt;b&gt;"_s));
        QVERIFY(!card->messageView()->toHtml().contains(u"<img"_s));
        QCOMPARE(card->findChild<ElidedLabel *>(u"alert-title"_s)->text(), markup);
    }

    void aLongMessageScrollsInsideTheCard()
    {
        QString message;
        for (int i = 0; i < 60; ++i)
            message += u"سطر طويل من رسالة الخادم يشرح سبب الرفض. "_s;
        alert_popup::showAlert(page(), message, AlertKind::error);
        AlertCard *card = alert_popup::currentCard();
        // The two checks belong together: the height limit alone would also pass for a text cut
        // short, and a scroll range above zero shows that the rest can still be reached.
        QVERIFY(card->messageView()->height() <= AlertCard::maxMessageHeight);
        QVERIFY(card->messageView()->verticalScrollBar()->maximum() > 0);
        // It is read from its start.
        QTRY_VERIFY(card->messageView()->isVisible());
        QCOMPARE(card->messageView()->verticalScrollBar()->value(), 0);
        QVERIFY(card->width() <= AlertCard::maxWidth);
        // QRect::bottom is top plus height minus one, the last row of pixels the card covers, so
        // strictly less than the window's height means the card fits.
        QVERIFY(card->geometry().bottom() < m_window->height());
    }

    // The message's lines lie 1.7 times its 16-pixel size apart, as the ink of
    // a card drawn on screen shows.
    void messageLinesAreOnePointSevenTimesTheSizeApart()
    {
        QString message;
        for (int i = 0; i < 80; ++i)
            message += u"سطر "_s;
        alert_popup::showAlert(page(), message, AlertKind::error);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        // Ties the message's size to the shared body style, so a change in the theme reaches the
        // card and no second number has to be kept in step.
        QCOMPARE(AlertCard::messageStyle().font().pixelSize(), ZV::bodyLg().font().pixelSize());
        QCOMPARE(AlertCard::messageStyle().color, QColor(ZV::muted));
        QWidget *text = card->messageView()->viewport();
        QTRY_VERIFY(text->isVisible());   // after the entry transition
        // The viewport is grabbed, not the whole view, so frame and scroll bar add no ink of their
        // own to the rows scanned below.
        const QImage image = text->grab().toImage();
        // The first row of each band of ink.
        QList<int> tops;
        // Remembers whether the previous row had ink, so a row is recorded only where a band
        // begins. Ink in rows 5 to 12 and 32 to 39 gives the tops 5 and 32, hence a gap of 27.
        bool inInk = false;
        for (int y = 0; y < image.height(); ++y) {
            bool ink = false;
            // The scan of a row ends at its first dark pixel. The alpha test is needed because
            // qGray ignores alpha: a fully transparent pixel stored as zero would count as black
            // and turn the empty background into ink.
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 200 && qAlpha(image.pixel(x, y)) > 0;
            if (ink && !inInk)
                tops << y;
            inInk = ink;
        }
        // The last band is left out of the comparison, so three tops are the fewest that give one
        // gap to check; with fewer, the loop below would pass without testing anything.
        QVERIFY2(tops.size() >= 3, qPrintable(QString::number(tops.size())));
        // Every line but the last holds the same words, so its ink starts at the same height.
        for (int i = 1; i + 1 < tops.size(); ++i) {
            // 1.7 times 16 is 27.2, and lines start on whole pixels, so gaps of 27 with an
            // occasional 28 are expected; 26 to 28 allows one pixel of rounding either way.
            const int gap = tops[i] - tops[i - 1];
            QVERIFY2(gap >= 26 && gap <= 28, qPrintable(QString::number(gap)));
        }
    }

    // An alert with a message of several lines, at the window's least and usual sizes.
    void aLongAlertLooksRight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1000×640") << QSize(1000, 640);
        QTest::newRow("1280×800") << QSize(1280, 800);
    }

    void aLongAlertLooksRight()
    {
        QFETCH(QSize, size);
        // A scale of 0 leaves transitions no duration, so the picture does not depend on the
        // moment it is taken. An error does not close by itself, so the card stays for the grab.
        OverlayLayer::setTimeScale(0);
        m_window->resize(size);
        QString message;
        for (int i = 0; i < 12; ++i)
            message += u"تعذّر حفظ الطلب لأن رقم الفاتورة PI-2026-0425 مستخدم من قبل. "_s;
        alert_popup::showAlert(page(), message, AlertKind::error, {.actionLabel = u"إعادة المحاولة"_s});
        QVERIFY(alert_popup::currentCard());
        // The size is part of the picture's name, for example alert-1000x640, so the two rows do
        // not overwrite each other.
        VERIFY_LOOKS_RIGHT(m_window.get(), u"alert-%1x%2"_s.arg(size.width()).arg(size.height()));
    }

    // A message of 100,000 characters, in an alert or in the row of a details
    // page, costs the window what a page of it costs, however the text breaks:
    // showing it and each resize lay out at most a few pages' worth of text.
    // The time it takes is the long-text benchmark's (bench/alert_text_bench).
    void aLongMessageNeverStallsTheWindow_data()
    {
        // The pieces differ in where a line may break. Words break at spaces, while a run without
        // spaces offers no such place and would make one line of 100,000 characters unless break
        // marks are put in.
        QTest::addColumn<bool>("inAlert");
        QTest::addColumn<QString>("piece");
        QTest::newRow("alert, words") << true << u"تعذّر حفظ السجل بسبب خطأ في البيانات "_s;
        QTest::newRow("alert, no spaces") << true << u"خطأ"_s;
        QTest::newRow("alert, Latin without spaces") << true << u"x"_s;
        QTest::newRow("info row, words") << false << u"تعذّر حفظ السجل بسبب خطأ في البيانات "_s;
        QTest::newRow("info row, no spaces") << false << u"خطأ"_s;
    }

    void aLongMessageNeverStallsTheWindow()
    {
        QFETCH(bool, inAlert);
        QFETCH(QString, piece);
        QString message;
        // The loop may overshoot by less than one piece, hence the extra room. A three-character
        // piece is added 33,334 times, giving 100,002 characters, and the cut brings it to exactly
        // 100,000 so that the rows are comparable.
        message.reserve(100000 + piece.size());
        while (message.size() < 100000)
            message += piece;
        message.truncate(100000);
        // Starting from 1280 by 800, each entry differs from the size before it, so each resize is
        // a real one. The last repeats the first, which shows that returning to a known width
        // costs no more than the others.
        const QList<QSize> sizes{QSize(1000, 640), QSize(1280, 800), QSize(1100, 700), QSize(1000, 640)};
        // A page, with the break marks a run without spaces is given (one in seven characters).
        constexpr qint64 pageCharacters = (widgets::wrappedTextCap + 1) * 7 / 6 + 1;
        // Each step lays out the page at the few widths it is asked about (the
        // block's hint, its place in the column, the view's own layout), never
        // the whole message.
        constexpr qint64 budget = 4 * pageCharacters;
        // Only a frozen window takes this long for a step (the sanitized,
        // unoptimised tree takes a few hundred milliseconds at most).
        constexpr qint64 freezeMs = 5000;
        // The bare window is sized and settled before counting starts, so the first figure holds
        // the cost of showing the text and not that of preparing the window.
        m_window->resize(1280, 800);
        QCoreApplication::processEvents();
        QList<qint64> laidOut;
        QList<qint64> tookMs;
        QElapsedTimer clock;
        clock.start();
        test_support::TextWork work;
        QPointer<QWidget> shown;
        InfoRow *row = nullptr;
        if (inAlert) {
            alert_popup::showAlert(page(), message, AlertKind::error);
            shown = alert_popup::currentCard();
        } else {
            // Ownership passes along the chain: the page owns the scroll area, setWidget gives it
            // the body, and the column makes the row a child of the body. The resizable setting
            // makes the body follow the viewport's width, so a window resize really wraps the text
            // anew.
            auto *scroll = new QScrollArea(page());
            scroll->setWidgetResizable(true);
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            row = new InfoRow(u"الملاحظات"_s, message);
            column->addWidget(row);
            column->addStretch();
            scroll->setWidget(body);
            // As a details page holds it: in a scrolling column that follows the window.
            auto *pageColumn = qobject_cast<QVBoxLayout *>(page()->layout());
            // A widget can hold one layout only, so an existing column is reused and a new one
            // made just when there is none.
            if (!pageColumn)
                pageColumn = new QVBoxLayout(page());
            pageColumn->addWidget(scroll);
            scroll->show();
            shown = scroll;
        }
        QVERIFY(shown);
        QCoreApplication::processEvents();
        // Painting is forced here because text may be laid out as late as that; without the grab
        // such work would go uncounted or fall into the next step's figure.
        m_window->grab();
        laidOut << work.characters();
        tookMs << clock.elapsed();
        for (const QSize &size : sizes) {
            // Both measures start over, so a figure covers one resize and cannot hide behind a
            // cheap step before it.
            work.restart();
            clock.start();
            m_window->resize(size);
            QCoreApplication::processEvents();
            m_window->grab();
            laidOut << work.characters();
            tookMs << clock.elapsed();
        }
        QStringList figures;
        for (const qint64 laid : std::as_const(laidOut))
            figures << QString::number(laid);
        qInfo("characters laid out at each step: %s", qPrintable(figures.join(u", "_s)));
        for (qsizetype i = 0; i < laidOut.size(); ++i) {
            // Five figures for four sizes: index 0 is the first showing, and index i belongs to
            // sizes[i - 1], so index 4 is the return to 1000 by 640.
            const QString step = i == 0 ? u"show"_s : u"resize to %1×%2"_s.arg(sizes[i - 1].width()).arg(sizes[i - 1].height());
            QVERIFY2(laidOut[i] <= budget, qPrintable(u"%1 characters laid out at %2, at most %3"_s.arg(laidOut[i]).arg(step).arg(budget)));
            QVERIFY2(tookMs[i] < freezeMs, qPrintable(u"the window froze for %1 ms at %2"_s.arg(tookMs[i]).arg(step)));
        }
        // A page of it, as every label shows a long text; the start as written.
        if (inAlert) {
            AlertCard *card = alert_popup::currentCard();
            QVERIFY(card->messageView()->height() <= AlertCard::maxMessageHeight);
            QVERIFY(card->messageView()->verticalScrollBar()->maximum() > 0);
            QVERIFY(card->geometry().bottom() < m_window->height());
            const QString shownText = card->messageView()->toPlainText();
            // The shown text is the capped part and one closing character more. That last one is
            // not from the message, so it is chopped off before comparing with the message's
            // start.
            QCOMPARE(shownText.size(), widgets::wrappedTextCap + 1);
            QVERIFY(message.startsWith(shownText.chopped(1)));
        } else {
            // The row has no text view to ask, so it reports what it shows itself; the cap and the
            // comparison are the same as for the alert.
            const QString shownText = row->shownValue();
            QCOMPARE(shownText.size(), widgets::wrappedTextCap + 1);
            QVERIFY(message.startsWith(shownText.chopped(1)));
        }
    }

    void infoWaitsForAnOpenErrorOrWarning_data()
    {
        QTest::addColumn<AlertKind>("open");
        QTest::addColumn<bool>("waits");
        QTest::newRow("error") << AlertKind(AlertKind::error) << true;
        QTest::newRow("warning") << AlertKind(AlertKind::warning) << true;
        QTest::newRow("success") << AlertKind(AlertKind::success) << false;
        QTest::newRow("offline") << AlertKind(AlertKind::offline) << false;
    }

    void infoWaitsForAnOpenErrorOrWarning()
    {
        QFETCH(AlertKind, open);
        QFETCH(bool, waits);
        alert_popup::showAlert(page(), u"الأول"_s, open);
        alert_popup::showAlert(page(), u"وصلت طلبية جديدة"_s, AlertKind::info);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        if (!waits) {
            QCOMPARE(int(card->kind()), int(AlertKind::info));
            // An announcement that did not have to wait is already on screen, and nothing is left
            // to follow up.
            return;
        }
        QCOMPARE(card->message(), u"الأول"_s);
        // The latest waiting announcement wins.
        alert_popup::showAlert(page(), u"وصل تحويل جديد"_s, AlertKind::info);
        // Compares the card object and not just its text: the second announcement must not have
        // rebuilt or replaced the open card.
        QCOMPARE(alert_popup::currentCard(), card);
        card->okButton()->click();
        // Until the closing card has gone, it may still be the current one.
        const auto shownMessage = [] {
            // An empty text stands for "no card" here, so the polling survives the moment between
            // the closing card and the next one; a direct call on the null pointer would crash.
            AlertCard *current = alert_popup::currentCard();
            return current ? current->message() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), u"وصل تحويل جديد"_s, 20000);
        QCOMPARE(int(alert_popup::currentCard()->kind()), int(AlertKind::info));
    }

    void aReturningAlertComesBackAfterTheOneThatReplacedIt_data()
    {
        QTest::addColumn<AlertKind>("replacing");
        QTest::newRow("by an error, closed with its button") << AlertKind(AlertKind::error);
        QTest::newRow("by a success, closed by its time") << AlertKind(AlertKind::success);
    }

    // An alert that must be read is not lost to the one that replaced it: it
    // comes back, with its detail, once that one has closed; read and closed,
    // it is gone for good.
    void aReturningAlertComesBackAfterTheOneThatReplacedIt()
    {
        QFETCH(AlertKind, replacing);
        alert_popup::AlertOptions options;
        options.detail = u"C:\\Users\\a\\panel.db.damaged-20260101-120000"_s;
        options.returnsWhenReplaced = true;
        alert_popup::showAlert(page(), u"نُقل الملف التالف جانباً."_s, AlertKind::warning, options);
        alert_popup::showAlert(page(), u"انتهت الجلسة."_s, replacing);
        QCOMPARE(alert_popup::currentCard()->message(), u"انتهت الجلسة."_s);
        // Only the error needs the button. The success is left untouched, so the row named for its
        // time really tests the return after an automatic close.
        if (replacing == AlertKind::error)
            alert_popup::currentCard()->okButton()->click();
        const auto shownMessage = [] {
            AlertCard *current = alert_popup::currentCard();
            return current ? current->message() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), u"نُقل الملف التالف جانباً."_s, 20000);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card->detailView());
        QCOMPARE(card->detailView()->toPlainText(), options.detail);
        card->okButton()->click();
        QTRY_VERIFY(!alert_popup::currentRoute());
        // Later alerts come and go alone.
        alert_popup::showAlert(page(), u"تعذّر الحفظ."_s, AlertKind::error);
        alert_popup::currentCard()->okButton()->click();
        QTRY_VERIFY(!alert_popup::currentRoute());
        // Closing alone is not enough: an alert put back a moment later would slip past the check
        // above, so the event loop runs on before looking again.
        waitPast(50);
        QVERIFY(!alert_popup::currentRoute());
    }

    void aWaitingInfoIsDroppedByANewerInfoShownFreely()
    {
        // The first info has to wait behind the error. The success then takes the error's place,
        // and the newer info takes the success's place without waiting, so the older one has lost
        // its turn: after the newer is closed, nothing may follow.
        alert_popup::showAlert(page(), u"تعذّر"_s, AlertKind::error);
        alert_popup::showAlert(page(), u"قديم"_s, AlertKind::info);
        alert_popup::showAlert(page(), u"تم الحفظ."_s, AlertKind::success);   // replaces the error
        alert_popup::showAlert(page(), u"جديد"_s, AlertKind::info);          // shows at once
        QCOMPARE(alert_popup::currentCard()->message(), u"جديد"_s);
        alert_popup::currentCard()->okButton()->click();
        QVERIFY(!alert_popup::currentRoute());
    }

    void aWaitingInfoDiesWithItsWindow()
    {
        alert_popup::showAlert(page(), u"تعذّر"_s, AlertKind::error);
        alert_popup::showAlert(page(), u"وصلت طلبية جديدة"_s, AlertKind::info);
        m_window.reset();
        // Runs whatever the waiting announcement had queued. It must find its page gone and do
        // nothing, instead of showing a card on a deleted widget.
        QCoreApplication::processEvents();
        QVERIFY(!alert_popup::currentRoute());
    }

    void toastInfersOrTakesTheKind()
    {
        widgets::toast(page(), u"أدخل الاسم"_s);
        // No kind is passed, so it is inferred from the wording, a request to enter something; the
        // second call has the same wording, so its error kind can only come from the argument.
        QCOMPARE(int(alert_popup::currentCard()->kind()), int(AlertKind::warning));
        widgets::toast(page(), u"أدخل الاسم"_s, AlertKind::error);
        QCOMPARE(int(alert_popup::currentCard()->kind()), int(AlertKind::error));
    }

    void anAlertOverAConfirmationIsOnTopAndClickable()
    {
        std::optional<bool> answer;
        auto run = recordInto(widgets::confirmDialog(page(), u"حذف"_s, u"هل تريد الحذف؟"_s, u"حذف"_s), &answer);
        // The dialog is open as soon as the call returns: the coroutine runs up to its first wait
        // without the event loop, so the alert below is surely the later overlay.
        QCOMPARE(ConfirmDialog::openIn(page()).size(), 1);
        alert_popup::showAlert(page(), u"تعذّر الاتصال"_s, AlertKind::error);
        OverlayLayer *layer = OverlayLayer::of(page());
        // Positions are only reliable once both overlays stand still, so the hit tests wait for
        // the two routes.
        for (OverlayRoute *route : layer->routes())
            QTRY_VERIFY(!route->isAnimating());
        QCOMPARE(layer->top(), alert_popup::currentRoute());
        AlertCard *card = alert_popup::currentCard();
        // A real click at the button's place in the window reaches the alert.
        const QPoint at = centreOf(card->okButton(), m_window.get());
        // childAt gives the topmost visible child at that point, so equality with the button
        // proves that neither the dialog nor its barrier lies over it. Clicking the button
        // directly would not show that.
        QWidget *hit = m_window->childAt(at);
        QCOMPARE(hit, card->okButton());
        QTest::mouseClick(hit, Qt::LeftButton);
        QVERIFY(!alert_popup::currentRoute());
        QCOMPARE(ConfirmDialog::openIn(page()).size(), 1);
        // The click must have been used up by the alert: the dialog is still open and its task
        // still waits.
        QVERIFY(!answer);
        ConfirmDialog *dialog = ConfirmDialog::openIn(page()).constFirst();
        QCOMPARE(m_window->childAt(centreOf(dialog->confirmButton(), m_window.get())), dialog->confirmButton());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The answer arrives when the waiting coroutine is resumed, which may need the event loop,
        // so it is polled for.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
    }

    void transitionsRunAndEnd()
    {
        OverlayLayer::setTimeScale(1);
        alert_popup::showAlert(page(), u"تعذّر"_s, AlertKind::error);
        OverlayRoute *route = alert_popup::currentRoute();
        QVERIFY(route->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!route->isAnimating(), 2000);
        QVERIFY(route->content()->isVisible());
        // Taken before the click to watch the object itself. It stops being the current route at
        // once, but is deleted only after its exit transition, so the two checks below differ in
        // time on purpose.
        QPointer<OverlayRoute> closing = route;
        alert_popup::currentCard()->okButton()->click();
        QVERIFY(!alert_popup::currentRoute());
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 2000);
    }

    void noWindowShowsNothing()
    {
        m_window.reset();
        // Without a page there is no window to hold an overlay, so the call has to return quietly
        // and leave no current route behind.
        alert_popup::showAlert(nullptr, u"تم"_s);
        QVERIFY(!alert_popup::currentRoute());
    }
};

QTEST_MAIN(TestAlertPopup)
#include "test_alert_popup.moc"
