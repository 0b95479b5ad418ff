#pragma once

#include <optional>

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/sub_page.h"
#include "widgets/record_rules.h"
#include "widgets/tables/editable_cells.h"
#include "widgets/tables/list_frame.h"

class PanelData;

class AppServices;

class QComboBox;
class QPushButton;
class ZvTable;

namespace inventory {

namespace stocktake_pages {

inline constexpr char16_t queuedStartMessage[] = u"لا يوجد اتصال: سيبدأ الجرد عند عودة الإنترنت.";
inline constexpr char16_t unsavedNote[] = u"توجد كميات معدودة لم تُحفظ، وستُحفظ قبل الاعتماد.";

// "قيد العدّ" for "counting", "معتمد" for anything else.
QString statusLabel(const QString &status);
// The id a start answer's "redirect" ends in: its last "/" piece read as a RecordId.
std::optional<qint64> redirectId(const Json &answer);
// The difference cell's value: the text read as a number, 0 when missing or not one.
double differenceValue(const Json &row);
// {"counts": {index: trimmed text}} in the order the counts were added.
Json countBody(const EditableTexts &counted);
// Whether a typed count is not saved: it differs both from its row's
// "counted" and from the count this page last saved for the row (sent, or held
// by the outbox until it is sent), `saved` by row index.
bool hasUnsaved(const EditableTexts &counted, const Json &data, const QHash<QString, QString> &saved = {});

} // namespace stocktake_pages

// The stocktakes, with the start of a new one for a warehouse (Count-stocktake)
// in the heading.
class StocktakesPage : public ListFrame {
    Q_OBJECT
public:
    explicit StocktakesPage(AppServices &services, QWidget *parent = nullptr);

    const QString &startWarehouse() const { return m_startWarehouse.value(); }
    // Null before the first answer and without Count-stocktake.
    QComboBox *warehouseBox() const { return m_warehouses; }
    QPushButton *startButton() const { return m_start; }

private:
    QList<QWidget *> startControls();
    Paged read(const Json &data);
    void offerWarehouses();
    QCoro::Task<> start();

    Json m_data = Json::object();
    // Warehouse id (text) to name, for the rows' warehouse cells.
    QHash<QString, QString> m_names;
    combo_choices::Choice m_startWarehouse{combo_choices::Preselect::only};
    // The start, held from the press to the answer, also when a reload lands.
    ActionHold *m_hold = new ActionHold(this);
    QPointer<QComboBox> m_warehouses;
    QPointer<QPushButton> m_start;
};

// The count sheet of one stocktake: counts typed per row (kept across
// reloads), saved with "حفظ العدّ", and the approval. The frame is there while
// the sheet loads and when it fails; title and actions come with the data.
class StocktakeDetailsPage : public DetailPage {
    Q_OBJECT
public:
    explicit StocktakeDetailsPage(AppServices &services, qint64 stocktakeId, QWidget *parent = nullptr);

    qint64 stocktakeId() const { return m_id; }
    const EditableTexts &counted() const { return m_counted; }
    // Null while not offered.
    QPushButton *saveButton() const { return m_save; }
    QPushButton *approveButton() const { return m_approve; }
    ZvTable *table() const { return m_table; }

private:
    void update(const Json &data);
    QCoro::Task<> saveCounts();
    QCoro::Task<> approve();
    // Sends (or queues) the counts typed now; true when the save road took them.
    QCoro::Task<bool> sendCounts();
    QString path() const;

    AppServices &m_services;
    qint64 m_id;
    Json m_data = Json::object();
    EditableTexts m_counted;
    // The counts this page saved last, by row index, as sent or queued.
    QHash<QString, QString> m_saved;
    bool m_counting = false;
    // "حفظ العدّ" and "اعتماد" hold together: a save on its way keeps the
    // approval from asking about (and sending again) the counts it carries.
    ActionHold *m_hold = new ActionHold(this);
    QPointer<QPushButton> m_save;
    QPointer<QPushButton> m_approve;
    ZvTable *m_table = nullptr;
};

} // namespace inventory
