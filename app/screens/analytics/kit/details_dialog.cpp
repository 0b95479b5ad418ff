/*
 * Lays out a title row with a close button over a scrolling body, and derives the dialog's height
 * from its width. The button and outside callers go through close(), while the destructor covers a
 * dialog that goes away unclosed. Both paths share m_closed, which keeps closed() from being
 * emitted again.
 */
#include "screens/analytics/kit/details_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {
constexpr int titleGap = 12;
}

// A null body becomes an empty widget, so the other methods use m_body without a check.
DetailsDialog::DetailsDialog(const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(title, ZV::titleLg(), 2))
    , m_close(buttons::icon(u"close"_s, QString::fromUtf16(closeTip)))
    , m_scroll(new QScrollArea)
    , m_body(body ? body : new QWidget)
{
    setObjectName(u"details-dialog"_s);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_close->setObjectName(u"details-close"_s);
    m_scroll->setObjectName(u"details-body"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    // Must come after setWidget(), which turns the body's background filling on.
    m_body->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(m_title, 1, Qt::AlignVCenter);
    head->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(titleGap);
    column->addWidget(m_scroll, 1);
    connect(m_close, &QToolButton::clicked, this, &DetailsDialog::close);
}

DetailsDialog::~DetailsDialog()
{
    // The flag is set before the signal, so a handler that asks isClosed() gets true. Handlers run
    // while the dialog is being destroyed and must not keep it.
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

QList<DetailsDialog *> DetailsDialog::openIn(QWidget *context)
{
    return modal::openIn<DetailsDialog>(context, &DetailsDialog::isClosed);
}

void DetailsDialog::close()
{
    if (modal::finish(this, m_closed))
        emit closed();
}

QString DetailsDialog::title() const
{
    return m_title->text();
}

QSize DetailsDialog::sizeHint() const
{
    return {maxWidth, heightForWidth(maxWidth)};
}

int DetailsDialog::heightForWidth(int width) const
{
    // At width 820 the inner width is 772. The 8 below repeats the spacing of the title row and
    // has to change with it.
    const int inner = std::max(0, width - 2 * padding);
    const int head = std::max(m_title->heightForWidth(inner - m_close->sizeHint().width() - 8),
                              m_close->sizeHint().height());
    const int body = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    // With a head of 32 and a body of 200 this is 48 + 32 + 12 + 200 = 292; a body of 900 would
    // give 992 and is held at 640, where it scrolls. A plain widget without a layout hints a
    // height of -1, counted as 0.
    return std::min(maxHeight, 2 * padding + head + titleGap + std::max(0, body));
}

void DetailsDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

} // namespace analytics
