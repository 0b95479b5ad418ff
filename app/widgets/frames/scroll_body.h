#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling body of a page: a column on the page colour with 24 pixels of
// space on every side, its parts stacked from the top (stretched to the width,
// or held to the start side when the body has a maximum width), the rest of the
// height left empty. The scroll position is the user's: replacing the parts
// keeps it where the new content allows, and a focused widget that is disabled
// (a button while its action runs) or hidden (a line a reload rebuilds) leaves
// it where it is as its focus passes on; a focus moved by the keyboard still
// brings its widget into view.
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

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *m_canvas;
    QWidget *m_column;
    QVBoxLayout *m_parts;
};
