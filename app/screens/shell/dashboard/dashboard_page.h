#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include <QCoroTask>

#include "models/json.h"

class ApiView;
class AppServices;

// The landing page: greeting and the company's package (or the share of active
// subscribers), key figures, the attention items that open the section where
// each matter is handled, and the charts and lists under them. It only reads,
// through a server-backed view of "/admin/dashboard" and, for company staff,
// "/admin/inventory" and "/admin/purchasing", which start once the dashboard
// has answered and leave only their own parts out when they fail. Cached
// copies show offline; every revision of the gateway loads again, and a reload
// updates the page in place (scroll position, chart or table forms, bars).
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t failureMessage[] = u"تعذّر تحميل لوحة المعلومات.";

    // The services must outlive the page; `onOpenSection` takes a section title.
    DashboardPage(AppServices &services, std::function<void(const QString &)> onOpenSection, QWidget *parent = nullptr);
    ~DashboardPage() override;

    // Loads again as the refresh button does: a failure while figures are shown
    // keeps them and says so in an alert. Never throws.
    QCoro::Task<> _load();

    bool loading() const;
    // Whether what is shown came, at least in part, from the device's copies.
    bool offline() const;
    // The dashboard's answer shown now; none before the first one.
    std::optional<Json> data() const;
    bool companyMode() const { return m_company; }
    ApiView *view() const { return m_view; }

private:
    AppServices &m_services;
    std::function<void(const QString &)> m_onOpenSection;
    bool m_company = false;
    ApiView *m_view = nullptr;
};
