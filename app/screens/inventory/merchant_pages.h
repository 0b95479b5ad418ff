#pragma once

#include <optional>

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/forms/combo_choices.h"
#include "services/panel_data.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_screen.h"
#include "widgets/map/location_picker.h"
#include "widgets/tables/resource_list.h"

class AppServices;
class PanelData;

class FilterChips;
class FormPanel;
class QComboBox;

namespace inventory {

namespace merchants {

inline constexpr char16_t listPath[] = u"/admin/inventory/merchants";
inline constexpr char16_t routeFailedMessage[] = u"حُفظ التاجر لكن تعذّر تعيينه في خط السير، عيّنه من صفحة المندوب.";
inline constexpr char16_t noRepsMessage[] = u"لا يوجد مناديب متاحون للتعيين.";

// governorate and city, the non-empty ones joined with " / ".
QString place(const Json &merchant);
// The opening balance as money; "—" when it is null or missing.
QString openingBalance(const Json &merchant);

QList<FieldSpec> formFields();
// The row with has_balance: on when it has an opening_balance that is not null.
Json formInitial(const Json &merchant);
// The form's values with has_balance "1" in its place or "0" appended, then
// the merchant's key when editing (`key` given).
Json body(Json values, const std::optional<Json> &key);
// The new merchant's key in a create answer: "key", else "merchant.key", of
// the answer's content, when it is a non-empty text or a number.
std::optional<QString> createdKey(const Json &answer);
// The keys of the rows whose phone, as text, is exactly `phone`, in order.
QStringList keysOfPhone(const QList<Json> &rows, const QString &phone);
// A representative row's name: representative.name, else subscription.name.
QString repLabel(const Json &row);

} // namespace merchants

// "التجار".
class MerchantsPage : public ResourceList {
    Q_OBJECT
public:
    explicit MerchantsPage(AppServices &services, QWidget *parent = nullptr);
};

// The dialog of the representative and the days a new merchant goes to. It
// works on its own copy; the page takes it over only when it is confirmed.
class RepChoiceDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;

    RepChoiceDialog(const QList<Json> &reps, const QString &repId, const QList<int> &days, QWidget *parent = nullptr);
    ~RepChoiceDialog() override;

    void answer(bool confirmed);
    bool isAnswered() const { return m_answered; }
    const QString &repId() const { return m_repId; }
    QList<int> days() const;
    QComboBox *repBox() const { return m_repBox; }
    FilterChips *dayChips() const { return m_days; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    static QList<RepChoiceDialog *> openIn(QWidget *context);

signals:
    void answered(bool confirmed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_repId;
    combo_choices::Choice m_repChoice{m_repId};
    QComboBox *m_repBox;
    FilterChips *m_days;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_answered = false;
};

// "تاجر جديد" / "تعديل تاجر". A new merchant may be handed to a
// representative's route once the server has stored it.
class MerchantFormPage : public FormScreen {
    Q_OBJECT
public:
    // `merchant` null for a new merchant; `tiles` none: the build's tile server.
    explicit MerchantFormPage(PanelData &data, Json merchant = Json(),
                              std::optional<LocationPicker::Tiles> tiles = std::nullopt, QWidget *parent = nullptr);
    ~MerchantFormPage() override;

    bool _editing() const { return m_merchant.is_object(); }
    const Json &merchant() const { return m_merchant; }
    const QList<Json> &reps() const { return m_reps; }
    const QString &chosenRepId() const { return m_chosenRepId; }
    const QList<int> &routeDays() const { return m_routeDays; }
    bool routeSet() const { return !m_chosenRepId.isEmpty() && !m_routeDays.isEmpty(); }
    QLineEdit *latitudeEdit() const { return m_lat; }
    QLineEdit *longitudeEdit() const { return m_lng; }
    // Null before the first show.
    FormPanel *panel() const;
    LocationPicker *locationPicker() const { return m_picker; }
    // Null when editing.
    QPushButton *routeButton() const { return m_routeButton; }
    ElidedLabel *routeSummary() const { return m_routeSummary; }
    QToolButton *routeClearButton() const { return m_routeClear; }

    QString _repName(const QString &id) const;
    QCoro::Task<> _loadReps();
    QCoro::Task<> _chooseRep();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(std::function<void()> close);
    QWidget *_routePicker();
    void refreshRoutePicker();
    QCoro::Task<SubmitResult> save(Json values);
    // True when the merchant went on the route (sent or queued).
    QCoro::Task<bool> _assignToRoute(Json created, QString phone);

    PanelData &m_gateway;
    Json m_merchant;
    std::optional<LocationPicker::Tiles> m_tiles;
    QList<Json> m_reps;
    QString m_chosenRepId;
    QList<int> m_routeDays;
    // The wording of the save that just ended: none after the page's own alert.
    std::optional<QString> m_wording;
    bool m_wordingSet = false;
    bool m_shownOnce = false;
    // Owned by the page, lent to the form and the map.
    QPointer<QLineEdit> m_lat;
    QPointer<QLineEdit> m_lng;
    QPointer<LocationPicker> m_picker;
    QPointer<QPushButton> m_routeButton;
    QPointer<ElidedLabel> m_routeSummary;
    QPointer<QToolButton> m_routeClear;
};

} // namespace inventory
