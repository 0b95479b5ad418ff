#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/server_form.h"
#include "widgets/frames/view_page.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/row_hold.h"

class AppServices;

class ApiView;
class FormPanel;
class PanelData;
class QTabWidget;
class ZvTable;

namespace admin {

// The rules of the notifications, settings and log pages as plain functions
// over the server's answers (already unwrapped from "data").
namespace platform_pages {

// The notifications of the list: the rows of the answer's "data" entry.
QList<Json> notificationRows(const Json &data);
// The subscribers offered as recipients: the first page the answer holds.
QList<Json> recipients(const Json &data);
// "<name, else phone> · <phone>".
QString recipientLabel(const Json &row);
QList<Opt> recipientOptions(const Json &data);
// The send form's fields; "subscriptions" only while the notification does not
// go to every active subscriber.
QList<FieldSpec> notificationFields(bool allSubscriptions, const QList<Opt> &recipients);

// One field per setting row, in order. A row without a key, or with the key of
// an earlier row, is left out: the form cannot hold two fields of one key and a
// field without a name cannot be saved.
QList<FieldSpec> settingFields(const Json &data);
Json settingValues(const Json &data);

// The log's cells.
QString logDate(const Json &row);
QString logSubject(const Json &row);
QString logCauser(const Json &row);

} // namespace platform_pages

// The notifications sent, with a delete for those who may send them.
// Hand-built: its list loads as a partial (ajax) request, which ResourceList
// cannot ask for.
class NotificationsPage : public ViewPage {
    Q_OBJECT
public:
    explicit NotificationsPage(AppServices &services, QWidget *parent = nullptr);
    ZvTable *table() const;

private:
    // The heading's buttons: the refresh, and the new notification for those
    // who may send one.
    QList<QWidget *> headingActions();

    AppServices &m_services;
    // The notifications whose removal is being asked or sent.
    RowHold *m_rowHold = new RowHold(this);
};

struct NotificationFormPageState {
    bool allSubscriptions = true;
    Json data = Json::object();   // the latest answer, for the recipients
};

// Writes a notification and sends it to every active subscriber or to chosen ones.
class NotificationFormPage : public ServerForm {
    Q_OBJECT
public:
    explicit NotificationFormPage(PanelData &data, QWidget *parent = nullptr);
    const NotificationFormPageState &state() const { return *m_state; }

private:
    NotificationFormPage(PanelData &data, std::shared_ptr<NotificationFormPageState> state, QWidget *parent);
    std::shared_ptr<NotificationFormPageState> m_state;
};

// One tab of the settings: the rows of `path` as one form, saved to "/admin/setting".
class SettingsForm : public QWidget {
    Q_OBJECT
public:
    // With a gateway it loads at once, shown or not (a tab not opened yet);
    // without one it loads from the panel's gateway when first shown.
    SettingsForm(QString path, PanelData &data, QWidget *parent = nullptr);
    const QString &path() const { return m_path; }
    ApiView *view() const { return m_view; }
    FormPanel *form() const;

private:
    QString m_path;
    ApiView *m_view;
};

// Both tabs load when the page is built, the one behind included.
// Hand-built: two forms in the tabs of a section's page; ServerForm is a page
// opened on top of another, in its own frame with a way back.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(PanelData &data, QWidget *parent = nullptr);
    QTabWidget *tabs() const { return m_tabs; }
    SettingsForm *general() const { return m_general; }
    SettingsForm *appTexts() const { return m_appTexts; }

private:
    QTabWidget *m_tabs;
    SettingsForm *m_general = nullptr;
    SettingsForm *m_appTexts = nullptr;
};

// The server's activity log, read-only.
class LogsPage : public ResourceList {
    Q_OBJECT
public:
    explicit LogsPage(AppServices &services, QWidget *parent = nullptr);
    static ResourceList::Config config();
};

// The signed-in administrator's own name, e-mail, phone and password. A save
// changes the server's record only: the signed-in Admin stays as it was until
// it is next read. Hand-built: a form as a section's own page under its
// heading, which stays open after a save; ServerForm is opened on top of
// another page and closes once it has saved.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(PanelData &data, QWidget *parent = nullptr);
    ApiView *view() const { return m_view; }
    FormPanel *form() const;

private:
    ApiView *m_view;
};

} // namespace admin
