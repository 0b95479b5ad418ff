#include "widgets/forms/form_screen.h"

#include <utility>

#include <QLabel>
#include <QPointer>

#include "widgets/forms/form_kit.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"

FormScreen::FormScreen(const QString &title, Builder builder, QWidget *parent)
    : SubPage({.title = title}, parent)
    , m_card(new ZvCard(nullptr, QMargins(16, 16, 16, 16)))
    , m_builder(std::move(builder))
{
    auto *scroll = new ScrollBody(0, maxCardWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scroll->add(m_card);
    setBody(scroll);
}

void FormScreen::showEvent(QShowEvent *event)
{
    SubPage::showEvent(event);
    if (!m_built)
        build();
}

void FormScreen::build()
{
    m_built = true;
    // Moved out: the builder runs once, and what it captured goes with it.
    const Builder builder = std::exchange(m_builder, nullptr);
    if (!builder)
        return;
    QPointer self(this);
    QWidget *form = nullptr;
    try {
        form = builder(this, [self] {
            if (self)
                self->closePage(QVariant(true));
        });
    } catch (const std::exception &error) {
        // Nothing may leave a show event; the page stays, with a message instead of the form.
        qWarning("FormScreen: the form could not be built: %s", error.what());
        auto *message = new QLabel(QString::fromUtf16(form_kit::unexpectedMessage));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        form = message;
    }
    if (!self)
        return;
    m_form = form;
    m_card->setChild(m_form);
}
