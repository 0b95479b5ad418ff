#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// An on/off switch: a white thumb on a primary track when on, on a field-coloured
// track when off. Checkable; click or Space toggles it.
class ZvSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZvSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The track colour for the current state, for tests and for painting.
    QColor trackColor() const;
    QColor thumbColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void animateTo(bool on);

    qreal m_position = 0;   // 0 off, 1 on
    QVariantAnimation *m_animation;
};
