#include "widgets/frames/stat_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

namespace {

// The 44 by 44 rounded square with the tile's icon.
class IconBadge : public QWidget {
public:
    IconBadge(const QString &icon, const QColor &color, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_color(color)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.10f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, fill);
        const QPixmap glyph = icons::pixmap(m_icon, m_color, 24, devicePixelRatioF());
        if (!glyph.isNull())
            painter.drawPixmap(QPoint((width() - 24) / 2, (height() - 24) / 2), glyph);
    }

private:
    QString m_icon;
    QColor m_color;
};

// The value: a figure cut with an ellipsis hides digits, so a long amount in
// a narrow tile is written smaller instead (down to 16 pixels), on the same
// line height so that tiles side by side stay aligned. Only past that is it cut.
class FigureLabel : public ElidedLabel {
public:
    FigureLabel(const QString &text, QWidget *parent = nullptr) : ElidedLabel(text, ZV::kpi(), 1, parent) {}

    void fit()
    {
        constexpr qreal smallest = 16;
        TextStyle style = ZV::kpi();
        style.color = textStyle().color;
        const int width = contentsRect().width();
        if (width > 0 && !text().isEmpty()) {
            const QString flat = flattened(text());
            const Qt::LayoutDirection direction = directionFor(flat, layoutDirection());
            while (style.size > smallest && layOut(flat, style, 1, width, direction).elided)
                style.size -= 1;
        }
        if (textStyle().size != style.size)
            setTextStyle(style);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ElidedLabel::resizeEvent(event);
        fit();
    }
};

} // namespace

StatTile::StatTile(const QString &label, const QString &value, const QString &icon, const QColor &color, QWidget *parent)
    : ZvCard(nullptr, QMargins(16, 16, 16, 16), {}, parent),
      m_color(color),
      m_label(new ElidedLabel(label, ZV::bodySm(), 1)),
      m_value(new FigureLabel(value))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconBadge(icon, color, content), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_label);
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    setChild(content);
}

void StatTile::setLabel(const QString &label)
{
    m_label->setText(label);
}

void StatTile::setValue(const QString &value)
{
    m_value->setText(value);
    // Resizes refit the figure by themselves; a new text needs it now.
    static_cast<FigureLabel *>(m_value)->fit();
}

TextStyle StatTile::valueStyle() const
{
    return m_value->textStyle();
}

QString StatTile::label() const
{
    return m_label->text();
}

QString StatTile::value() const
{
    return m_value->text();
}
