/*
 * Stands in for a chart with one label of at most two lines. Equal stretches above and below
 * centre it in a fixed height, and reading or setting the text goes straight to that label.
 */
#include "widgets/charts/empty_chart.h"

#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

EmptyChart::EmptyChart(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(new ElidedLabel(text, ZV::bodyMd().withColor(ZV::hint), 2, this))
{
    setObjectName(QStringLiteral("emptyChart"));
    m_text->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->addStretch(1);
    column->addWidget(m_text);
    column->addStretch(1);
    setFixedHeight(120);
}

QString EmptyChart::text() const
{
    return m_text->text();
}

void EmptyChart::setText(const QString &text)
{
    m_text->setText(text);
}
