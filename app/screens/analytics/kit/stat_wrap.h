#pragma once

#include <QList>
#include <QWidget>

class FlowLayout;

namespace analytics {

// Key-figure tiles in rows that wrap, 12 pixels apart both ways, every tile
// `width` wide, in list order.
class StatWrap : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;

    // Takes ownership of the tiles.
    StatWrap(QList<QWidget *> tiles, double width, QWidget *parent = nullptr);

    const QList<QWidget *> &tiles() const { return m_tiles; }
    int tileWidth() const { return m_width; }

private:
    FlowLayout *m_flow;
    QList<QWidget *> m_tiles;
    int m_width;
};

} // namespace analytics
