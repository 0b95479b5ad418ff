/*
 * Puts a caption and a close button in a row and paints the rounded pill behind them. The caption
 * is held twice, in the label and in the button's accessible name, so the constructor and
 * setCaption both write the two. A click goes straight out as removeRequested and changes nothing
 * here.
 */
#include "widgets/controls/removable_chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

RemovableChip::RemovableChip(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(new ElidedLabel(caption, ZV::bodyMd().withColor(ZV::body), 1)),
      m_close(new QToolButton)
{
    // Both children are created without a parent; adding them to this layout makes the chip own
    // them.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 6, 4);
    layout->setSpacing(4);
    m_caption->setMaximumWidth(maxCaptionWidth);
    layout->addWidget(m_caption, 0, Qt::AlignVCenter);
    const QString tip = QString::fromUtf16(removeLabel);
    m_close->setIcon(icons::icon(QStringLiteral("close"), ZV::muted));
    m_close->setIconSize(QSize(16, 16));
    m_close->setFixedSize(22, 22);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(tip);
    m_close->setAccessibleName(tip + u' ' + caption);
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_close, &QToolButton::clicked, this, &RemovableChip::removeRequested);
}

QString RemovableChip::caption() const
{
    return m_caption->text();
}

void RemovableChip::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_close->setAccessibleName(QString::fromUtf16(removeLabel) + u' ' + caption);
}

void RemovableChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the outline's outer half is not clipped: a height of 30 gives 29, with
    // end radii of 14.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ZV::border, 1));
    painter.setBrush(ZV::divider);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}
