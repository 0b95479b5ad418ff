#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling body of a page: a column on the page colour with 24 pixels of
// space on every side, its parts stacked from the top (stretched to the width,
// or held to the start side when the body has a maximum width), the rest of the
// height left empty. The scroll position is the user's: replacing the parts
// keeps it where the new content allows.
class ScrollBody : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int padding = 24;

    // maxWidth 0: the parts take the whole width.
    explicit ScrollBody(int spacing = 16, int maxWidth = 0, QWidget *parent = nullptr);

    // Takes ownership; the part goes under the ones already there.
    void add(QWidget *part);
    // Deletes the parts (later: one may be emitting).
    void clear();
    QList<QWidget *> parts() const;
    QWidget *canvas() const { return m_canvas; }

private:
    QWidget *m_canvas;
    QWidget *m_column;
    QVBoxLayout *m_parts;
};
