/*
 * Lays out a switch with its label and makes the label act as part of the switch. The label's
 * mouse events pass through eventFilter, which turns a left click into a click of the switch.
 */
#include "widgets/forms/switch_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/zv_switch.h"

SwitchRow::SwitchRow(const QString &label, QWidget *parent) : SwitchRow(label, ZV::bodyLg(), parent) {}

SwitchRow::SwitchRow(const QString &label, const TextStyle &style, QWidget *parent)
    : QWidget(parent), m_label(new ElidedLabel(label, style, 2)), m_switch(new ZvSwitch)
{
    setObjectName(QStringLiteral("switchRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(spacing);
    // The label is a separate widget, so the switch needs the text as its own name for screen
    // readers; setLabel keeps the two equal.
    m_switch->setAccessibleName(label);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The label takes the width of its text and no more; what is left of the
    // line stays empty after it rather than between the two.
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->installEventFilter(this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void SwitchRow::setLabel(const QString &label)
{
    m_label->setText(label);
    m_switch->setAccessibleName(label);
}

bool SwitchRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease && m_switch->isEnabled()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The label still gets the release when the pointer was dragged off it, so this test lets
        // the user cancel a click that way.
        if (mouse->button() == Qt::LeftButton && m_label->rect().contains(mouse->position().toPoint())) {
            // click() takes the button's normal route, so its signals fire as for a click on the
            // switch itself.
            m_switch->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
