/*
 * Opens the overlay dialogs on a bare top-level window, drives them through their own buttons,
 * keys and routes, and checks what the waiting coroutine gets back. A test starts a coroutine that
 * awaits the dialog, finds the open dialog through openIn(), acts on it, then waits for a local
 * flag that the coroutine sets last. The window is built anew for each data row, and some rows
 * destroy it while a dialog is still open. A further test lays values out in an info row, a notice
 * and a confirmation, and compares what reaches the clipboard. The last one renders the prompt for
 * the look check.
 */
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "models/text_format.h"
#include "platform/app_assets.h"
#include "look_check.h"
#include "screenshots.h"
#include "theme/ds/app_theme.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "models/bidi_text.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

// The two small dialogs of the overlay layer: a one-field prompt and a notice
// that is only acknowledged. Both answer the coroutine that opened them exactly
// once, whatever closes them.
class TestPromptDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareWidgets(); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayout(new QVBoxLayout);
        m_window->resize(1000, 640);
        m_window->show();
    }

    void cleanup()
    {
        // Rows that destroy the window themselves arrive here with a null pointer, and resetting
        // that again does nothing.
        m_window.reset();
        test_support::endWaits();
    }

    void promptAnswers_data()
    {
        // The way column picks the branch in promptAnswers(). A word that matches none of the
        // compared ones falls into the last branch, which destroys the window.
        QTest::addColumn<QString>("way");   // "confirm", "enter", "cancel", "dismiss", "gone"
        QTest::addColumn<bool>("trimmed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("result");
        QTest::newRow("confirmed, trimmed") << u"confirm"_s << true << u"  اسم جديد "_s << std::optional(u"اسم جديد"_s);
        QTest::newRow("confirmed as typed") << u"confirm"_s << false << u"  ab "_s << std::optional(u"  ab "_s);
        QTest::newRow("enter confirms") << u"enter"_s << true << u"x"_s << std::optional(u"x"_s);
        // Confirming is an answer even when trimming leaves nothing: the optional is engaged and
        // holds an empty text. Cancelling, dismissing and losing the window give a disengaged
        // optional instead, so a caller can tell "empty" from "no answer".
        QTest::newRow("spaces give an empty text") << u"confirm"_s << true << u"   "_s << std::optional(QString());
        QTest::newRow("cancelled") << u"cancel"_s << true << u"x"_s << std::optional<QString>();
        QTest::newRow("dismissed") << u"dismiss"_s << true << u"x"_s << std::optional<QString>();
        QTest::newRow("gone with its window") << u"gone"_s << true << u"x"_s << std::optional<QString>();
    }
    void promptAnswers()
    {
        QFETCH(QString, way);
        QFETCH(bool, trimmed);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, result);
        bool done = false;
        // Starts engaged with a text that no row expects. Were it empty from the start, the rows
        // that expect no answer would also pass if the coroutine never assigned a result.
        std::optional<QString> answer = u"not answered"_s;
        // The coroutine reaches these locals through the closure's reference captures, and the
        // closure object is not copied into the coroutine frame. It therefore needs the name run,
        // which keeps it alive until the test function ends; a temporary lambda would be gone at
        // the first resume.
        auto run = [&]() -> QCoro::Task<> {
            auto asking = widgets::textPrompt(m_window.get(), u"تعديل اسم المشترك"_s, u"الاسم"_s, u"فهد"_s,
                                              {.trimmed = trimmed});
            answer = co_await std::move(asking);
            done = true;
        };
        auto task = run();
        QTRY_COMPARE(TextPromptDialog::openIn(m_window.get()).size(), 1);
        TextPromptDialog *dialog = TextPromptDialog::openIn(m_window.get()).first();
        QCOMPARE(dialog->title(), u"تعديل اسم المشترك"_s);
        QCOMPARE(dialog->label(), u"الاسم"_s);
        QCOMPARE(dialog->field()->text(), u"فهد"_s);
        QCOMPARE(dialog->confirmButton()->text(), u"حفظ"_s);
        // Replaces the initial name, so the confirming rows prove that the answer comes from the
        // field as it stands at that moment and not from the text the prompt was opened with.
        dialog->field()->setText(typed);
        if (way == u"confirm"_s)
            dialog->confirmButton()->click();
        else if (way == u"enter"_s)
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        else if (way == u"cancel"_s)
            dialog->cancelButton()->click();
        else if (way == u"dismiss"_s)
            OverlayLayer::of(m_window.get())->routes().last()->close();
        else
            m_window.reset();
        // The dialog pointer may dangle by now, since the last branch destroys the window under
        // it. The checks from here on touch locals of this function alone.
        QTRY_VERIFY(done);
        QCOMPARE(answer, result);
    }

    // The notice waits for its button, is no alert, and keeps no copy of its
    // detail once closed.
    void noticeWaitsForItsButtonAndForgetsTheDetail()
    {
        // Attached before the notice opens, so an alert raised at any point of its life would be
        // in the log when it is checked at the end.
        AlertLog alerts(m_window.get());
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto noticing = widgets::noticeDialog(m_window.get(), u"تم إنشاء المندوب"_s, u"احفظ بيانات الدخول:"_s,
                                                  u"الهاتف: 0551\nكلمة المرور: Xy7-q2"_s);
            co_await std::move(noticing);
            done = true;
        };
        auto task = run();
        QTRY_COMPARE(NoticeDialog::openIn(m_window.get()).size(), 1);
        NoticeDialog *dialog = NoticeDialog::openIn(m_window.get()).first();
        // A guarded pointer, because closing the notice may delete the label. The final check
        // accepts either outcome: the label is gone, or it still exists and its text is empty.
        QPointer<QLabel> detail(dialog->detailLabel());
        QCOMPARE(dialog->title(), u"تم إنشاء المندوب"_s);
        QCOMPARE(dialog->detail(), u"الهاتف: 0551\nكلمة المرور: Xy7-q2"_s);
        QVERIFY(dialog->detailLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // With plain text the line break and any markup signs in a generated password show as they
        // are; rich text would interpret them.
        QCOMPARE(dialog->detailLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->button()->text(), u"تم"_s);
        test_support::screenshot(m_window.get(), u"notice_dialog"_s);
        QTest::qWait(50);   // the notice waits for its button: it has not ended on its own by now
        QVERIFY(!done);
        dialog->button()->click();
        QTRY_VERIFY(done);
        QVERIFY(alerts.isEmpty());
        QVERIFY(!detail || detail->text().isEmpty());
    }

    void noticeDismissedOrGoneCompletes_data()
    {
        QTest::addColumn<bool>("windowGoes");
        QTest::newRow("dismissed") << false;
        QTest::newRow("gone with its window") << true;
    }
    void noticeDismissedOrGoneCompletes()
    {
        QFETCH(bool, windowGoes);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto noticing = widgets::noticeDialog(m_window.get(), u"ع"_s, u"ر"_s, u"ت"_s);
            co_await std::move(noticing);
            done = true;
        };
        auto task = run();
        QTRY_COMPARE(NoticeDialog::openIn(m_window.get()).size(), 1);
        // Either way the button is never pressed, yet the awaiting coroutine has to resume. A
        // notice that ended only through its button would leave done false and its caller
        // suspended.
        if (windowGoes)
            m_window.reset();
        else
            OverlayLayer::of(m_window.get())->routes().last()->close();
        QTRY_VERIFY(done);
    }

    // What a user selects and copies is the value as written: the direction of a
    // phone number, a password, a date or an amount is set on the widget that shows
    // it, and the marks that hold a sign inside Arabic text never reach the clipboard.
    void copiesWithoutInvisibleMarks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("copied");
        const QString phone = u"+966 50 345 6789"_s;
        // Each value is tried in both places, which gives ten rows named like "info row, phone".
        // The shown column carries the text with its direction applied by text_format, the copied
        // column the bare value.
        for (const QString &where : {u"info row"_s, u"notice line"_s}) {
            QTest::addRow("%s, phone", qPrintable(where)) << where << text_format::ltr(phone) << phone;
            QTest::addRow("%s, password", qPrintable(where)) << where << text_format::ltr(u"Xy7q2"_s) << u"Xy7q2"_s;
            QTest::addRow("%s, date", qPrintable(where)) << where << text_format::dateOnly(Json("2026-12-15T10:00:00"))
                                                         << u"2026-12-15"_s;
            QTest::addRow("%s, amount", qPrintable(where)) << where << text_format::ltr(u"-320.5"_s) << u"-320.5"_s;
            QTest::addRow("%s, text with a value", qPrintable(where))
                << where << u"مصروف · "_s + text_format::ltr(u"-320.5"_s) << u"مصروف · -320.5"_s;
        }
        QTest::newRow("notice detail, a path") << u"notice detail"_s << text_format::ltr(u"/home/u/panel-2026.db"_s)
                                               << u"/home/u/panel-2026.db"_s;
        QTest::newRow("confirmation message") << u"confirmation"_s
                                              << u"حذف المبلغ "_s + text_format::ltr(u"-320.5"_s) + u"؟"_s
                                              << u"حذف المبلغ -320.5؟"_s;
    }
    void copiesWithoutInvisibleMarks()
    {
        QFETCH(QString, where);
        QFETCH(QString, shown);
        QFETCH(QString, copied);
        QLabel *label = nullptr;
        // The widget is also a child of the window. This pointer deletes it at the end of the
        // function, before cleanup() destroys the window, and a QObject being destroyed leaves its
        // parent's child list, so it is not deleted twice.
        std::unique_ptr<QWidget> owner;
        if (where == u"info row"_s) {
            auto *row = new InfoRow(u"القيمة"_s, shown, m_window.get());
            owner.reset(row);
            label = row->valueLabel();
        } else if (where == u"confirmation"_s) {
            auto *dialog = new ConfirmDialog(u"حذف"_s, shown, u"تأكيد"_s, true, m_window.get());
            owner.reset(dialog);
            // The cast yields null if the message area holds something other than a label, and the
            // check after the branches then fails before the pointer is used.
            label = qobject_cast<QLabel *>(dialog->messageArea()->widget());
        } else {
            auto *dialog = where == u"notice line"_s
                ? new NoticeDialog(u"تم"_s, u"احفظها"_s, QList<NoticeLine>{{u"القيمة"_s, shown}}, u"تم"_s, m_window.get())
                : new NoticeDialog(u"تم"_s, u"احفظها"_s, shown, u"تم"_s, m_window.get());
            owner.reset(dialog);
            label = where == u"notice line"_s ? dialog->lines().first()->valueLabel() : dialog->detailLabel();
        }
        QVERIFY(label);
        owner->show();
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A value alone is shown without marks, its direction on the label.
        if (bidi_text::readsLeftToRight(copied))
            QCOMPARE(label->text(), copied);
        // Selects the label's entire text, so invisible marks still present in it are part of the
        // selection and would show up in the comparison unless copying drops them.
        label->setSelection(0, int(label->text().size()));
        // Clears what an earlier row copied, so a Copy key that does nothing cannot pass on old
        // text.
        QApplication::clipboard()->clear();
        label->setFocus();
        QTest::keySequence(label, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    void rendersThePrompt()
    {
        auto task = widgets::textPrompt(m_window.get(), u"كلمة مرور جديدة للمندوب"_s, u"كلمة المرور"_s, {},
                                        {.trimmed = false});
        QTRY_COMPARE(TextPromptDialog::openIn(m_window.get()).size(), 1);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(m_window.get(), u"text_prompt"_s);
        // Answers the prompt after the picture is taken, so the coroutine started above is not
        // left waiting on an open dialog. Its result is not looked at.
        TextPromptDialog::openIn(m_window.get()).first()->cancelButton()->click();
    }

private:
    // Owned through a pointer so that a test can destroy the window in mid-dialog. It is null
    // after that until init() makes the next one.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestPromptDialogs)
#include "test_prompt_dialogs.moc"
