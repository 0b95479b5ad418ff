/*
 * Places a title, an optional subtitle and a wrapping group of actions by hand, with no layout on
 * the header itself. arrange works out the rectangles and the height for a given width without
 * moving a widget. relayout applies them at the current width, while heightForWidth and sizeHint
 * take only the height, so the size asked for and the places given come from the same sums.
 * Changed texts, actions, size or direction all lead back to relayout.
 */
#include "widgets/frames/page_header.h"

#include <QEvent>
#include <QStyle>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"

namespace {

constexpr int sidePadding = 24;
constexpr int topPadding = 24;
constexpr int bottomPadding = 16;
constexpr int titleGap = 16;      // between the title block and the actions
constexpr int subtitleGap = 4;

} // namespace

PageHeader::PageHeader(const QString &title, const QString &subtitle, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent),
      m_title(new ElidedLabel(title, ZV::headlineMd(), 2, this)),
      m_subtitle(new ElidedLabel(subtitle, ZV::bodySm(), 2, this)),
      m_group(new QWidget(this)),
      m_flow(new FlowLayout(m_group, 8, 8))
{
    m_flow->setRowAlignment(Qt::AlignTrailing);
    m_subtitle->setVisible(!subtitle.isEmpty());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setActions(std::move(actions));
}

QString PageHeader::title() const
{
    return m_title->text();
}

void PageHeader::setTitle(const QString &title)
{
    m_title->setText(title);
    relayout();
}

QString PageHeader::subtitle() const
{
    return m_subtitle->text();
}

void PageHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    relayout();
}

void PageHeader::setActions(QList<QWidget *> actions)
{
    // Only actions missing from the new list are deleted. From A, B to B, C: A goes, B stays alive
    // and C is new.
    for (QWidget *old : std::as_const(m_actions)) {
        if (actions.contains(old))
            continue;
        m_flow->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The kept ones leave the flow as well, so adding them again below gives the order of the new
    // list.
    for (QWidget *kept : std::as_const(m_actions))
        m_flow->removeWidget(kept);
    m_actions.clear();
    for (QWidget *action : actions)
        addAction(action);
    relayout();
}

void PageHeader::addAction(QWidget *action)
{
    if (!action)
        return;
    m_flow->addWidget(action);
    // Adding to a layout does not bring back a widget that was hidden explicitly, so it is shown
    // here.
    action->show();
    m_actions << action;
    relayout();
}

PageHeader::Geometry PageHeader::arrange(int width) const
{
    Geometry geometry;
    // At width 648 the content is 600. A group that asks for 500 gets 450, and the title gets 600
    // - 450 - 16 = 134. Below 48 pixels the content stays at 0 instead of going negative.
    const int content = qMax(0, width - 2 * sidePadding);
    int groupWidth = 0;
    if (!m_actions.isEmpty())
        groupWidth = qMin(m_flow->sizeHint().width(), content * 3 / 4);
    const int gap = groupWidth > 0 ? titleGap : 0;
    const int titleWidth = qMax(0, content - groupWidth - gap);

    int titleBlock = m_title->heightForWidth(titleWidth);
    geometry.title = QRect(sidePadding, topPadding, titleWidth, titleBlock);
    // isVisibleTo ignores whether the header itself is on screen, so the height is right before
    // the first show too.
    if (m_subtitle->isVisibleTo(this)) {
        const int subtitleHeight = m_subtitle->heightForWidth(titleWidth);
        geometry.subtitle = QRect(sidePadding, topPadding + titleBlock + subtitleGap, titleWidth, subtitleHeight);
        // From here the block spans both texts, and the actions are centred against that.
        titleBlock += subtitleGap + subtitleHeight;
    }
    int groupHeight = 0;
    if (groupWidth > 0) {
        groupHeight = m_flow->heightForWidth(groupWidth);
        // The actions line up with the middle of the title block when it is taller.
        const int top = topPadding + qMax(0, (titleBlock - groupHeight) / 2);
        geometry.group = QRect(sidePadding + content - groupWidth, top, groupWidth, groupHeight);
    }
    // The taller side decides: a title block of 60 beside a group of 88 gives 24 + 88 + 16 = 128.
    geometry.height = topPadding + qMax(titleBlock, groupHeight) + bottomPadding;

    // The rectangles above run from the start edge; mirror them for the direction.
    const QRect area(0, 0, width, geometry.height);
    geometry.title = QStyle::visualRect(layoutDirection(), area, geometry.title);
    if (!geometry.subtitle.isNull())
        geometry.subtitle = QStyle::visualRect(layoutDirection(), area, geometry.subtitle);
    if (!geometry.group.isNull())
        geometry.group = QStyle::visualRect(layoutDirection(), area, geometry.group);
    return geometry;
}

void PageHeader::relayout()
{
    const Geometry geometry = arrange(width());
    m_title->setGeometry(geometry.title);
    m_subtitle->setGeometry(geometry.subtitle);
    m_group->setVisible(!m_actions.isEmpty());
    if (!geometry.group.isNull())
        m_group->setGeometry(geometry.group);
    // The height may have changed with the content, so the parent layout has to ask for it again.
    updateGeometry();
}

QSize PageHeader::sizeHint() const
{
    // A title of 200 and actions of 100 need 48 + 200 + 16 + 100 = 364, which is raised to 480.
    const int width = qMax(480, 2 * sidePadding + m_title->sizeHint().width() + titleGap + m_flow->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize PageHeader::minimumSizeHint() const
{
    // Only the padding counts, 48 by 40, so a long title does not keep the window from getting
    // narrower.
    return {2 * sidePadding, topPadding + bottomPadding};
}

int PageHeader::heightForWidth(int width) const
{
    return arrange(width).height;
}

bool PageHeader::event(QEvent *event)
{
    // Without a layout of its own, the header itself receives the request Qt posts when a child's
    // size hint changes, and has to place the children again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange)
        relayout();
    return QWidget::event(event);
}

void PageHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}
