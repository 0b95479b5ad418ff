#include "widgets/controls/status_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

namespace {

constexpr int hPadding = 10;
constexpr int vPadding = 3;

TextStyle chipStyle()
{
    return ZV::labelMd();
}

QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

StatusChip::StatusChip(const QString &label, Tone tone, QWidget *parent)
    : QWidget(parent), m_label(oneLine(label)), m_tone(tone)
{
    setFont(chipStyle().font());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

void StatusChip::setLabel(const QString &label)
{
    m_label = oneLine(label);
    m_width = -1;
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

void StatusChip::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

int StatusChip::widthFor(const QString &label)
{
    const QFontMetricsF metrics(chipStyle().font());
    // Only the start that the widest chip can show is made one line and measured.
    const int width = int(std::ceil(metrics.horizontalAdvance(oneLine(label.left(500))))) + 2 * hPadding;
    return qMin(width, 600);
}

QSize StatusChip::sizeHint() const
{
    // Measured once per label: a table asks its chips for their sizes at every pass.
    if (m_width < 0)
        m_width = widthFor(m_label);
    return {m_width, chipHeight()};
}

QSize StatusChip::minimumSizeHint() const
{
    return {2 * hPadding + 12, chipHeight()};
}

int StatusChip::chipHeight()
{
    return int(chipStyle().lineHeight) + 2 * vPadding;
}

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal radius = box.height() / 2;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, tone::background(m_tone));
    const TextStyle style = chipStyle();
    painter.setFont(style.font());
    painter.setPen(tone::text(m_tone));
    const QRectF textBox = box.adjusted(hPadding, 0, -hPadding, 0);
    const QString shown = ElidedLabel::elidedLine(m_label, style.font(), textBox.width());
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(textBox, shown, option);
}
