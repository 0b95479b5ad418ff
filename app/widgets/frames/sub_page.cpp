/*
 * Builds a page from a bar (back button, title over subtitle, actions), a divider and a body that
 * can be exchanged. The main layout ends in the body or, without one, a stretch, and setBody swaps
 * that last item. Actions are held by QPointer, so one deleted elsewhere drops out of actions().
 * Leaving goes through the nearest PageStack, which decides whether this page can be closed.
 */
#include "widgets/frames/sub_page.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/divider.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/page_stack.h"

SubPage::SubPage(Config config, QWidget *parent)
    : QWidget(parent)
    , m_back(buttons::icon(QStringLiteral("arrow_forward"), QString::fromUtf16(backLabel)))
    , m_title(new ElidedLabel(config.title, ZV::headlineSm(), 1))
    , m_subtitle(new ElidedLabel(config.subtitle, ZV::bodySm(), 1))
    , m_bar(new QHBoxLayout)
    , m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, "zvRole", QStringLiteral("page"));

    auto *bar = new QWidget(this);
    bar->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(bar, "zvRole", QStringLiteral("surface"));
    bar->setLayout(m_bar);
    m_bar->setContentsMargins(16, 12, 16, 12);
    m_bar->setSpacing(8);
    m_bar->addWidget(m_back, 0, Qt::AlignVCenter);
    // The lambda drops the checked flag that clicked carries, so it cannot end up as the page's
    // result.
    connect(m_back, &QToolButton::clicked, this, [this] { closePage(); });

    auto *heading = new QVBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    m_subtitle->setVisible(!config.subtitle.isEmpty());
    // The heading takes the spare width, which pushes the actions to the end of the bar.
    m_bar->addLayout(heading, 1);
    for (QWidget *action : config.actions)
        addAction(action);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(bar);
    m_layout->addWidget(new Divider(Qt::Horizontal, this));
    // Holds the body's place: setBody takes off the last item, which would otherwise be the
    // divider.
    m_layout->addStretch(1);
    setBody(config.body);
}

void SubPage::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SubPage::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SubPage::title() const
{
    return m_title->text();
}

QString SubPage::subtitle() const
{
    return m_subtitle->text();
}

void SubPage::setBody(QWidget *body)
{
    // Going on with the same widget would schedule the body for deletion and then add it again.
    if (body == m_body)
        return;
    QLayoutItem *last = m_layout->takeAt(m_layout->count() - 1);
    // A stretch has no widget, so the second test keeps null from matching null when there was no
    // body.
    if (last && last->widget() == m_body && m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // This frees only the layout's item; the old body is a separate object, deleted from the event
    // loop.
    delete last;
    m_body = body;
    if (m_body)
        m_layout->addWidget(m_body, 1);
    else
        m_layout->addStretch(1);
}

void SubPage::addAction(QWidget *action)
{
    if (!action)
        return;
    m_bar->addWidget(action, 0, Qt::AlignVCenter);
    m_actions << action;
}

void SubPage::setActions(QList<QWidget *> actions)
{
    for (const QPointer<QWidget> &old : std::as_const(m_actions)) {
        if (old && !actions.contains(old.data())) {
            m_bar->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    m_actions.clear();
    for (QWidget *action : actions) {
        // A kept action is taken out first, so it goes back in at its place in the new list.
        m_bar->removeWidget(action);
        addAction(action);
    }
}

QList<QWidget *> SubPage::actions() const
{
    QList<QWidget *> alive;
    for (const QPointer<QWidget> &action : m_actions) {
        if (action)
            alive << action;
    }
    return alive;
}

void SubPage::closePage(std::optional<QVariant> result)
{
    // On a first page or outside a stack nothing happens and the result is dropped. Otherwise the
    // page is deleted later, so a click handler running in it can finish.
    if (PageStack *stack = PageStack::of(this); stack && stack->canClose(this))
        stack->close(this, std::move(result));
}
