#pragma once

#include <optional>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "screens/purchasing/purchasing_labels.h"
#include "services/query_string.h"
#include "widgets/controls/tone.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/view_page.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/row_hold.h"

class PanelData;

class DateRange;
class FormPanel;
class QLabel;
class QPushButton;
class ScrollBody;
class ZvTable;

// The accounting side of purchasing: the chart of accounts and its form, the
// map of posting purposes to accounts, the journal, the trial balance and the
// purchasing settings. Every page is opened from its sidebar entry without
// arguments; the entries already require the accounting permission.
namespace purchasing {

namespace accounting {

// The label of an account type: its entry in `types` (the server's lookup),
// else the key as sent.
QString typeLabel(const Json &types, const QString &type);
// The state chip of an account and the label of the button that switches it.
QString stateLabel(const Json &account);
Tone stateTone(const Json &account);
QString toggleLabel(const Json &account);
// Whether the answer's `used` says that some account is used by entries.
bool anyUsed(const Json &data);

// The account form: code, name, (type, parent for a new account), group switch.
QList<FieldSpec> accountFields(const Json &data, bool editing);
Json accountInitial(const Json &account);
// Where the form posts: the collection for a new account, the account's own
// path for an edit; none when the account's id is not an id.
std::optional<QString> accountPath(const Json &account);
// The form's values with the company's id.
Json withCompany(Json values, const Json &data);

// The map form: one select per purpose of the answer, in the server's order.
QList<FieldSpec> mapFields(const Json &data);
Json mapInitial(const Json &data);
// {company_id, map}: only the purposes given a choice.
Json mapBody(const Json &values, const Json &data);

// The journal's query: the page only from 2 on.
Query journalQuery(int page);
// A journal amount: empty for zero (however it is written), else money.
QString journalAmount(const Json &value);
QString entryStatusLabel(const QString &status);
Tone entryStatusTone(const QString &status);

// The trial balance's query: each bound only when set.
Query balanceQuery(const QString &from, const QString &to);
// A trial balance amount: "—" for zero, else money.
QString balanceAmount(const Json &value);
// The two grand totals agree: their values within half a cent (read leniently,
// absent as 0), so 1500 and "1500.00" agree.
bool balanced(const Json &totals);

QList<FieldSpec> settingsFields();
Json settingsInitial(const Json &data);

} // namespace accounting

// "دليل الحسابات": the chart of accounts, with the standard chart created from
// an empty one, each account switched on or off at once and opened in its form.
class AccountsPage : public ViewPage {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد حسابات. أنشئ الدليل القياسي ثم عدّله كما تشاء.";
    static constexpr char16_t usedNote[] = u"الحسابات المستخدمة في قيود لا يمكن حذفها أو تغيير نوعها.";

    explicit AccountsPage(PanelData &data, QWidget *parent = nullptr);

    // Null until the chart is there.
    ZvTable *table() const;
    QLabel *note() const;
    // Null while the chart has accounts.
    QPushButton *seedButton() const { return m_seed; }
    QPushButton *newButton() const { return m_new; }

private:
    QWidget *build(const Json &data);
    void show(const Json &data);
    void setActions();
    void toggle(const Json &account);
    QCoro::Task<> seed();
    void open(const Json &account);

    QPointer<ScrollBody> m_body;
    QPointer<QPushButton> m_seed;
    QPointer<QPushButton> m_new;
    PanelData &m_gateway;
    Json m_data = Json::object();
    bool m_loaded = false;
    // The seeding, held from the press to the answer, also when the header is drawn again.
    ActionHold *m_hold = new ActionHold(this);
    // Accounts whose switch is on its way: their button stays disabled.
    RowHold *m_rowHold = new RowHold(this);
};

// "حساب جديد" / "تعديل حساب": the account form over the chart's answer.
class AccountFormPage : public FormScreen {
    Q_OBJECT
public:
    // `account` null for a new account.
    AccountFormPage(PanelData &gateway, Json data, Json account, QWidget *parent = nullptr);
    FormPanel *panel() const;

private:
    Json m_data;
    Json m_account;
};

// "ربط الحسابات": which account each posting purpose is booked on.
class AccountMapPage : public ViewPage {
    Q_OBJECT
public:
    static constexpr char16_t subtitle[] = u"اختر الحساب الذي يُقيَّد عليه كل غرض.";
    explicit AccountMapPage(PanelData &data, QWidget *parent = nullptr);
    // Null until the map is there.
    FormPanel *form() const { return m_form; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);

    QPointer<FormPanel> m_form;
    PanelData &m_gateway;
    Json m_data = Json::object();
};

// "قيود اليومية": the posted entries, a page at a time.
class JournalPage : public ViewPage {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد قيود بعد";
    explicit JournalPage(PanelData &data, QWidget *parent = nullptr);
    int page() const { return m_page; }
    // Null until the entries are there.
    Pager *pager() const { return m_pager; }

private:
    void show(ScrollBody *body, const Json &data);
    void goTo(int page);

    QPointer<Pager> m_pager;
    int m_page = 1;
};

// "ميزان المراجعة": every account's totals for an optional range of days.
class TrialBalancePage : public ViewPage {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد حركات في هذه الفترة";
    explicit TrialBalancePage(PanelData &data, QWidget *parent = nullptr);
    QString from() const;
    QString to() const;
    QPushButton *fromButton() const;
    QPushButton *toButton() const;
    // Null while no day is chosen.
    QPushButton *clearButton() const;

private:
    void show(ScrollBody *body, const Json &data);

    DateRange *m_range;
};

// "إعدادات المشتريات": the purchase tax and the price alert.
class PurchasingSettingsPage : public ViewPage {
    Q_OBJECT
public:
    explicit PurchasingSettingsPage(PanelData &data, QWidget *parent = nullptr);
    FormPanel *form() const { return m_form; }

private:
    QPointer<FormPanel> m_form;
    PanelData &m_gateway;
    Json m_data = Json::object();
};

} // namespace purchasing
