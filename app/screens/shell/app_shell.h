#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class AppServices;
class QAbstractButton;
class QBoxLayout;
class PageStack;

// The screen of a signed-in administrator: a dark sidebar at the start side
// drawn from the section registry (with the counters as badges), and beside it
// the status bar above a nested page stack whose first page is the dashboard.
// An administrator who may see no section and is not a super administrator gets
// a screen that says so instead. While it exists the shell announces rises of
// the server counters.
class AppShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 250;

    // The services must outlive the shell; an administrator must be signed in.
    explicit AppShell(AppServices &services, QWidget *parent = nullptr);
    ~AppShell() override;

    // Key of the highlighted entry: "dashboard", "sync", "profile" or a section title.
    const QString &selected() const { return m_selected; }
    // The nested page stack; null on the no-sections screen.
    PageStack *pages() const { return m_pages; }
    bool showsNoSections() const { return m_pages == nullptr; }

    // Shows `page` as the only page of the nested stack and highlights `label`.
    // Takes ownership of the page.
    void _open(const QString &label, QWidget *page);
    // Opens the visible section titled `label`; does nothing for a title the
    // administrator may not see or that no section has.
    void _openByLabel(const QString &label);
    // Shows an information alert titled "تنبيه جديد" while the shell is on screen.
    void _announce(const QString &text);

private:
    void buildNoSections();
    void buildShell();
    QWidget *buildSidebar();
    QAbstractButton *addTile(const QString &key, const QString &label, const QString &icon,
                             std::function<void()> onTap, QBoxLayout *layout, QWidget *parent);
    void signOut();

    AppServices &m_services;
    QString m_selected = QStringLiteral("dashboard");
    PageStack *m_pages = nullptr;
    // Sidebar entries; an entry is checked while it is the selected one.
    QList<QPointer<QAbstractButton>> m_tiles;
};
