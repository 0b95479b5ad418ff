/*
 * Opens dialogs over a page through modal::open and modal::ask, and checks which events answer the
 * waiting caller and what stays open afterwards. A small probe dialog takes the place of a real
 * one. recordInto() awaits the task and stores its result in an optional, so an empty optional
 * means the caller is still waiting. The tests run on a fresh window built by init(), and they
 * look for answers with QTRY_ macros because these may come on a later turn of the event loop.
 */
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "widget_rig.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/modal.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

namespace {

// The smallest dialog: one button that answers 7, and answer() that closes the
// route as the panel's dialogs do.
class Probe : public QWidget {
    Q_OBJECT
public:
    Probe()
    {
        auto *column = new QVBoxLayout(this);
        button = new QPushButton(u"تم"_s, this);
        // This button is laid out above the answering one, so the dialog has a second place where
        // focus could land.
        column->addWidget(new QPushButton(u"أول"_s, this));
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { answer(7); });
    }
    void answer(int value)
    {
        // The counter rises on every call, but only the first call gets past this line: a second
        // one leaves answers at 2 and emits nothing more.
        if (answers++ > 0)
            return;
        // The route closes before the signal goes out, so a listener runs with the dialog already
        // off the open list. The emit that follows relies on close() not deleting this object on
        // the spot.
        modal::close(this);
        emit answered(value);
    }
    QPushButton *button;
    int answers = 0;
signals:
    void answered(int value);
};

// The task is taken by value so that it lives in this coroutine's frame while it waits. The
// optional behind out must still exist when the dialog is answered.
QCoro::Task<> recordInto(QCoro::Task<int> task, std::optional<int> *out)
{
    *out = co_await task;
}

} // namespace

