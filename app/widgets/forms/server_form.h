#pragma once

#include <functional>

#include <QPointer>

#include "models/json.h"
#include "services/query_string.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/sub_page.h"

class PanelData;
namespace platform {
class FileDialogs;
}

class ApiView;
class ZvCard;

// A form page whose fields, choices and initial values come from the server:
// the form data loads through an ApiView (cached, offline copy, error state with
// retry) inside the page's SubPage frame, whose back button is there while it
// loads and when the load fails. The FormPanel is made from the first answer;
// every later answer (a reload after a change elsewhere) updates it in place:
// kept fields keep what the user typed, ticked or chose, their choice lists and
// labels follow the answer, fields the answer adds start from its values.
//
// Without a path nothing is loaded and the form is made from an empty answer.
class ServerForm : public SubPage {
    Q_OBJECT
public:
    static constexpr int maxCardWidth = 860;
    using Fields = std::function<QList<FieldSpec>(const Json &data)>;
    using Initial = std::function<Json(const Json &data)>;

    // Where the body goes: PanelData::submit with the values (and the chosen
    // files when the form has file fields).
    struct Target {
        QString method = QStringLiteral("POST");
        QString path;
        QString label;   // the change's name in the outbox
    };

    struct Config {
        QString title;
        QString path;   // the form data, e.g. ".../create" or ".../7/edit"; empty: none
        Query query;
        Fields fields;
        Initial initial;   // optional: the answer itself when not given
        Target submit;
        // Used instead of `submit` when given (a body of the screen's own making).
        FormPanel::Submit onSubmit;
        FormPanel::SubmitWithFiles onSubmitWithFiles;
        QString submitLabel = QString::fromUtf16(FormPanel::defaultSubmitLabel);
        // After a sent or queued submission; without it the page closes with true.
        std::function<void(const SubmitResult &result, ServerForm &page)> onDone;
        std::function<void(const QString &key, const Json &value, ServerForm &page)> onChanged;
        // Where the form's file fields choose their files (see FormPanel::Config).
        platform::FileDialogs *fileDialogs = nullptr;
    };

    // Loads from and saves through `data`, which must outlive the page; the
    // load starts now.
    ServerForm(PanelData &data, Config config, QWidget *parent = nullptr);

    // Null until the form data is there.
    FormPanel *form() const { return m_form; }
    // Null without a path.
    ApiView *view() const { return m_view; }
    ZvCard *card() const { return m_card; }

    // The page loads again with this query (a choice that narrows the form data).
    void setQuery(const Query &query);

private:
    FormPanel *makeForm(const Json &data);
    void update(const Json &data);
    Json initialOf(const Json &data) const;

    PanelData &m_gateway;
    Config m_config;
    ZvCard *m_card;
    ApiView *m_view = nullptr;
    QPointer<FormPanel> m_form;
};
