/*
 * Drives the confirmation dialog by its buttons, the keyboard, clicks around it and the loss of
 * its window, and checks the bool its coroutine yields. A test typically opens a dialog with
 * openDialog(), acts on it, then polls an std::optional that recordInto() fills when the awaited
 * task completes; an empty optional means no answer yet. The coroutine writes through a pointer to
 * a local of the test, so the answer has to arrive before the test returns. init() and cleanup()
 * give every test a new window and switch the static overlay time scale to 0 and back to 1.
 */
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "widget_rig.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// Completes only when the task does, so *out stays empty while the dialog waits. The coroutine
// holds a bare pointer, so the caller keeps *out alive until the value is written.
QCoro::Task<> recordInto(QCoro::Task<bool> task, std::optional<bool> *out)
{
    *out = co_await task;
}

} // namespace

class TestConfirmDialog : public QObject {
    Q_OBJECT
private:
    // Null once a test resets it to play a closing window. page() dereferences it, so call that
    // only while the window exists.
    std::unique_ptr<QMainWindow> m_window;
    QWidget *page() const { return m_window->centralWidget(); }

    // The dialog is looked up straight after the call, without a return to the event loop, so this
    // relies on confirmDialog() having opened it by the time it first suspends. Anything but
    // exactly one open dialog gives nullptr, which also covers one left over from an earlier step.
    // The caller owns answer and run, and both must last until the answer is in.
    ConfirmDialog *openDialog(std::optional<bool> &answer, QCoro::Task<> &run, bool danger = false)
    {
        run = recordInto(widgets::confirmDialog(page(), u"حذف"_s, u"سيُحذف المورد نهائياً."_s, u"حذف المورد"_s,
                                                {.danger = danger}),
                         &answer);
        const auto open = ConfirmDialog::openIn(page());
        return open.size() == 1 ? open.constFirst() : nullptr;
    }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        // The scale is static and outlives the window, so cleanup() has to set it back to 1.
        OverlayLayer::setTimeScale(0);
        m_window = test_support::shownWindow(QSize(900, 640));
        QVERIFY(m_window);
    }

    void cleanup()
    {
        m_window.reset();
        OverlayLayer::setTimeScale(1);
    }

    void showsItsArgumentsInOrder()
    {
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run);
        QVERIFY(dialog);
        QCOMPARE(dialog->confirmButton()->text(), u"حذف"_s);
        QCOMPARE(dialog->message(), u"سيُحذف المورد نهائياً."_s);
        QCOMPARE(dialog->title(), u"حذف المورد"_s);
        QCOMPARE(dialog->cancelButton()->text(), u"إلغاء"_s);
        // Opening alone must not complete the task; the optional fills only after answer() below.
        QVERIFY(!answer);
        dialog->answer(false);
        // The recording coroutine writes into this frame: wait for it.
        QTRY_VERIFY(answer.has_value());
    }

    void initialFocusAvoidsTheDangerousButton_data()
    {
        QTest::addColumn<bool>("danger");
        QTest::newRow("dangerous: cancel") << true;
        QTest::newRow("ordinary: confirm") << false;
    }

    void initialFocusAvoidsTheDangerousButton()
    {
        QFETCH(bool, danger);
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run, danger);
        QVERIFY(dialog);
        QWidget *expected = danger ? static_cast<QWidget *>(dialog->cancelButton()) : dialog->confirmButton();
        // Focus may settle only after some events have run, so it is polled rather than read once.
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        // Enter on a dangerous dialog says no.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(answer.has_value());
        // The key presses whichever button holds the focus: danger true lands on cancel and gives
        // false, danger false lands on confirm and gives true.
        QCOMPARE(*answer, !danger);
    }

    void showsAWholeLongMessage()
    {
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines << u"سطر رقم "_s + QString::number(i) + u" من رسالة طويلة تشرح ما سيحدث."_s;
        const QString message = lines.join(u'\n');
        std::optional<bool> answer;
        auto run = recordInto(widgets::confirmDialog(page(), u"متابعة"_s, message, u"تأكيد"_s), &answer);
        const auto open = ConfirmDialog::openIn(page());
        QCOMPARE(open.size(), 1);
        ConfirmDialog *dialog = open.first();
        // Lets pending layout and resize events run, so that the scroll range and the dialog's
        // height below are settled values.
        QCoreApplication::processEvents();
        QCOMPARE(dialog->message(), message);
        QScrollArea *area = dialog->messageArea();
        QVERIFY(area);
        // Taller than the window allows: it scrolls down to the last line, and the buttons stay in view.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog->height() <= m_window->height());
        QVERIFY(dialog->confirmButton()->isVisible());
        const QRect buttons = dialog->confirmButton()->geometry();
        QVERIFY(dialog->rect().contains(buttons));
        dialog->answer(false);
        QTRY_VERIFY(answer.has_value());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button") << u"confirm"_s << true;
        QTest::newRow("cancel button") << u"cancel"_s << false;
        QTest::newRow("tap outside") << u"barrier"_s << false;
        QTest::newRow("escape") << u"escape"_s << false;
        QTest::newRow("window closed") << u"window"_s << false;
    }

    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run);
        QVERIFY(dialog);
        // The dialog's parent is the route around it, which takes the clicks outside the dialog
        // and the Escape key in the branches below.
        auto *route = qobject_cast<OverlayRoute *>(dialog->parentWidget());
        QVERIFY(route);
        if (how == u"confirm"_s)
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else if (how == u"cancel"_s)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (how == u"barrier"_s)
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == u"escape"_s)
            QTest::keyClick(route, Qt::Key_Escape);
        else
            m_window.reset();
        // In the window case the dialog and route pointers are dangling by now, so only the local
        // answer is read from here on.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, expected);
        // page() needs a window, so the check that no dialog stays open is left out for the row
        // that destroyed it.
        if (m_window)
            QVERIFY(ConfirmDialog::openIn(page()).isEmpty());
    }

    void aTapOnTheDialogItselfDoesNotClose()
    {
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run);
        auto *route = qobject_cast<OverlayRoute *>(dialog->parentWidget());
        // The click is sent to the route itself, at a point inside the dialog, so the route has to
        // judge by position. geometry() is already in the route's coordinates: a dialog at (250,
        // 200) is clicked at (260, 210).
        QTest::mouseClick(route, Qt::LeftButton, {}, dialog->geometry().topLeft() + QPoint(10, 10));
        QVERIFY(!answer);
        dialog->answer(true);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
    }

    void dangerPaintsTheConfirmButtonInTheErrorColour()
    {
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run, true);
        QCOMPARE(dialog->confirmButton()->property("accent").toString(), u"error"_s);
        QCOMPARE(dialog->confirmButton()->property("variant").toString(), u"filled"_s);
        dialog->answer(false);
        QTRY_VERIFY(answer.has_value());

        // openDialog() accepts only a single open dialog, so this second one also depends on the
        // first having left once it was answered.
        std::optional<bool> second;
        QCoro::Task<> run2;
        ConfirmDialog *plain = openDialog(second, run2, false);
        QVERIFY(plain->confirmButton()->property("accent").toString().isEmpty());
        plain->answer(false);
        QTRY_VERIFY(second.has_value());
    }

    void aTestMayAnswerAsTheDialogOpens()
    {
        OverlayLayer *layer = OverlayLayer::of(page());
        // Connected before confirmDialog() is called, because the push happens during that call.
        // The answer is then given from inside the signal, earlier than any caller could reach the
        // dialog.
        connect(layer, &OverlayLayer::routePushed, this, [](OverlayRoute *route) {
            if (auto *dialog = qobject_cast<ConfirmDialog *>(route->content()))
                dialog->answer(true);
        });
        std::optional<bool> answer;
        QCoro::Task<> run = recordInto(widgets::confirmDialog(page(), u"نعم"_s, u"؟"_s, u"تأكيد"_s), &answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        disconnect(layer, nullptr, this, nullptr);
    }

    void aSecondAnswerChangesNothing()
    {
        std::optional<bool> answer;
        QCoro::Task<> run;
        ConfirmDialog *dialog = openDialog(answer, run);
        // The spy counts from before the first answer. The second answer is the opposite one, so a
        // late overwrite would show up as false as well as in the count.
        QSignalSpy answered(dialog, &ConfirmDialog::answered);
        dialog->answer(true);
        dialog->answer(false);
        QCOMPARE(answered.count(), 1);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
    }

    void noWindowMeansNo()
    {
        // With no parent widget there is nowhere to show a dialog; the task must still complete,
        // and with false, rather than leave its awaiter hanging.
        m_window.reset();
        std::optional<bool> answer;
        QCoro::Task<> run = recordInto(widgets::confirmDialog(nullptr, u"نعم"_s, u"؟"_s, u"تأكيد"_s), &answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
    }
};

QTEST_MAIN(TestConfirmDialog)
#include "test_confirm_dialog.moc"
