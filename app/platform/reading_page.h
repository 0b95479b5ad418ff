#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace platform {

// An invisible web page that runs the reading scripts: the stand-in for the
// embedded web view of the invoice reader. The page talks back only through
// messagePosted; the host talks to it only by loading a URL and running a
// script text.
class ReadingPage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReadingPage() override = default;

    // Prepares the engine; throws when it cannot be started.
    virtual QCoro::Task<> initialize() = 0;
    // Starts loading the URL and completes when the load has been requested, not
    // when the page has loaded: the page reports that through its messages. Every
    // request of the page outside the URL's origin is refused from then on.
    // The new document's number (document()) is set before anything else
    // happens, so the first message of the new document already carries it.
    virtual QCoro::Task<> load(QUrl url) = 0;
    // Runs a script text in the loaded page and completes when the script has
    // returned; a promise it returns is not awaited.
    virtual QCoro::Task<> runScript(QString script) = 0;

    // The number of the document the last load() asked for; 0 before the first.
    quint64 document() const { return m_document; }

signals:
    // One value that the page handed to window.chrome.webview.postMessage, as
    // JSON text: an object arrives as its JSON, a string as a JSON string literal.
    // `document` is the number of the document that posted it: a document that
    // a later load replaced may still post for a while. May be emitted while
    // load() or runScript() is still under way.
    void messagePosted(const QString &json, quint64 document);
    // The page's process ended (crashed or killed): nothing it was doing will
    // report any more, and the page needs loading again.
    void terminated();

protected:
    // Called by load() first: numbers the document about to be requested.
    quint64 beginDocument() { return ++m_document; }

private:
    quint64 m_document = 0;
};

} // namespace platform
