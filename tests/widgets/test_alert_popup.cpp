#include <QScrollBar>
#include <QTextBrowser>
#include <QMainWindow>
#include <QtTest>

#include "widget_rig.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> recordInto(QCoro::Task<bool> task, std::optional<bool> *out)
{
    *out = co_await task;
}

// Waits until a deadline passes: a latch for "nothing happened by then".
void waitPast(int milliseconds)
{
    QTimer latch;
    latch.setSingleShot(true);
    QSignalSpy fired(&latch, &QTimer::timeout);
    latch.start(milliseconds);
    QVERIFY(fired.wait(milliseconds + 5000));
}

QPoint centreOf(QWidget *widget, QWidget *in)
{
    return widget->mapTo(in, widget->rect().center());
}

} // namespace

class TestAlertPopup : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QMainWindow> m_window;
    QWidget *page() const { return m_window->centralWidget(); }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        // Short times, and immediate transitions, unless a test says otherwise.
        OverlayLayer::setTimeScale(0.01);
        m_window = test_support::shownWindow(QSize(900, 640));
        QVERIFY(m_window);
    }

    void cleanup()
    {
        m_window.reset();
        OverlayLayer::setTimeScale(1);
    }

    void showsTheKindInferredFromTheWording_data()
    {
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
        QCOMPARE(card->accessibleName(), title + u". "_s + message);
        QCOMPARE(bool(card->timer()), autoCloses);
    }

    void aGivenKindAndTitleWin()
    {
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
        QSignalSpy closed(route, &OverlayRoute::closed);
        if (closes) {
            QVERIFY(closed.wait(2000));
            QVERIFY(!alert_popup::currentRoute());
        } else {
            waitPast(OverlayLayer::scaled(4000) + 50);
            QCOMPARE(closed.count(), 0);
            QCOMPARE(alert_popup::currentRoute(), route);
        }
    }

    void successClosesAfterTwoPointSixSecondsInRealTime()
    {
        OverlayLayer::setTimeScale(1);
        QElapsedTimer clock;
        clock.start();
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        OverlayRoute *route = alert_popup::currentRoute();
        QVERIFY(route);
        QSignalSpy closed(route, &OverlayRoute::closed);
        QVERIFY(closed.wait(5000));
        QVERIFY2(clock.elapsed() >= 2590 && clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }

    void countdownEmptiesOverTheTime()
    {
        OverlayLayer::setTimeScale(0.1);   // 260 ms
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        QPointer<AlertCard> card = alert_popup::currentCard();
        QVERIFY(card);
        QVERIFY(card->remaining() > 0.8);
        QTRY_VERIFY_WITH_TIMEOUT(!card || card->remaining() < 0.5, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!alert_popup::currentRoute(), 2000);
    }

    void aSecondAlertReplacesTheFirst()
    {
        alert_popup::showAlert(page(), u"تم الحفظ."_s);
        QPointer<OverlayRoute> first = alert_popup::currentRoute();
        const auto firstClose = alert_popup::currentCard()->onClose();
        QPointer<QTimer> firstTimer = alert_popup::currentCard()->timer();
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        OverlayRoute *second = alert_popup::currentRoute();
        QVERIFY(second && second != first);
        QVERIFY(!first || !first->isActive());
        QCOMPARE(OverlayLayer::of(page())->routes(), QList<OverlayRoute *>{second});
        // The first alert's close action, run late, leaves the second alone.
        firstClose();
        QCOMPARE(alert_popup::currentRoute(), second);
        // And its timer is gone with it.
        QTRY_VERIFY(!firstTimer);
        waitPast(OverlayLayer::scaled(2600) + 50);
        QCOMPARE(alert_popup::currentRoute(), second);
    }

    void okCloses()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(!card->actionButton());
        QCOMPARE(card->okButton()->text(), u"حسناً"_s);
        QTest::mouseClick(card->okButton(), Qt::LeftButton);
        QVERIFY(!alert_popup::currentRoute());
    }

    void actionButtonClosesBeforeActingOnce()
    {
        int calls = 0;
        bool openDuringAction = true;
        alert_popup::showAlert(page(), u"تم حفظ الملف"_s, AlertKind::success,
                               {.actionLabel = u"فتح"_s, .onAction = [&] {
                                    ++calls;
                                    openDuringAction = alert_popup::currentRoute() != nullptr;
                                }});
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card->actionButton());
        QCOMPARE(card->actionButton()->text(), u"فتح"_s);
        QPushButton *action = card->actionButton();
        action->click();
        action->click();   // the card is still fading out: a second press does nothing
        QCOMPARE(calls, 1);
        QVERIFY(!openDuringAction);
    }

    void barrierTapClosesCardTapDoesNot()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        OverlayRoute *route = alert_popup::currentRoute();
        AlertCard *card = alert_popup::currentCard();
        auto *title = card->findChild<ElidedLabel *>(u"alert-title"_s);
        QVERIFY(title);
        QTest::mouseClick(route, Qt::LeftButton, {}, centreOf(title, route));
        QCOMPARE(alert_popup::currentRoute(), route);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(card->geometry().left() / 2, 10));
        QVERIFY(!alert_popup::currentRoute());
    }

    void escapeCloses()
    {
        alert_popup::showAlert(page(), u"تعذّر الحفظ"_s);
        QTest::keyClick(alert_popup::currentRoute(), Qt::Key_Escape);
        QVERIFY(!alert_popup::currentRoute());
    }

    void markupIsShownLiterally()
    {
        const QString markup = u"<b>x</b><img src=\"file:///etc/passwd\">"_s;
        alert_popup::showAlert(page(), markup, AlertKind::error, {.title = markup});
        AlertCard *card = alert_popup::currentCard();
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
        QVERIFY(card->messageView()->height() <= AlertCard::maxMessageHeight);
        QVERIFY(card->messageView()->verticalScrollBar()->maximum() > 0);
        QVERIFY(card->width() <= AlertCard::maxWidth);
        QVERIFY(card->geometry().bottom() < m_window->height());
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
            return;
        }
        QCOMPARE(card->message(), u"الأول"_s);
        // The latest waiting announcement wins.
        alert_popup::showAlert(page(), u"وصل تحويل جديد"_s, AlertKind::info);
        QCOMPARE(alert_popup::currentCard(), card);
        card->okButton()->click();
        // Until the closing card has gone, it may still be the current one.
        const auto shownMessage = [] {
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
        waitPast(50);
        QVERIFY(!alert_popup::currentRoute());
    }

    void aWaitingInfoIsDroppedByANewerInfoShownFreely()
    {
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
        QCoreApplication::processEvents();
        QVERIFY(!alert_popup::currentRoute());
    }

    void toastInfersOrTakesTheKind()
    {
        widgets::toast(page(), u"أدخل الاسم"_s);
        QCOMPARE(int(alert_popup::currentCard()->kind()), int(AlertKind::warning));
        widgets::toast(page(), u"أدخل الاسم"_s, AlertKind::error);
        QCOMPARE(int(alert_popup::currentCard()->kind()), int(AlertKind::error));
    }

    void anAlertOverAConfirmationIsOnTopAndClickable()
    {
        std::optional<bool> answer;
        auto run = recordInto(widgets::confirmDialog(page(), u"حذف"_s, u"هل تريد الحذف؟"_s, u"حذف"_s), &answer);
        QCOMPARE(ConfirmDialog::openIn(page()).size(), 1);
        alert_popup::showAlert(page(), u"تعذّر الاتصال"_s, AlertKind::error);
        OverlayLayer *layer = OverlayLayer::of(page());
        for (OverlayRoute *route : layer->routes())
            QTRY_VERIFY(!route->isAnimating());
        QCOMPARE(layer->top(), alert_popup::currentRoute());
        AlertCard *card = alert_popup::currentCard();
        // A real click at the button's place in the window reaches the alert.
        const QPoint at = centreOf(card->okButton(), m_window.get());
        QWidget *hit = m_window->childAt(at);
        QCOMPARE(hit, card->okButton());
        QTest::mouseClick(hit, Qt::LeftButton);
        QVERIFY(!alert_popup::currentRoute());
        QCOMPARE(ConfirmDialog::openIn(page()).size(), 1);
        QVERIFY(!answer);
        ConfirmDialog *dialog = ConfirmDialog::openIn(page()).constFirst();
        QCOMPARE(m_window->childAt(centreOf(dialog->confirmButton(), m_window.get())), dialog->confirmButton());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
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
        QPointer<OverlayRoute> closing = route;
        alert_popup::currentCard()->okButton()->click();
        QVERIFY(!alert_popup::currentRoute());
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 2000);
    }

    void noWindowShowsNothing()
    {
        m_window.reset();
        alert_popup::showAlert(nullptr, u"تم"_s);
        QVERIFY(!alert_popup::currentRoute());
    }
};

QTEST_MAIN(TestAlertPopup)
#include "test_alert_popup.moc"
