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
    virtual QCoro::Task<> load(QUrl url) = 0;
    // Runs a script text in the loaded page and completes when the script has
    // returned; a promise it returns is not awaited.
    virtual QCoro::Task<> runScript(QString script) = 0;

signals:
    // One value that the page handed to window.chrome.webview.postMessage, as
    // JSON text: an object arrives as its JSON, a string as a JSON string literal.
    // May be emitted while load() or runScript() is still under way.
    void messagePosted(const QString &json);
    // The page's process ended (crashed or killed): nothing it was doing will
    // report any more, and the page needs loading again.
    void terminated();
};

} // namespace platform
