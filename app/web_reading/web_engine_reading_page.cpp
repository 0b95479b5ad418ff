#include "web_reading/web_engine_reading_page.h"

#include <functional>

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace platform {

// The one object the page reaches over the channel; it only takes messages.
class ReadingPageBridge : public QObject {
    Q_OBJECT
public:
    explicit ReadingPageBridge(std::function<void(const QString &, quint64)> deliver) : m_deliver(std::move(deliver)) {}
    // `document` is the number the page's URL carried when the document was created.
    Q_INVOKABLE void post(const QString &document, const QString &json) { m_deliver(json, document.toULongLong()); }

private:
    std::function<void(const QString &, quint64)> m_deliver;
};

// Lets through only requests to the origin of the page's own URL. Runs on the
// UI thread (Qt 6 calls profile interceptors there).
class OriginInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    void setOrigin(const QUrl &url) { m_origin = originOf(url); }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        QUrl url = info.requestUrl();
        // A blob: URL made by the page names the page's origin in its path.
        if (url.scheme() == u"blob"_s)
            url = QUrl(url.path());
        if (m_origin.isEmpty() || originOf(url) != m_origin)
            info.block(true);
    }

private:
    static QString originOf(const QUrl &url)
    {
        if (!url.isValid() || url.host().isEmpty() || url.port() < 0)
            return {};
        return url.scheme() + u"://"_s + url.host() + u':' + QString::number(url.port());
    }

    QString m_origin;
};

namespace {

// Queues what the page posts until the channel's asynchronous handshake is done:
// the page posts "ready" as soon as its script has loaded, often before that.
// Values are sent as JSON text; one that JSON cannot express is dropped.
constexpr char bootstrapScript[] = R"js(
(function () {
  'use strict';
  if (window.chrome && window.chrome.webview) return;
  var queue = [];
  var host = null;
  var tries = 0;
  // The host numbers each document it loads in the URL's query; every
  // message says which document posted it.
  var found = /(?:^\?|&)korvane-document=(\d+)/.exec(location.search);
  var documentNumber = found ? found[1] : '0';
  function send(text) {
    if (host) host.post(documentNumber, text); else queue.push(text);
  }
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      tries += 1;
      if (tries < 4000) setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.readingHost;
      var waiting = queue;
      queue = [];
      waiting.forEach(function (text) { host.post(documentNumber, text); });
    });
  }
  var webview = {
    postMessage: function (message) {
      var text;
      try { text = JSON.stringify(message); } catch (e) { return; }
      if (typeof text === 'string') send(text);
    }
  };
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: Object.freeze(webview) });
  connect();
})();
)js";

QString channelScript()
{
    QFile file(u":/qtwebchannel/qwebchannel.js"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("qwebchannel.js is missing from Qt WebChannel");
    return QString::fromUtf8(file.readAll());
}

} // namespace

void WebEngineReadingPage::prepareEngine()
{
    static const bool prepared = [] {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        for (const QByteArray &flag : {QByteArray("--disable-background-timer-throttling"),
                                      QByteArray("--disable-renderer-backgrounding")}) {
            if (!flags.contains(flag))
                flags += (flags.isEmpty() ? "" : " ") + flag;
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        return true;
    }();
    Q_UNUSED(prepared);
}

WebEngineReadingPage::WebEngineReadingPage(QObject *parent) : ReadingPage(parent) {}

WebEngineReadingPage::~WebEngineReadingPage()
{
    m_page.reset();
    m_channel.reset();
    m_bridge.reset();
    m_profile.reset();
}

QCoro::Task<> WebEngineReadingPage::initialize()
{
    if (m_page)
        co_return;
    prepareEngine();

    QWebEngineScript bootstrap;
    bootstrap.setName(u"korvane-webview-bridge"_s);
    bootstrap.setSourceCode(channelScript() + QString::fromUtf8(bootstrapScript));
    bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bootstrap.setWorldId(QWebEngineScript::MainWorld);
    bootstrap.setRunsOnSubFrames(false);

    m_interceptor = std::make_unique<OriginInterceptor>();
    // No storage name: off the record, nothing of the page reaches the disk.
    m_profile = std::make_unique<QWebEngineProfile>();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
    m_profile->scripts()->insert(bootstrap);

    m_bridge = std::make_unique<ReadingPageBridge>(
        [this](const QString &json, quint64 document) { emit messagePosted(json, document); });
    m_channel = std::make_unique<QWebChannel>();
    m_channel->registerObject(u"readingHost"_s, m_bridge.get());

    m_page = std::make_unique<QWebEnginePage>(m_profile.get());
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    m_page->setWebChannel(m_channel.get(), QWebEngineScript::MainWorld);
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { emit terminated(); });
    co_return;
}

QCoro::Task<> WebEngineReadingPage::load(QUrl url)
{
    if (!m_page)
        throw std::logic_error("reading page used before initialize");
    const quint64 document = beginDocument();
    m_interceptor->setOrigin(url);
    // In the query, not the fragment: a load that differs only in its fragment
    // would stay in the old document. The page's server ignores the query.
    QUrlQuery query(url);
    query.removeAllQueryItems(u"korvane-document"_s);
    query.addQueryItem(u"korvane-document"_s, QString::number(document));
    url.setQuery(query);
    m_page->load(url);
    co_return;
}

QCoro::Task<> WebEngineReadingPage::runScript(QString script)
{
    if (!m_page)
        throw std::logic_error("reading page used before initialize");
    QTimer latch;
    latch.setSingleShot(true);
    bool returned = false;
    QPointer<QTimer> latchAlive(&latch);
    // The callback may come after this frame is gone (page torn down first).
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [latchAlive, &returned](const QVariant &) {
        if (latchAlive) {
            returned = true;
            latchAlive->start(0);
        }
    });
    // A page whose process dies never calls back.
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, &latch, [&latch] { latch.start(0); });
    if (!returned)
        co_await qCoro(&latch, &QTimer::timeout);
}

} // namespace platform

#include "web_engine_reading_page.moc"
