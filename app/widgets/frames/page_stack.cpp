/*
 * Keeps pages in a QStackedLayout and ties each pushed one to the coroutine waiting for its
 * result. An entry pairs a QPointer to the page with a shared Completion, which is null for a page
 * set by replaceAll. Closing, replacing, outside deletion and the stack's own destructor all end
 * in Completion::complete, which stores the value and resumes the waiter from a timer. openPage is
 * the entry for callers that need no result.
 */
#include "widgets/frames/page_stack.h"

#include <coroutine>

#include <QStackedLayout>
#include <QTimer>

#include "widgets/frames/open_page.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/overlay_layer.h"

// The value a pushed page is closed with, and the coroutine waiting for it.
struct PageStack::Completion {
    bool done = false;
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;

    void complete(std::optional<QVariant> value)
    {
        // The first outcome stands, so the waiter is resumed at most once.
        if (done)
            return;
        done = true;
        result = std::move(value);
        // Without a waiter yet, the value is only stored; await_ready then finds done set and the
        // coroutine does not suspend.
        if (const auto handle = std::exchange(waiter, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    struct Awaiter {
        // A share of its own, since the entry is already gone from the stack when the coroutine
        // resumes and reads the result.
        std::shared_ptr<Completion> completion;
        bool await_ready() const noexcept { return completion->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion->waiter = handle; }
        std::optional<QVariant> await_resume() const { return completion->result; }
    };
};

PageStack::PageStack(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

PageStack::~PageStack()
{
    // Child pages are deleted by the QWidget destructor, after m_entries is gone; disconnecting
    // first keeps their destroyed signal from reaching forget.
    for (Entry &entry : m_entries) {
        if (entry.page)
            disconnect(entry.page, nullptr, this, nullptr);
        if (entry.completion)
            entry.completion->complete(std::nullopt);
    }
}

PageStack *PageStack::of(const QWidget *context)
{
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(const_cast<QWidget *>(widget)))
            return stack;
    }
    return nullptr;
}

QCoro::Task<std::optional<QVariant>> PageStack::push(QWidget *page)
{
    // A QCoro task starts running when called, so the page is on the stack before the caller
    // awaits. A null page completes at once with no value.
    auto completion = std::make_shared<Completion>();
    add(page, completion);
    Completion::Awaiter awaiter{std::move(completion)};
    co_return co_await awaiter;
}

void PageStack::replaceAll(QWidget *page)
{
    // When pages were open, depthChanged fires here at depth 0 and again once the new page is
    // added. A null page leaves the stack empty.
    removeFrom(0, std::nullopt);
    add(page, nullptr);
}

bool PageStack::canClose(const QWidget *page) const
{
    for (qsizetype i = 1; i < m_entries.size(); ++i) {
        if (m_entries[i].page == page)
            return true;
    }
    return false;
}

void PageStack::close(QWidget *page, std::optional<QVariant> result)
{
    for (qsizetype i = 1; i < m_entries.size(); ++i) {
        if (m_entries[i].page == page) {
            removeFrom(i, std::move(result));
            return;
        }
    }
}

QWidget *PageStack::top() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().page.data();
}

QList<QWidget *> PageStack::pages() const
{
    QList<QWidget *> pages;
    for (const Entry &entry : m_entries)
        pages << entry.page.data();
    return pages;
}

void PageStack::add(QWidget *page, std::shared_ptr<Completion> completion)
{
    if (!page) {
        if (completion)
            completion->complete(std::nullopt);
        return;
    }
    // Its dialogs go with it, however it goes.
    OverlayLayer::markPage(page);
    m_entries.append({page, std::move(completion)});
    m_layout->addWidget(page);
    // QStackedLayout makes only the first widget added current by itself; later pages need this
    // call.
    m_layout->setCurrentWidget(page);
    connect(page, &QObject::destroyed, this, &PageStack::forget);
    emit depthChanged();
}

void PageStack::removeFrom(qsizetype index, std::optional<QVariant> resultOfFirst)
{
    if (index >= m_entries.size())
        return;
    // The entries leave m_entries before their pages are touched, so top() already gives the page
    // below.
    const QList<Entry> removed = m_entries.mid(index);
    m_entries.resize(index);
    // Show the page below before the removed ones go, so focus never lands on them.
    if (QWidget *below = top())
        m_layout->setCurrentWidget(below);
    for (qsizetype i = removed.size() - 1; i >= 0; --i) {
        const Entry &entry = removed[i];
        if (entry.page) {
            // The later deletion must not reach forget, as this entry is handled here.
            disconnect(entry.page, nullptr, this, nullptr);
            m_layout->removeWidget(entry.page);
            entry.page->hide();
            entry.page->deleteLater();
        }
        // For A, B, C and index 1, C completes first with none, then B with the given result.
        if (entry.completion)
            entry.completion->complete(i == 0 ? resultOfFirst : std::nullopt);
    }
    emit depthChanged();
}

void PageStack::forget(QObject *page)
{
    // Unlike close, this drops one entry only; pages above the destroyed one stay.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // The QPointer is already null here; match on the entry whose page went.
        if (!m_entries[i].page || m_entries[i].page.data() == page) {
            if (m_entries[i].completion)
                m_entries[i].completion->complete(std::nullopt);
            m_entries.removeAt(i);
            if (QWidget *below = top())
                m_layout->setCurrentWidget(below);
            emit depthChanged();
            return;
        }
    }
}

void openPage(QWidget *context, std::function<QWidget *()> make)
{
    if (!make)
        return;
    guarded::start(context, [where = QPointer<QWidget>(context), make = std::move(make)]() -> QCoro::Task<> {
        if (!where)
            co_return;
        QWidget *page = make();
        if (!page)
            co_return;
        // Looked up after make has run: if that destroyed the context, this gives null and the
        // page is deleted instead of being left without an owner.
        PageStack *stack = PageStack::of(where);
        if (!stack) {
            delete page;
            co_return;
        }
        // The task lasts until the page leaves the stack, and its result is dropped.
        co_await stack->push(page);
    });
}
