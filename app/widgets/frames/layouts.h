#pragma once

#include <utility>

#include <QList>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class ScrollBody;
class ZvCard;

// The small layouts the screens repeat, made in one call: a column or a row of
// parts without margins, label and value rows, a card with a heading, a page
// body of one card. Null parts are left out. The caller owns what comes back.
namespace layouts {

// A layout without margins set on `owner`, for parts added later.
QVBoxLayout *columnOf(QWidget *owner, int spacing = 0);
QHBoxLayout *rowOf(QWidget *owner, int spacing = 0);

// The parts one under the other, `spacing` pixels apart.
QWidget *column(const QList<QWidget *> &parts, int spacing = 0);
// The parts side by side from the start side; with `stretch` the free width
// goes after them, else to the parts.
QWidget *row(const QList<QWidget *> &parts, int spacing = 0, bool stretch = false);

// A section of a page: the part under its heading (the large title), 8 pixels apart.
QWidget *titled(const QString &title, QWidget *part);

// Label and value rows (InfoRow, "—" for an empty value), one under the other.
QWidget *infoRows(const QList<std::pair<QString, QString>> &rows);

// A card with an optional heading above its rows, 8 pixels apart.
ZvCard *card(const QString &heading, const QList<QWidget *> &rows);
// A card of label and value rows.
ZvCard *infoCard(const QString &heading, const QList<std::pair<QString, QString>> &rows);

// The body of a page that is one card around `content`: a scrolling body held
// to the start side, at most `maxWidth` wide.
ScrollBody *cardBody(QWidget *content, int maxWidth);

} // namespace layouts
