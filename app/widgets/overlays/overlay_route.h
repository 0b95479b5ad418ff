#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// One modal entry of an OverlayLayer: a barrier over the whole window with one
// content widget centred on it. It opens and closes with a 180 ms transition in
// which the content fades in while growing from 92 % to full size (ease-out
// cubic). Tab stays inside the route; Escape and a tap on the barrier dismiss it
// when it is dismissible.
//
// A route is active from the moment it is pushed until it starts to close. It
// deletes itself after its exit transition, or at once (later in the event loop)
// when removed without one.
class OverlayRoute : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of content. maxContentWidth caps the content's width.
    explicit OverlayRoute(QWidget *content, int maxContentWidth = 560, QWidget *parent = nullptr);
    ~OverlayRoute() override;

    QWidget *content() const { return m_content; }
    void setBarrierColor(const QColor &color) { m_barrier = color; update(); }
    QColor barrierColor() const { return m_barrier; }
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool barrierDismissible() const { return m_dismissible; }
    void setBarrierLabel(const QString &label);
    // A soft shadow under the content: its colour, downward offset and blur.
    void setContentShadow(const QColor &color, int offsetY, int blur);
    // The focus the route takes when it opens (default: the content's first).
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }
    // The widget the route was opened from, with every widget above it up to
    // its window, kept so that the screen that opened the route can take it
    // away again after the opener itself has gone.
    void setOpener(QWidget *opener);
    // True when the route was opened from screen or from a widget inside it,
    // also through another route opened from there.
    bool openedWithin(const QWidget *screen) const;
    // Leaves the layer at once, unanswered, when the page it was opened from
    // (the nearest opener marked with OverlayLayer::markPage) goes. For a
    // dialog, which belongs to its page; an alert outlives the page it reports on.
    void followPage();

    bool isActive() const { return m_state == State::open || m_state == State::opening; }
    // True while an entry or exit transition runs.
    bool isAnimating() const;

    // Starts the entry transition; called by OverlayLayer::push.
    void open();
    // Leaves the layer with the exit transition. Does nothing when not active.
    void close();
    // Leaves the layer without a transition.
    void removeNow();

signals:
    // The route stopped being active (before any exit transition). Emitted once.
    void closed();
    // A tap on the barrier or Escape, when dismissible, right before closing.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    enum class State { idle, opening, open, closing, gone };
    QRect contentRect() const;
    void placeContent();
    void animate(qreal from, qreal to);
    void finishTransition();
    void leave();
    void restoreFocus();
    void dismiss();

    QWidget *m_content;
    int m_maxContentWidth;
    QColor m_barrier = QColor(0, 0, 0, 0x59);
    bool m_dismissible = true;
    QColor m_shadowColor;
    int m_shadowOffset = 0;
    int m_shadowBlur = 0;
    QImage m_shadow;
    QSize m_shadowFor;
    State m_state = State::idle;
    qreal m_progress = 0;
    QPixmap m_snapshot;
    QVariantAnimation *m_animation = nullptr;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_initialFocus;
    QList<QPointer<QWidget>> m_openers;
    bool m_pressedOnBarrier = false;
};
