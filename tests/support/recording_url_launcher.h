#pragma once

#include <QList>
#include <QUrl>

#include "platform/url_launcher.h"

// Records the URLs handed to the system instead of opening them.
class RecordingUrlLauncher : public platform::UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        m_opened << url;
        return m_result;
    }

    const QList<QUrl> &opened() const { return m_opened; }
    void setResult(bool result) { m_result = result; }

private:
    QList<QUrl> m_opened;
    bool m_result = true;
};
