/*
 * Builds the small widget trees that screens share. columnOf and rowOf put a margin-free layout on
 * a widget the caller already has; column and row do so on a new parentless box, from which the
 * headings, row lists and cards are put together. A part added to a box becomes its child, so
 * deleting the box deletes its parts.
 */
#include "widgets/frames/layouts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"

namespace layouts {

QVBoxLayout *columnOf(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *rowOf(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *column(const QList<QWidget *> &parts, int spacing)
{
    auto *box = new QWidget;
    QVBoxLayout *layout = columnOf(box, spacing);
    for (QWidget *part : parts)
        if (part)
            layout->addWidget(part);
    return box;
}

QWidget *row(const QList<QWidget *> &parts, int spacing, bool stretch)
{
    auto *box = new QWidget;
    QHBoxLayout *layout = rowOf(box, spacing);
    for (QWidget *part : parts)
        if (part)
            layout->addWidget(part);
    if (stretch)
        layout->addStretch(1);
    return box;
}

QWidget *titled(const QString &title, QWidget *part)
{
    return column({new ElidedLabel(title, ZV::titleLg(), 1), part}, 8);
}

QWidget *infoRows(const QList<std::pair<QString, QString>> &rows)
{
    QList<QWidget *> lines;
    for (const auto &[label, value] : rows)
        lines << new InfoRow(label, value);
    return column(lines);
}

ZvCard *card(const QString &heading, const QList<QWidget *> &rows)
{
    QList<QWidget *> parts;
    // With no heading no label is made, so the card starts at its first row without an 8-pixel gap
    // above it.
    if (!heading.isEmpty())
        parts << new ElidedLabel(heading, ZV::titleLg(), 1);
    parts << rows;
    return new ZvCard(column(parts, 8));
}

ZvCard *infoCard(const QString &heading, const QList<std::pair<QString, QString>> &rows)
{
    // The rows go to card one by one, which sets them 8 pixels apart; the single box infoRows
    // returns would keep them at 0.
    QList<QWidget *> lines;
    for (const auto &[label, value] : rows)
        lines << new InfoRow(label, value);
    return card(heading, lines);
}

ScrollBody *cardBody(QWidget *content, int maxWidth)
{
    // The 16 is the gap between parts, seen only once a caller adds another part under the card.
    auto *body = new ScrollBody(16, maxWidth);
    body->add(new ZvCard(content));
    return body;
}

} // namespace layouts
