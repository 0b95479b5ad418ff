#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "models/json.h"
#include "platform/reading_page.h"

// A reading page for tests: records what the reader asks of it and answers
// with messages the test scripts. Messages can be posted at once (inside the
// call, as a page may do before the call returns) or later from the event loop.
class ScriptedReadingPage : public platform::ReadingPage {
    Q_OBJECT
public:
    // Everything the reader did to its pages, shared by the pages a factory built.
    struct Record {
        int created = 0;
        int initialized = 0;
        QList<QUrl> loads;
        QStringList scripts;
    };
    using Reaction = std::function<void(ScriptedReadingPage &page, const QString &argument)>;

    explicit ScriptedReadingPage(std::shared_ptr<Record> record) : m_record(std::move(record)) { ++m_record->created; }

    // Called on each load with the URL text; by default the page posts "ready" at once.
    Reaction onLoad = [](ScriptedReadingPage &page, const QString &) { page.post(Json{{"type", "ready"}}); };
    // Called on each script run with the script text; by default nothing answers.
    Reaction onScript;
    bool failInitialize = false;

    QCoro::Task<> initialize() override
    {
        if (failInitialize)
            throw std::runtime_error("web engine unavailable");
        ++m_record->initialized;
        co_return;
    }

    QCoro::Task<> load(QUrl url) override
    {
        beginDocument();
        m_record->loads.append(url);
        if (onLoad)
            onLoad(*this, url.toString());
        co_return;
    }

    QCoro::Task<> runScript(QString script) override
    {
        m_record->scripts.append(script);
        if (onScript)
            onScript(*this, script);
        co_return;
    }

    // Posts a value as the page's postMessage would deliver it, from the current document.
    void post(const Json &value) { postFrom(document(), value); }
    void postRaw(const QString &json) { emit messagePosted(json, document()); }
    void postFrom(quint64 fromDocument, const Json &value)
    {
        emit messagePosted(QString::fromStdString(value.dump()), fromDocument);
    }
    // Posted later by the document current now, as a page's own timer would:
    // a load in between leaves it the message of a replaced document.
    void postLater(const Json &value, int ms = 0)
    {
        QTimer::singleShot(ms, this, [this, value, from = document()] { postFrom(from, value); });
    }
    void terminate() { emit terminated(); }

private:
    std::shared_ptr<Record> m_record;
};
