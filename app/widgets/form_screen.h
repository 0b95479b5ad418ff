#pragma once

#include <functional>

#include "widgets/sub_page.h"

class ZvCard;

// A SubPage holding one form in a card at most 860 pixels wide, at the top start
// corner of a scrolling body. The builder gets the page as context and a close
// function, which closes the page with the result true: the caller of
// resource_list::pushPage learns that the form was saved.
class FormScreen : public SubPage {
    Q_OBJECT
public:
    static constexpr int maxCardWidth = 860;
    using Builder = std::function<QWidget *(QWidget *context, std::function<void()> close)>;

    FormScreen(const QString &title, const Builder &builder, QWidget *parent = nullptr);

    // What the builder returned; null when it returned nothing.
    QWidget *form() const { return m_form; }
    ZvCard *card() const { return m_card; }

private:
    ZvCard *m_card;
    QWidget *m_form = nullptr;
};
