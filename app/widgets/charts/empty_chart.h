#pragma once

#include <QWidget>

class ElidedLabel;

// What a chart shows without data: its text centred in an area 120 high, in
// the body size and a grey tone. Plain text.
class EmptyChart : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChart(const QString &text, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

private:
    ElidedLabel *m_text;
};
