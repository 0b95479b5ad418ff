#pragma once

#include "widgets/frames/zv_card.h"

class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace analytics {

// A titled card of a report: the title taking the free width and, at the end of
// its row, an optional control (a picker); 12 pixels below, the content.
class SectionCard : public ZvCard {
    Q_OBJECT
public:
    // Takes ownership of child and trailing; either may be null.
    SectionCard(const QString &title, QWidget *child, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QWidget *content() const { return m_content; }
    QWidget *trailing() const { return m_trailing; }
    // Replaces the content; the old one is deleted later (it may be emitting).
    void setContent(QWidget *child);
    // Replaces the control at the end of the title row in the same way.
    void setTrailing(QWidget *trailing);

private:
    ElidedLabel *m_title;
    QHBoxLayout *m_head;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QWidget *m_trailing = nullptr;
};

} // namespace analytics
