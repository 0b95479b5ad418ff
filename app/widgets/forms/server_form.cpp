#include "widgets/forms/server_form.h"

#include "services/panel_data.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"

ServerForm::ServerForm(PanelData &data, Config config, QWidget *parent)
    : SubPage({.title = config.title}, parent), m_gateway(data), m_config(std::move(config)), m_card(new ZvCard)
{
    // The page's until the view's content takes it.
    m_card->setParent(this);
    const auto cardIn = [this] {
        auto *scroll = new ScrollBody(0, maxCardWidth);
        scroll->add(m_card);
        return scroll;
    };
    // Without a load the form is made at once, from an empty answer.
    if (m_config.path.isEmpty()) {
        m_card->setChild(makeForm(Json::object()));
        setBody(cardIn());
        return;
    }
    // The view holds the whole body, as on every page: its saved-copy strip
    // runs under the page's bar, and its progress ring and error fill the page.
    m_card->hide();
    m_view = new ApiView(data, {
        .path = m_config.path,
        .query = m_config.query,
        .build = [this, cardIn](const Json &data, ApiView &) -> QWidget * {
            m_card->setChild(makeForm(data));
            m_card->show();
            return cardIn();
        },
        .update = [this](QWidget *, const Json &data) { update(data); },
    });
    setBody(m_view);
}

void ServerForm::setQuery(const Query &query)
{
    m_config.query = query;
    if (m_view)
        m_view->setQuery(query);
}

Json ServerForm::initialOf(const Json &data) const
{
    return m_config.initial ? m_config.initial(data) : data;
}

FormPanel *ServerForm::makeForm(const Json &data)
{
    const QList<FieldSpec> fields = m_config.fields ? m_config.fields(data) : QList<FieldSpec>();
    QPointer self(this);
    FormPanel::Config form{
        .fields = fields,
        .initial = initialOf(data),
        .onSubmit = m_config.onSubmit,
        .onSubmitWithFiles = m_config.onSubmitWithFiles,
        .submitLabel = m_config.submitLabel,
    };
    form.fileDialogs = m_config.fileDialogs;
    if (!form.onSubmit && !form.onSubmitWithFiles) {
        const Target target = m_config.submit;
        // Without file fields the files are empty and the body goes as JSON.
        form.onSubmitWithFiles = [self, target, gateway = &m_gateway](Json values,
                                                                      UploadFiles files) -> QCoro::Task<SubmitResult> {
            if (!self)
                throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
            return gateway->submit(target.method, target.path, target.label, std::move(values), std::move(files));
        };
    }
    form.onDone = [self](const SubmitResult &result) {
        if (!self)
            return;
        if (self->m_config.onDone)
            self->m_config.onDone(result, *self);
        else
            self->closePage(QVariant(true));
    };
    form.onChanged = [self](const QString &key, const Json &value) {
        if (self && self->m_config.onChanged)
            self->m_config.onChanged(key, value, *self);
    };
    m_form = new FormPanel(std::move(form));
    return m_form;
}

void ServerForm::update(const Json &data)
{
    if (!m_form)
        return;
    m_form->setInitial(initialOf(data));
    m_form->setFields(m_config.fields ? m_config.fields(data) : QList<FieldSpec>());
}
