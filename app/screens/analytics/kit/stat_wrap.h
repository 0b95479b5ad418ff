#pragma once

#include <QList>
#include <QWidget>

class FlowLayout;

namespace analytics {

// Key-figure tiles in rows that wrap, 12 pixels apart both ways, in list
// order: as many to a row as tiles `width` wide fit, all of one width sharing
// the whole row (a row never leaves a third of the width empty).
class StatWrap : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;

    // Takes ownership of the tiles.
    StatWrap(QList<QWidget *> tiles, double width, QWidget *parent = nullptr);

    const QList<QWidget *> &tiles() const { return m_tiles; }
    // The least a tile is.
    int tileWidth() const { return m_width; }

private:
    FlowLayout *m_flow;
    QList<QWidget *> m_tiles;
    int m_width;
};

} // namespace analytics
