#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

class QStackedLayout;

// A nested navigator: pages on top of one another, only the top one shown. A page
// pushed with push() is awaited for the value it is closed with; a page that leaves
// the stack any other way (replaced, deleted, the stack itself going) completes
// that wait with none. Waits complete from the event loop, never inside the call
// that removed the page, so an awaiting caller never resumes inside a destructor.
//
// The stack owns its pages and deletes removed ones with deleteLater.
class PageStack : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    explicit PageStack(QWidget *parent = nullptr);
    ~PageStack() override;

    // The stack nearest above `context` (the widget itself counts); nullptr when none.
    static PageStack *of(const QWidget *context);

    // Puts `page` on top and waits until it leaves. Taking ownership happens at once.
    QCoro::Task<std::optional<QVariant>> push(QWidget *page);
    // Removes every page and shows `page` alone (a sidebar entry); pending waits get none.
    void replaceAll(QWidget *page);

    // Whether `page` is on this stack and not its first page.
    bool canClose(const QWidget *page) const;
    // Closes `page` with `result` and every page above it with none. A first page,
    // or one not on this stack, stays.
    void close(QWidget *page, std::optional<QVariant> result = std::nullopt);

    int depth() const { return int(m_entries.size()); }
    QWidget *top() const;
    QList<QWidget *> pages() const;

signals:
    void depthChanged();

private:
    struct Completion;
    struct Entry {
        QPointer<QWidget> page;
        std::shared_ptr<Completion> completion;
    };

    void add(QWidget *page, std::shared_ptr<Completion> completion);
    void removeFrom(qsizetype index, std::optional<QVariant> resultOfFirst);
    void forget(QObject *page);

    QStackedLayout *m_layout;
    QList<Entry> m_entries;
};
