#pragma once

#include <chrono>
#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/app_sections.h"
#include "models/admin.h"
#include "providers/app_services.h"
#include "screens/shell/dashboard/dashboard_page.h"
#include "screens/shell/section_pages.h"

namespace test_support {

// The two administrators of the demo data: the platform's super administrator
// and a company's staff (the panel in company mode).
// Their e-mails and password are those of tests/fixtures/demo/admin.json.
struct DemoRole {
    QString name;
    QString email;
    QString password;
};

inline QList<DemoRole> demoRoles()
{
    return {{QStringLiteral("super administrator"), QStringLiteral("admin@korvane.test"), QStringLiteral("demo-password")},
            {QStringLiteral("company mode"), QStringLiteral("company@korvane.test"), QStringLiteral("demo-password")}};
}

// A page the sidebar opens: its title and how the shell builds it.
struct WalkedSection {
    QString title;
    std::function<QWidget *()> page;
};

// What the sidebar offers the administrator, in its order: the dashboard, then
// every section visible to them.
inline QList<WalkedSection> sidebarPages(const Admin &admin, AppServices &services)
{
    QList<WalkedSection> pages;
    pages.append({QStringLiteral("لوحة المعلومات"),
                  [&services] { return new DashboardPage(services, [](const QString &) {}); }});
    for (const SectionGroup &group : app_sections::buildSectionGroups()) {
        for (const AppSection &section : group.visibleTo(admin))
            pages.append(
                {section.title, [section, &services] { return section_pages::pageFor(section, services); }});
    }
    return pages;
}

// The longest time the event loop went without running its timers: a timer
// that fires every millisecond notes the longest gap between two of its turns.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestFrom = m_last;
            }
            m_last = now;
        });
        m_clock.start();
        m_started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
        m_last = m_clock.nsecsElapsed();
        m_ticker.start();
    }

    // Starts a new measure from now.
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
        m_longestFrom = m_last;
    }
    double longestMs() const { return double(qMax(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    // When the longest stall began, in seconds of the system's monotonic clock
    // (the clock of `perf record -k CLOCK_MONOTONIC`), to profile that window alone.
    double longestFromSeconds() const
    {
        const qint64 from = m_longest >= m_clock.nsecsElapsed() - m_last ? m_longestFrom : m_last;
        return double(m_started + from) / 1e9;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_started = 0;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
};

} // namespace test_support
