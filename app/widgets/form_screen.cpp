/*
 * Lays out a scrolling page around one card, then runs the builder and makes its widget the card's
 * child. The page is in place before the builder gets it as context.
 */
#include "widgets/form_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "widgets/zv_card.h"

FormScreen::FormScreen(const QString &title, const Builder &builder, QWidget *parent)
    : SubPage({.title = title}, parent)
    , m_card(new ZvCard(nullptr, QMargins(16, 16, 16, 16)))
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(inner, "zvRole", QStringLiteral("page"));
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(24, 24, 24, 24);
    auto *row = new QHBoxLayout;
    m_card->setMaximumWidth(maxCardWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // In a body 1200 pixels wide the margins leave 1152: the card takes its maximum of 860 and the
    // stretch gets the other 292.
    row->addWidget(m_card, 1, Qt::AlignTop);
    row->addStretch(0);
    rows->addLayout(row);
    rows->addStretch(1);
    scroll->setWidget(inner);
    setBody(scroll);

    if (builder) {
        // The form may call close after the page is gone; the weak pointer makes that call do
        // nothing.
        QPointer self(this);
        m_form = builder(this, [self] {
            if (self)
                self->closePage(QVariant(true));
        });
        m_card->setChild(m_form);
    }
}
