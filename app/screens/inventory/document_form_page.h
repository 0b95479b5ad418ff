#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "screens/inventory/lines_editor.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/file_actions.h"
#include "widgets/frames/sub_page.h"

class ApiView;
class AppServices;
class PanelData;
class FormFooter;
class QComboBox;
class QLineEdit;
class QPushButton;
class ZvSwitch;

namespace inventory {

// What the stock document form holds, apart from its widgets.
struct DocumentDraft {
    QString warehouseId;          // empty: none chosen
    QString representativeId;     // empty: none chosen
    QString newRepresentative;    // as typed
    QList<DocLine> lines{DocLine()};
    bool postNow = true;
};

namespace document_form {

inline constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل المستند عند عودة الإنترنت.";
inline constexpr char16_t noWarehouseMessage[] = u"اختر المخزن.";
inline constexpr char16_t noLinesMessage[] = u"أضف صنفاً واحداً على الأقل بكمية.";
inline constexpr char16_t noRepresentativeMessage[] = u"اختر المندوب.";
inline constexpr char16_t importPath[] = u"/admin/inventory/receipts/import";
inline constexpr char16_t templatePath[] = u"/admin/inventory/receipts/template";

// Whether the form of this type and answer enters costs: receipts whose answer
// says "canCost" true.
bool withCost(const QString &type, const Json &data);
// The first check the draft fails, in order: warehouse, lines, representative
// (handovers only); none when it may be sent.
std::optional<QString> check(const QString &type, const DocumentDraft &draft, bool withCost);
// The request body: company_id (the answer's "companyId" as sent), warehouse_id,
// the representative keys when given, the lines' lists, "post_now" 1 when on.
Json requestBody(const DocumentDraft &draft, const Json &data, bool withCost);

} // namespace document_form

// The form of a new stock document of one type. Its choices come from the
// type's list answer; the content is built from the first answer, and later
// answers update the choices, the products and the available quantities in
// place, never the lines or anything typed. Closes with true once the document
// was sent or queued.
class DocumentFormPage : public SubPage {
    Q_OBJECT
public:
    DocumentFormPage(AppServices &services, QString type, QWidget *parent = nullptr);

    const QString &type() const { return m_type; }
    const DocumentDraft &draft() const { return m_draft; }
    ApiView *view() const { return m_view; }

    // The parts; null before the first answer, and those the type has not.
    QComboBox *warehouseBox() const { return m_warehouse; }
    QComboBox *representativeBox() const { return m_representative; }
    QLineEdit *newRepresentativeEdit() const { return m_newRepresentative; }
    LinesEditor *linesEditor() const { return m_editor; }
    ZvSwitch *postNowSwitch() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *templateButton() const { return m_template; }
    // The error line's text; empty when none is shown.
    QString errorText() const;
    bool saving() const;

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    void offerChoices();
    void setError(const QString &text);
    QCoro::Task<> save();

    PanelData &m_gateway;
    file_actions::FileServices m_files;
    QString m_type;
    DocumentDraft m_draft;
    combo_choices::Choice m_warehouseChoice{m_draft.warehouseId, combo_choices::Preselect::only};
    combo_choices::Choice m_representativeChoice{m_draft.representativeId};
    Json m_data = Json::object();
    bool m_withCost = false;
    ApiView *m_view;
    QPointer<QComboBox> m_warehouse;
    QPointer<QComboBox> m_representative;
    QPointer<QLineEdit> m_newRepresentative;
    QPointer<LinesEditor> m_editor;
    ZvSwitch *m_postNow = nullptr;   // a child of the content, which lives as long as the page
    QPointer<FormFooter> m_footer;
    QPointer<QPushButton> m_save;
    QPointer<QPushButton> m_import;     // receipts only, as the template's
    QPointer<QPushButton> m_template;
};

} // namespace inventory
