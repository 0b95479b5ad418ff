#include "widgets/controls/shaped_text_cache.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace shaped_text {

namespace {

std::atomic<int> generation{0};
thread_local Work counted;

struct LineKey {
    QString text;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const LineKey &other) const = default;
};

size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, int(key.direction));
}

// A few screens of table cells and labels.
constexpr qsizetype shapedCharacters = 60'000;
// As wide as drawText makes a line that does not wrap (its layout bounds it
// to the widest line it can hold): the line keeps its natural order and width.
constexpr qreal unboundedWidth = 0x01000000;

// The text laid out on one line at the start of its layout, shaped and kept
// shaped (with the cache on, ending the layout keeps the glyphs).
std::shared_ptr<const QTextLayout> shapedLine(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    thread_local Kept<LineKey, std::shared_ptr<const QTextLayout>> kept(shapedCharacters);
    const LineKey key{text, font, direction};
    if (const auto *known = kept.find(key))
        return *known;
    countLayout(text.size());
    countLines();
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    // Aligned in the box by the caller, as drawText does: never twice.
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(unboundedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    kept.keep(key, layout);
    return layout;
}

// Text that drawText reads otherwise than as one plain line: breaks, tabs,
// length variants (U+009C), or a font with lines of its own.
bool drawnAsIs(const QString &text, const QFont &font)
{
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c.unicode() == 0x9c
               || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace

int fontGeneration()
{
    static std::once_flag followed;
    std::call_once(followed, [] {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { ++generation; });
    });
    return generation.load(std::memory_order_relaxed);
}

Work work()
{
    return counted;
}

void countLayout(qsizetype characters)
{
    ++counted.layouts;
    counted.characters += characters;
}

void countLines(qsizetype lines)
{
    counted.lines += lines;
}

qreal lineAdvance(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    if (text.isEmpty())
        return 0;
    const QTextLine line = shapedLine(text, font, direction)->lineAt(0);
    return line.isValid() ? line.horizontalAdvance() : 0;
}

void drawLine(QPainter &painter, const QRectF &box, const QString &text, const QTextOption &option)
{
    if (text.isEmpty())
        return;
    const QFont font = painter.font();
    const Qt::LayoutDirection direction = option.textDirection();
    // Kept glyphs are those of the screen: a printer or a recording draws as it would.
    const QPaintDevice *device = painter.device();
    const bool screen = device
                        && (device->devType() == QInternal::Widget || device->devType() == QInternal::Image
                            || device->devType() == QInternal::Pixmap);
    if (!screen || direction == Qt::LayoutDirectionAuto || option.wrapMode() != QTextOption::NoWrap
        || !drawnAsIs(text, font)) {
        painter.drawText(box, text, option);
        return;
    }
    const std::shared_ptr<const QTextLayout> layout = shapedLine(text, font, direction);
    const QTextLine line = layout->lineAt(0);
    if (!line.isValid())
        return;
    const Qt::Alignment alignment = QStyle::visualAlignment(direction, option.alignment());
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal top = 0;
    if (alignment & Qt::AlignBottom)
        top = box.height() - height;
    else if (alignment & Qt::AlignVCenter)
        top = (box.height() - height) / 2;
    qreal boundsLeft = 0;
    if (alignment & Qt::AlignRight)
        boundsLeft = box.width() - width;
    else if (alignment & Qt::AlignHCenter)
        boundsLeft = (box.width() - width) / 2;
    // Placed and clipped as drawText does: the bounds by the natural width, the
    // line by its advance.
    const bool clip = !box.contains(QRectF(box.x() + boundsLeft, box.y() + top, width, height));
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    qreal left = 0;
    if (alignment & Qt::AlignRight)
        left = box.width() - line.horizontalAdvance();
    else if (alignment & Qt::AlignHCenter)
        left = (box.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(box.x() + left, box.y() + top));
    if (clip)
        painter.restore();
}

} // namespace shaped_text