class TestModal : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QMainWindow> m_window;
    // Dereferences the window, so it must not be called after a test has reset m_window.
    QWidget *page() const { return m_window->centralWidget(); }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        // The scale is set by a static call rather than on one window, so cleanup() has to put it
        // back to 1.
        OverlayLayer::setTimeScale(0);
        m_window = test_support::shownWindow(QSize(900, 640));
        QVERIFY(m_window);
    }

    void cleanup()
    {
        // The window goes while the scale is still 0. If a test has already dropped it, this reset
        // does nothing.
        m_window.reset();
        OverlayLayer::setTimeScale(1);
    }

    void opensWithTheSharedLookAndFocus()
    {
        auto *probe = new Probe;
        OverlayRoute *route =
            modal::open(page(), probe, {.name = u"probe-route"_s, .maxWidth = 400, .initialFocus = probe->button});
        QVERIFY(route);
        QCOMPARE(route->objectName(), u"probe-route"_s);
        // Alpha 0x8A is 138 of 255, which is black at about 54 percent.
        QCOMPARE(route->barrierColor(), QColor(0, 0, 0, 0x8A));
        QVERIFY(route->barrierDismissible());
        QCOMPARE(route->accessibleName(), u"إغلاق"_s);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(probe->button));
        QCOMPARE(modal::openIn<Probe>(page()), QList<Probe *>{probe});
        modal::close(probe);
        // Read without waiting: close() has to take the dialog off the open list before it
        // returns.
        QVERIFY(modal::openIn<Probe>(page()).isEmpty());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("answers");
        QTest::newRow("answered") << u"answer"_s << 7 << 1;
        QTest::newRow("tap on the barrier") << u"barrier"_s << -1 << 1;
        QTest::newRow("escape") << u"escape"_s << -1 << 1;
        QTest::newRow("window closed") << u"window"_s << -1 << 1;
        QTest::newRow("awaiting page gone, then answered") << u"page"_s << 7 << 1;
    }

    // Every way out resumes the waiting coroutine once, with the answer or the
    // fallback, and the dialog is told of a fallback so it is answered once.
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        QFETCH(int, answers);
        // The awaiting widget is a child of the page and not the page itself, so one row can
        // delete it while the window and the dialog stay.
        QPointer<QWidget> awaiting = new QWidget(page());
        auto *probe = new Probe;
        QPointer<Probe> alive = probe;
        std::optional<int> answer;
        // The task runs at once up to its first suspension, so the probe already has its route as
        // parent on the next line.
        auto run = recordInto(modal::ask(awaiting.data(), probe, {.name = u"probe-route"_s}, &Probe::answered, -1),
                              &answer);
        auto *route = qobject_cast<OverlayRoute *>(probe->parentWidget());
        QVERIFY(route);
        int seen = 0;
        connect(probe, &Probe::answered, this, [&seen] { ++seen; });
        if (how == u"answer"_s) {
            QTest::mouseClick(probe->button, Qt::LeftButton);
        } else if (how == u"barrier"_s) {
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == u"escape"_s) {
            QTest::keyClick(route, Qt::Key_Escape);
        } else if (how == u"window"_s) {
            m_window.reset();
        } else {
            // Losing the awaiting widget must neither answer the caller nor close the dialog. The
            // events are processed first, to give a wrong fallback the chance to arrive, and the
            // click must still deliver 7.
            delete awaiting.data();
            QCoreApplication::processEvents();
            QVERIFY(!answer);
            QVERIFY(alive);
            QTest::mouseClick(probe->button, Qt::LeftButton);
        }
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, expected);
        // The probe and the window may both be gone by now, so the last checks run only on what is
        // left.
        if (alive)
            QCOMPARE(alive->answers, answers);
        if (m_window)
            QVERIFY(modal::openIn<Probe>(page()).isEmpty());
    }

    void aRouteThatCannotBeDismissedWaitsForItsAnswer()
    {
        auto *probe = new Probe;
        std::optional<int> answer;
        auto run = recordInto(modal::ask(page(), probe, {.dismissible = false}, &Probe::answered, -1), &answer);
        auto *route = qobject_cast<OverlayRoute *>(probe->parentWidget());
        QVERIFY(route);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(route, Qt::Key_Escape);
        QTest::qWait(20);   // an absence: a dismissal would have answered within a turn
        QVERIFY(!answer);
        QVERIFY(route->isActive());
        // Had the tap or the key counted as an answer, this click would come too late to give 7.
        QTest::mouseClick(probe->button, Qt::LeftButton);
        QTRY_COMPARE(answer, std::optional<int>(7));
    }

    void aPageThatGoesTakesItsDialogsWithIt_data()
    {
        QTest::addColumn<QString>("going");
        QTest::addColumn<bool>("nested");
        // Three ways of going, each with and without an inner dialog, make six rows. The test
        // compares these exact strings to choose its action, so they must change together.
        for (const char *going : {"deleted", "replaced on its stack", "closed on its stack"}) {
            QTest::addRow("%s, its dialog open", going) << QString::fromLatin1(going) << false;
            QTest::addRow("%s, a dialog open inside its dialog", going) << QString::fromLatin1(going) << true;
        }
    }

    // A dialog belongs to the page it was opened from, also one opened from a
    // button inside that page's dialog: when the page goes, however it goes,
    // they go at once and their callers are answered as by a dismissal. An
    // alert the page showed stays, to be read.
    void aPageThatGoesTakesItsDialogsWithIt()
    {
        QFETCH(QString, going);
        QFETCH(bool, nested);
        auto *stack = new PageStack;
        m_window->setCentralWidget(stack);
        // A root page goes under the leaving one, so that the stack still has a page after the
        // leaving one closes.
        stack->replaceAll(new QWidget);
        QPointer<QWidget> leaving = new QWidget;
        auto *opener = new QPushButton(u"فتح"_s, leaving);
        auto pushed = stack->push(leaving);
        QTRY_COMPARE(stack->top(), leaving.data());

        auto *outer = new Probe;
        std::optional<int> outerAnswer;
        auto outerRun = recordInto(modal::ask(opener, outer, {.name = u"outer-route"_s}, &Probe::answered, -1),
                                   &outerAnswer);
        std::optional<int> innerAnswer;
        // Held in an optional outside the block, so that the inner task lives on to the checks at
        // the end.
        std::optional<QCoro::Task<>> innerRun;
        QPointer<Probe> inner;
        if (nested) {
            inner = new Probe;
            innerRun.emplace(recordInto(
                modal::ask(outer->button, inner.data(), {.name = u"inner-route"_s}, &Probe::answered, -1),
                &innerAnswer));
        }
        alert_popup::showAlert(opener, u"تعذّر حفظ الطلب."_s, AlertKind::error);
        // The alert counts as a route too: outer and alert make 2, and the inner dialog makes 3.
        QCOMPARE(OverlayLayer::of(m_window.get())->routes().size(), nested ? 3 : 2);
        // The answering button of the topmost dialog, watched so that a late click can be tried
        // after the page has gone.
        QPointer<QPushButton> yes = nested ? inner->button : outer->button;

        if (going == u"deleted"_s)
            delete leaving.data();
        else if (going == u"replaced on its stack"_s)
            stack->replaceAll(new QWidget);
        else
            stack->close(leaving);
        // The widget need not be deleted within the call that removes it, hence the wait.
        QTRY_VERIFY(!leaving);
        QTRY_VERIFY(outerAnswer.has_value());
        QCOMPARE(*outerAnswer, -1);
        if (nested) {
            QTRY_VERIFY(innerAnswer.has_value());
            QCOMPARE(*innerAnswer, -1);
        }
        // Only the alert is left over the window.
        const QList<OverlayRoute *> left = OverlayLayer::of(m_window.get())->routes();
        QCOMPARE(left.size(), 1);
        QVERIFY(qobject_cast<AlertCard *>(left.first()->content()));
        // If the button outlives the page for a moment, clicking it must not replace the -1
        // already delivered.
        if (yes)
            yes->click();
        QTRY_VERIFY(!yes);
        QCOMPARE(*outerAnswer, -1);
        alert_popup::currentCard()->okButton()->click();
    }

    void withoutAWindowTheContentGoesAndTheFallbackComes()
    {
        m_window.reset();
        QVERIFY(!OverlayLayer::of(nullptr));
        auto *probe = new Probe;
        QPointer<Probe> alive = probe;
        std::optional<int> answer;
        // With no widget to open over, ask() still takes charge of the probe: it deletes it and
        // answers with the fallback -1, so the caller neither leaks the dialog nor waits for ever.
        auto run = recordInto(modal::ask(nullptr, probe, {}, &Probe::answered, -1), &answer);
        QTRY_COMPARE(answer, std::optional<int>(-1));
        QVERIFY(!alive);
    }
};

QTEST_MAIN(TestModal)
#include "test_modal.moc"
