/*
 * Builds a titled card whose content and title-row control can each be swapped while it is on
 * screen. The constructor sets up the column and the head row first, then fills both slots through
 * the same setters that later callers use, so setTrailing and setContent need those layouts to
 * exist.
 */
#include "screens/analytics/kit/section_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

namespace analytics {

SectionCard::SectionCard(const QString &title, QWidget *child, QWidget *trailing, QWidget *parent)
    : ZvCard(nullptr, QMargins(16, 16, 16, 16), {}, parent)
    , m_title(new ElidedLabel(title, ZV::titleMd(), 2))
{
    setObjectName(QStringLiteral("sectionCard"));
    auto *inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_head = new QHBoxLayout;
    m_head->setContentsMargins(0, 0, 0, 0);
    m_head->setSpacing(12);
    m_head->addWidget(m_title, 1, Qt::AlignVCenter);
    m_column->addLayout(m_head);
    setTrailing(trailing);
    setChild(inner);
    setContent(child);
}

QString SectionCard::title() const
{
    return m_title->text();
}

void SectionCard::setContent(QWidget *child)
{
    // Stops here for the widget already held: going on would schedule it for deletion and then add
    // it back.
    if (child == m_content)
        return;
    if (m_content) {
        m_column->removeWidget(m_content);
        // Hidden now because deleteLater waits for the event loop, and until then the old widget
        // would still be drawn.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = child;
    if (child)
        m_column->addWidget(child);
}

void SectionCard::setTrailing(QWidget *trailing)
{
    if (trailing == m_trailing)
        return;
    if (m_trailing) {
        m_head->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing)
        m_head->addWidget(trailing, 0, Qt::AlignVCenter);
}

} // namespace analytics
