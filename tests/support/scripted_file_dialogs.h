#pragma once

#include <QPointer>
#include <chrono>

#include <QList>
#include <QObject>
#include <QQueue>
#include <QStringList>

#include <QCoroSignal>
#include <QCoroTimer>

#include "platform/file_dialogs.h"

// File dialogs that answer from a script, for tests. Each call is recorded; its
// answer is the next scripted one (a list of paths, empty for a cancelled dialog),
// delivered after a turn of the event loop as a real dialog would. A call with no
// scripted answer stays open until answer() or cancel() is called.
class ScriptedFileDialogs : public QObject, public platform::FileDialogs {
    Q_OBJECT
public:
    enum class Kind { save, open, openMany };
    struct Call {
        Kind kind;
        QString title;
        QString proposedName;
        QStringList extensions;
    };

    void answer(QStringList paths)
    {
        m_answers.enqueue(std::move(paths));
        emit scripted();
    }
    void answer(const QString &path) { answer(QStringList{path}); }
    void cancel() { answer(QStringList()); }

    const QList<Call> &calls() const { return m_calls; }
    // Dialogs shown and not yet answered.
    int open() const { return m_open; }

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName) override
    {
        Call call{Kind::save, title, proposedName, {}};
        const QStringList paths = co_await next(std::move(call));
        if (paths.isEmpty())
            co_return std::nullopt;
        co_return paths.first();
    }
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override
    {
        Call call{Kind::open, title, {}, extensions};
        const QStringList paths = co_await next(std::move(call));
        if (paths.isEmpty())
            co_return std::nullopt;
        co_return paths.first();
    }
    QCoro::Task<QStringList> openFiles(QString title, QStringList extensions) override
    {
        Call call{Kind::openMany, title, {}, extensions};
        co_return co_await next(std::move(call));
    }

signals:
    void scripted();
    void shown();

private:
    QCoro::Task<QStringList> next(Call call)
    {
        m_calls << call;
        ++m_open;
        emit shown();
        while (m_answers.isEmpty())
            co_await qCoro(this, &ScriptedFileDialogs::scripted);
        QStringList paths = m_answers.dequeue();
        const std::chrono::milliseconds noDelay{0};
        // The test may end, and these dialogs with it, before the answer's turn.
        QPointer<ScriptedFileDialogs> self(this);
        co_await QCoro::sleepFor(noDelay);
        if (self)
            --m_open;
        co_return paths;
    }

    QList<Call> m_calls;
    QQueue<QStringList> m_answers;
    int m_open = 0;
};
