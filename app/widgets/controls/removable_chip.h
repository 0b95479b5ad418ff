#pragma once

#include <QWidget>

class ElidedLabel;
class QToolButton;

// A small pill with a plain-text caption and a close button, for one item of
// a list the user built (an attached file). Pressing the button emits
// removeRequested; the owner removes the chip, the chip never deletes itself.
class RemovableChip : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t removeLabel[] = u"إزالة";
    static constexpr int maxCaptionWidth = 260;

    explicit RemovableChip(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);
    QToolButton *closeButton() const { return m_close; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_caption;
    QToolButton *m_close;
};
