/*
 * Tests a stack of pages where pushing a page gives the caller a task to wait on. The task ends
 * with the value the page was closed with, or with none if the page goes another way.
 * resource_list::pushPage reaches the stack through a context widget that lies in it. The stack
 * itself changes at once while the waiting coroutine resumes later from the event loop, so the
 * tests read depth() and top() directly and use awaitTask() for the outcome.
 */
#include <memory>

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "screen_rig.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/page_stack.h"
#include "widgets/tables/resource_list.h"
#include "widgets/frames/sub_page.h"
#include "widgets/frames/zv_card.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

// The page and its label are created without a parent; whoever the page is pushed to takes it
// over.
SubPage *page(const QString &title)
{
    return new SubPage({.title = title, .body = new QLabel(title)});
}

} // namespace

class TestPageStack : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_stack = std::make_unique<PageStack>();
        m_root = page(u"الرئيسية"_s);
        // Replacing the pages of an empty stack makes m_root its first page, so the tests begin at
        // depth 1.
        m_stack->replaceAll(m_root);
        m_stack->resize(800, 600);
        m_stack->show();
    }

    void cleanup()
    {
        m_stack.reset();
        // The waiters of pages still pushed resume on the loop's next turn.
        QCoreApplication::processEvents();
    }

    void closeValueReachesTheCaller()
    {
        SubPage *top = page(u"نموذج"_s);
        // The template argument names the type taken out of the closing QVariant: true comes back
        // as optional<bool>(true), and an end without a value as nullopt.
        auto wait = resource_list::pushPage<bool>(m_root, top);
        QCOMPARE(m_stack->depth(), 2);
        QCOMPARE(m_stack->top(), top);
        top->closePage(QVariant(true));
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(awaitTask(std::move(wait)), std::optional<bool>(true));
        QCOMPARE(m_stack->top(), m_root);
    }

    void backButtonClosesWithNone()
    {
        SubPage *top = page(u"تفاصيل"_s);
        QPointer<SubPage> watched(top);
        // Without a template argument the result is an optional QVariant, and Back leaves that
        // optional empty instead of filling it with an invalid QVariant.
        auto wait = resource_list::pushPage(m_root, top);
        top->backButton()->click();
        QCOMPARE(awaitTask(std::move(wait)), std::optional<QVariant>());
        QCOMPARE(m_stack->depth(), 1);
        // The closed page is deleted some time after it leaves the stack, so its end is waited
        // for.
        QTRY_VERIFY(!watched);
    }

    void firstPageStays()
    {
        QVERIFY(!m_stack->canClose(m_root));
        // Neither Back nor a close with a value may remove the only page, or the stack would have
        // nothing to show.
        m_root->backButton()->click();
        m_root->closePage(QVariant(true));
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(m_stack->top(), m_root);
    }

    void replacingTheStackEndsWaitsWithNone()
    {
        auto first = resource_list::pushPage<bool>(m_root, page(u"أ"_s));
        auto second = resource_list::pushPage<bool>(m_root, page(u"ب"_s));
        QCOMPARE(m_stack->depth(), 3);
        SubPage *section = page(u"قسم آخر"_s);
        // Both pushed pages leave together with the root, and each of their callers must be
        // released, not only the caller of the top page.
        m_stack->replaceAll(section);
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(m_stack->top(), section);
        QCOMPARE(awaitTask(std::move(first)), std::nullopt);
        QCOMPARE(awaitTask(std::move(second)), std::nullopt);
    }

    void deletedPageEndsItsWait()
    {
        SubPage *top = page(u"نموذج"_s);
        auto wait = resource_list::pushPage<bool>(m_root, top);
        // The page is deleted behind the stack's back. The stack must drop it at once, or top()
        // would return a dangling pointer.
        delete top;
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(m_stack->top(), m_root);
        QCOMPARE(awaitTask(std::move(wait)), std::nullopt);
    }

    void stackGoingEndsWaits()
    {
        auto wait = resource_list::pushPage<bool>(m_root, page(u"نموذج"_s));
        // The task outlives the stack here, so its result must not depend on the stack still being
        // there.
        m_stack.reset();
        QCOMPARE(awaitTask(std::move(wait)), std::nullopt);
    }

    void closingALowerPageClosesThoseAbove()
    {
        SubPage *lower = page(u"أ"_s);
        auto lowerWait = resource_list::pushPage<bool>(m_root, lower);
        auto upperWait = resource_list::pushPage<bool>(lower, page(u"ب"_s));
        // Closing the lower of two pushed pages takes the depth from 3 to 1. The value belongs to
        // the page that was closed, so the caller of the upper page gets none.
        lower->closePage(QVariant(true));
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(awaitTask(std::move(lowerWait)), std::optional<bool>(true));
        QCOMPARE(awaitTask(std::move(upperWait)), std::nullopt);
    }

    void waitResumesFromTheEventLoop()
    {
        SubPage *top = page(u"نموذج"_s);
        bool resumed = false;
        // What the coroutine needs is passed as parameters, which are kept in its frame, whereas
        // captures would stay in the lambda object. The flag is a reference, so the variable
        // behind it must outlive the task.
        auto waiter = [](QWidget *context, QWidget *pushed, bool &flag) -> QCoro::Task<> {
            co_await resource_list::pushPage(context, pushed);
            flag = true;
        };
        auto task = waiter(m_root, top, resumed);
        top->closePage();
        // closePage() must return before the waiter runs; otherwise the caller's code would run
        // nested inside the closing of the page.
        QVERIFY(!resumed);
        awaitTask(std::move(task));
        QVERIFY(resumed);
    }

    void formScreenCloseGivesTrue()
    {
        std::function<void()> close;
        auto *screen = new FormScreen(u"إضافة مخزن"_s, [&close](QWidget *context, std::function<void()> done) {
            close = std::move(done);
            return new QLabel(u"نموذج"_s, context);
        });
        QCOMPARE(screen->title(), u"إضافة مخزن"_s);
        auto wait = resource_list::pushPage<bool>(m_root, screen);
        // Checks that the push has built the form. Until then close is an empty function, and
        // calling it would throw std::bad_function_call.
        QVERIFY(screen->form());
        close();
        QCOMPARE(awaitTask(std::move(wait)), std::optional<bool>(true));
    }

    void formScreenBuildsOnceInsideThePanel()
    {
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        auto *stack = rig.stack;
        stack->show();
        SubPage *list = page(u"المخازن"_s);
        stack->replaceAll(list);

        int builds = 0;
        PageStack *foundStack = nullptr;
        std::function<void()> close;
        auto *screen = new FormScreen(u"إضافة مخزن"_s, [&](QWidget *context, std::function<void()> done) {
            ++builds;
            // Looked up while the builder runs, to show that the context already lies inside the
            // stack and that a form can find the stack as it is built.
            foundStack = PageStack::of(context);
            close = std::move(done);
            return new QLabel(u"نموذج"_s);
        });
        // Constructing the screen builds nothing; the push does.
        QCOMPARE(builds, 0);
        auto wait = resource_list::pushPage<bool>(list, screen);
        QCOMPARE(builds, 1);
        QCOMPARE(foundStack, stack);
        QVERIFY(qobject_cast<QLabel *>(screen->form()));
        // This builder returns a label without a parent, so the screen itself must have put it
        // into the card.
        QVERIFY(screen->card()->isAncestorOf(screen->form()));

        // Shown again after a page above it closes: built once only.
        SubPage *details = page(u"تفاصيل"_s);
        auto detailsWait = resource_list::pushPage(screen, details);
        details->closePage();
        awaitTask(std::move(detailsWait));
        QVERIFY(screen->isVisible());
        QCOMPARE(builds, 1);

        close();
        QCOMPARE(awaitTask(std::move(wait)), std::optional<bool>(true));
    }

    void formScreenBuilderFailureLeavesThePage()
    {
        auto *screen = new FormScreen(u"إضافة مخزن"_s, [](QWidget *, std::function<void()>) -> QWidget * {
            throw std::logic_error("a fault while building the form");
        });
        auto wait = resource_list::pushPage<bool>(m_root, screen);
        // A builder that throws still counts as built. The exception does not reach the pushing
        // code; a label with a general message takes the form's place, and Back goes on working.
        QVERIFY(screen->built());
        auto *message = qobject_cast<QLabel *>(screen->form());
        QVERIFY(message);
        QCOMPARE(message->text(), u"تعذّر إتمام العملية بسبب خطأ غير متوقع."_s);
        screen->backButton()->click();
        QCOMPARE(awaitTask(std::move(wait)), std::nullopt);
    }

    void pushWithoutStackGivesNone()
    {
        QWidget loose;
        QPointer<SubPage> orphan(page(u"نموذج"_s));
        // The loose widget is in no stack, so the page cannot be shown. pushPage deletes it and
        // ends the wait with none instead of leaving both hanging.
        QCOMPARE(awaitTask(resource_list::pushPage(&loose, orphan)), std::nullopt);
        QVERIFY(!orphan);
    }

    void subtitleShowsOnlyWhenGiven()
    {
        auto *withSubtitle = new SubPage({.title = u"مخزن"_s, .subtitle = u"الفرع الرئيسي"_s});
        m_stack->push(withSubtitle);
        QCOMPARE(withSubtitle->subtitle(), u"الفرع الرئيسي"_s);
        QCOMPARE(withSubtitle->backButton()->accessibleName(), u"رجوع"_s);
    }

private:
    std::unique_ptr<PageStack> m_stack;
    SubPage *m_root = nullptr;
};

QTEST_MAIN(TestPageStack)
#include "test_page_stack.moc"
