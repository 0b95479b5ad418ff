#pragma once

#include <memory>

#include "platform/reading_page.h"

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;

namespace platform {

class ReadingPageBridge;
class OriginInterceptor;

// The reading page in an off-screen Qt WebEngine page with an off-the-record
// profile. A script injected at document creation gives the page
// window.chrome.webview.postMessage over QWebChannel and holds back what is
// posted before the channel is up. Requests outside the loaded URL's origin
// are blocked, so no code from elsewhere ever runs in it.
class WebEngineReadingPage : public ReadingPage {
    Q_OBJECT
public:
    explicit WebEngineReadingPage(QObject *parent = nullptr);
    // Deletes the page before its profile, as the engine requires.
    ~WebEngineReadingPage() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> load(QUrl url) override;
    QCoro::Task<> runScript(QString script) override;

    // Flags the web engine reads when it starts; added to QTWEBENGINE_CHROMIUM_FLAGS
    // before the first profile exists. A page without a view counts as hidden, and
    // hidden pages have their timers held to about one a second.
    static void prepareEngine();

private:
    // Destroyed in reverse order: the page first, the interceptor last.
    std::unique_ptr<OriginInterceptor> m_interceptor;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<ReadingPageBridge> m_bridge;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<QWebEnginePage> m_page;
};

} // namespace platform
