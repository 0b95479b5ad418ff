#pragma once

#include <QColor>
#include <QWidget>

// The key of a legend line: a 10 by 10 square with rounded corners in one colour.
class LegendSwatch : public QWidget {
public:
    explicit LegendSwatch(const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
