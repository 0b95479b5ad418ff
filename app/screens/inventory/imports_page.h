#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/file_actions.h"

class AppServices;
class PanelData;

class ActionHold;
class ApiView;
class PageHeader;
class QComboBox;
class QPushButton;
class ScrollBody;
class ZvSwitch;
class ZvTable;

namespace inventory {

// Loads a company's products in bulk from a spreadsheet: the template, an
// upload that the server reads into a batch and previews row by row (it needs
// the server), and the batch's commit, optionally posting the file's opening
// balances into a warehouse (through the gateway, queued offline).
// Hand-built: a section page whose body follows the batch (upload, preview,
// commit card) under header buttons that are there before the first answer.
class ImportsPage : public QWidget {
    Q_OBJECT
public:
    explicit ImportsPage(AppServices &services, QWidget *parent = nullptr);

    // The batch that the page asks for: the one the last upload made.
    std::optional<int> batchId() const { return m_batch; }
    bool uploading() const { return m_uploading; }
    bool postOpening() const { return m_postOpening; }
    QString warehouseId() const { return m_warehouse.value(); }

    ApiView *view() const { return m_view; }
    PageHeader *header() const { return m_header; }
    QPushButton *uploadButton() const { return m_upload; }
    // Null while their card is not shown.
    ZvTable *table() const;
    ZvSwitch *postOpeningSwitch() const;
    QComboBox *warehouseBox() const;
    QPushButton *commitButton() const;

    // The batch id of an upload's "redirect": its query parameter "batch" as an integer.
    static std::optional<int> batchFromRedirect(const Json &answer);
    // The commit's body: post_opening 1 when on, warehouse_id when one is chosen.
    static Json commitBody(bool postOpening, const QString &warehouseId);

private:
    QWidget *build(const Json &data);
    void show(const Json &data);
    void upload();
    // "رفع ملف" is offered once a page is shown and while no upload runs.
    void refreshUpload();
    QCoro::Task<> commit();

    ApiView *m_view = nullptr;
    PageHeader *m_header = nullptr;
    QPushButton *m_upload = nullptr;
    QPointer<ScrollBody> m_body;
    QPointer<ZvTable> m_table;
    QPointer<ZvSwitch> m_switch;
    QPointer<QComboBox> m_warehouses;
    QPointer<QPushButton> m_commit;
    PanelData &m_gateway;
    file_actions::FileServices m_files;
    Json m_data = Json::object();
    std::optional<int> m_batch;
    bool m_uploading = false;
    // The commit, held from the press to the answer, also when a reload draws it again.
    ActionHold *m_hold;
    bool m_postOpening = false;
    combo_choices::Choice m_warehouse{combo_choices::Preselect::first};
};

} // namespace inventory
