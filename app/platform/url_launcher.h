#pragma once

#include <QUrl>

namespace platform {

// Hands a URL (a saved file's file: URL among them) to the system, which opens it
// with the handler for its type.
class UrlLauncher {
public:
    UrlLauncher() = default;
    UrlLauncher(const UrlLauncher &) = delete;
    UrlLauncher &operator=(const UrlLauncher &) = delete;
    virtual ~UrlLauncher() = default;

    // False when the system found no handler.
    virtual bool open(const QUrl &url) = 0;
};

// QDesktopServices::openUrl.
class QtUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};

} // namespace platform
