#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"

class QVBoxLayout;
class AppServices;
class ApiException;

// The landing page: greeting, key figures and the attention items that open
// the section where each matter is handled. It only reads, through the data
// gateway, so it also shows cached copies offline; it loads again whenever the
// gateway's revision changes. Loads are numbered and only the latest applies.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    // The services must outlive the page; `onOpenSection` takes a section title.
    DashboardPage(AppServices &services, std::function<void(const QString &)> onOpenSection, QWidget *parent = nullptr);
    ~DashboardPage() override;

    QCoro::Task<> _load();

    bool loading() const { return m_loading; }
    bool offline() const { return m_offline; }
    const std::optional<Json> &data() const { return m_data; }

private:
    QCoro::Task<std::optional<Json>> _optional(QString path);
    bool companyMode() const;
    void rebuild();
    QWidget *hero(QWidget *parent) const;
    QWidget *attentionStrip(QWidget *parent);
    QWidget *kpiGrid(QWidget *parent) const;

    AppServices &m_services;
    std::function<void(const QString &)> m_onOpenSection;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    std::optional<Json> m_data;
    std::optional<Json> m_inventory;
    std::optional<Json> m_purchasing;
    std::unique_ptr<ApiException> m_error;
    bool m_loading = true;
    bool m_offline = false;
    std::optional<QDateTime> m_savedAt;
    int m_generation = 0;
};
