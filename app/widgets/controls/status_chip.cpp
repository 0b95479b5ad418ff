#include "widgets/controls/status_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/shaped_text_cache.h"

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

// Only the start that the widest chip can show is made one line and measured.
constexpr qsizetype measuredLength = 500;

struct AdvanceKey {
    QString text;
    QFont font;
    bool operator==(const AdvanceKey &other) const = default;
};

size_t qHash(const AdvanceKey &key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font); }

// The advance of a label's measured start in the chip's font. A table builds a
// chip per row from a few labels and asks each for its width, then paints it:
// each label is measured once (see shaped_text_cache.h).
qreal labelAdvance(const QString &label)
{
    thread_local shaped_text::Kept<AdvanceKey, qreal> kept;
    const AdvanceKey key{oneLine(label.left(measuredLength)), chipStyle().font()};
    if (const qreal *known = kept.find(key))
        return *known;
    shaped_text::countLayout(key.text.size());
    const qreal advance = QFontMetricsF(key.font).horizontalAdvance(key.text);
    kept.keep(key, advance);
    return advance;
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
    const int width = int(std::ceil(labelAdvance(label))) + 2 * hPadding;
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
    // A label the box holds is shown as it is (what eliding it would give),
    // without shaping it again to find out.
    const bool whole = m_label.size() <= qMin(measuredLength, qsizetype(textBox.width()))
                       && labelAdvance(m_label) <= textBox.width();
    const QString shown = whole ? m_label : ElidedLabel::elidedLine(m_label, style.font(), textBox.width());
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    shaped_text::drawLine(painter, textBox, shown, option);
}
