#pragma once

#include <functional>

#include "widgets/frames/sub_page.h"

class ZvCard;

// A SubPage holding one form in a card at most 860 pixels wide, at the top start
// corner of a scrolling body. The builder gets the page as context and a close
// function, which closes the page with the result true: the caller of
// resource_list::pushPage learns that the form was saved.
//
// The builder runs once, when the page is first shown, so that the page is by
// then inside the panel's tree and the builder may look up PageStack::of from
// its context. A builder that throws leaves the card with
// an error message instead of a form.
class FormScreen : public SubPage {
    Q_OBJECT
public:
    static constexpr int maxCardWidth = 860;
    using Builder = std::function<QWidget *(QWidget *context, std::function<void()> close)>;

    FormScreen(const QString &title, Builder builder, QWidget *parent = nullptr);

    // What the builder returned; null before the first show and when it returned nothing.
    QWidget *form() const { return m_form; }
    bool built() const { return m_built; }
    ZvCard *card() const { return m_card; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();

    ZvCard *m_card;
    Builder m_builder;
    QWidget *m_form = nullptr;
    bool m_built = false;
};
