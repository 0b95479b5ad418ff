#pragma once

#include <functional>

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

// A white surface with a light border and rounded corners around one child.
// With a tap action the whole card reacts to the pointer; taps on controls inside
// it (buttons) stay with those controls.
class ZvCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultPadding = 16;
    static constexpr int radius = 12;

    // Takes ownership of child, which may be null (set it later).
    explicit ZvCard(QWidget *child = nullptr, QMargins padding = QMargins(16, 16, 16, 16),
                    std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Replaces the child; the old one is deleted later (it may be emitting).
    void setChild(QWidget *child);
    QMargins padding() const { return m_padding; }
    void setPadding(QMargins padding);
    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(m_onTap); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QWidget *m_child = nullptr;
    QMargins m_padding;
    std::function<void()> m_onTap;
    bool m_pressed = false;
    bool m_hovered = false;
};
