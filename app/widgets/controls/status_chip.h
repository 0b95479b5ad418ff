#pragma once

#include <QWidget>

#include "widgets/controls/tone.h"

// A pill with a one-line label in the tone's colours. The label is plain text.
class StatusChip : public QWidget {
    Q_OBJECT
public:
    explicit StatusChip(const QString &label, Tone tone = Tone::neutral, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);

    // The width a chip needs to show `label` whole.
    static int widthFor(const QString &label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static int chipHeight();

    QString m_label;
    Tone m_tone;
    mutable int m_width = -1;   // widthFor(m_label), once asked
};
