/*
 * A proxy style that steps in at a few points and leaves the rest to its base. Focus frames are
 * replaced by a ring whose place, radius and colour follow the widget's "variant" property, and
 * shortcut underlines are switched off. Polishing a widget also hands it to the one ValueSelection
 * filter the style owns and turns an editable text view's document to the widget's direction;
 * unpolishing takes the filter off again.
 */
#include "theme/ds/zv_style.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>

#include "theme/ds/value_selection.h"
#include "theme/ds/zv.h"

namespace {

constexpr qreal ringWidth = 2.0;
constexpr qreal buttonRadius = 8.0;

bool isFilled(const QWidget *widget)
{
    return widget && widget->property("variant").toString() == QLatin1String("filled");
}

// The corner radius a focused control is drawn with: chips and round icon
// buttons are pills, everything else has the buttons' radius.
qreal radiusOf(const QWidget *widget, const QRectF &box)
{
    const QString variant = widget ? widget->property("variant").toString() : QString();
    // Half the shorter side: 16 for a 32x32 icon button, 14 for an 80x28 chip.
    if (variant == QLatin1String("chip") || variant == QLatin1String("icon"))
        return std::min(box.width(), box.height()) / 2;
    return buttonRadius;
}

void drawRing(QPainter *painter, const QRectF &box, qreal radius, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, ringWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the width and the whole stroke stays
    // inside the box. The radius shrinks with it: 8 at the outer edge is 7 along the path.
    const qreal half = ringWidth / 2;
    const QRectF inner = box.adjusted(half, half, -half, -half);
    painter->drawRoundedRect(inner, std::max<qreal>(0, radius - half), std::max<qreal>(0, radius - half));
    painter->restore();
}

// A plain-text layout takes its lines' alignment as it is given, unmirrored:
// give it the start side of the widget's direction, as a one-line field has it.
void applyDirection(QTextDocument *document, Qt::LayoutDirection direction)
{
    if (!document)
        return;
    QTextOption option = document->defaultTextOption();
    // AlignLeading resolves to the right for a right-to-left direction and to the left otherwise.
    const Qt::Alignment start = QStyle::visualAlignment(direction, Qt::AlignLeading);
    const Qt::Alignment vertical = option.alignment() & Qt::AlignVertical_Mask;
    // Setting the option lays the document out again, so a repeated polish stops here when nothing
    // would change.
    if (option.textDirection() == direction && (option.alignment() & Qt::AlignHorizontal_Mask) == start)
        return;
    option.setTextDirection(direction);
    // setAlignment replaces both axes, so the vertical part is carried over.
    option.setAlignment(start | vertical);
    document->setDefaultTextOption(option);
}

} // namespace

// The filter is a child of the style and is deleted with it.
ZvStyle::ZvStyle(QStyle *base) : QProxyStyle(base), m_valueSelection(new ValueSelection(this)) {}

void ZvStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // Fields and drop-downs show focus by their own 2-pixel border; a
        // button by a ring along its edge.
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
            button && (qobject_cast<const QPushButton *>(button) || button->inherits("QToolButton"))) {
            // The button's own rectangle, not option->rect, so that the ring follows the widget's
            // edge.
            const QRectF box = button->rect();
            const qreal radius = radiusOf(button, box);
            if (isFilled(button)) {
                // On a filled button the ring is white and sits 2 pixels in, with fill showing on
                // both sides. A 100x36 button gives a 96x32 box, and a radius of 8 becomes 6 to
                // keep the corners parallel.
                const qreal inset = ringWidth;
                drawRing(painter, box.adjusted(inset, inset, -inset, -inset), radius - inset, Qt::white);
            } else {
                drawRing(painter, box, radius, ZV::primary);
            }
            return;
        }
        // Other widgets get a ring only when the focus came by keyboard; otherwise nothing is
        // drawn, and the base style is not asked either.
        if (option->state & State_KeyboardFocusChange)
            drawRing(painter, QRectF(option->rect), buttonRadius / 2, ZV::primary);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ZvStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                       QStyleHintReturn *returnData) const
{
    // Only the underline goes; the shortcuts themselves still work.
    if (hint == SH_UnderlineShortcut)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ZvStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    m_valueSelection->watch(widget);
    // The direction is read at this moment, so a document set later keeps its own until the next
    // polish. QTextBrowser is a QTextEdit too and has to be excluded by name.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        applyDirection(plain->document(), plain->layoutDirection());
    else if (auto *rich = qobject_cast<QTextEdit *>(widget); rich && !qobject_cast<QTextBrowser *>(widget))
        applyDirection(rich->document(), rich->layoutDirection());
}

void ZvStyle::unpolish(QWidget *widget)
{
    m_valueSelection->unwatch(widget);
    QProxyStyle::unpolish(widget);
}
