#include "widgets/overlays/reason_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>
#include <QCoroTimer>

#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

ReasonDialog::ReasonDialog(const QString &title, const QString &hint, const QString &confirmLabel, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(title, ZV::titleLg(), 2))
    , m_field(new QPlainTextEdit)
    , m_cancel(buttons::text(QString::fromUtf16(cancelLabel)))
    , m_confirm(buttons::filled(confirmLabel))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_field->setPlaceholderText(hint);
    m_field->setTabChangesFocus(true);
    const QFontMetrics metrics(m_field->font());
    m_field->setFixedHeight(metrics.lineSpacing() * 3 + 24);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(m_title);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { answer(m_field->toPlainText()); });
}

ReasonDialog::~ReasonDialog()
{
    if (!m_answered) {
        m_answered = true;
        emit answered(std::nullopt);
    }
}

void ReasonDialog::answer(std::optional<QString> text)
{
    if (m_answered)
        return;
    m_answered = true;
    if (auto *route = qobject_cast<OverlayRoute *>(parentWidget()))
        route->close();
    emit answered(std::move(text));
}

QString ReasonDialog::title() const
{
    return m_title->text();
}

QList<ReasonDialog *> ReasonDialog::openIn(QWidget *context)
{
    QList<ReasonDialog *> open;
    if (OverlayLayer *layer = OverlayLayer::of(context)) {
        for (OverlayRoute *route : layer->routes())
            if (auto *dialog = qobject_cast<ReasonDialog *>(route->content()); dialog && !dialog->isAnswered())
                open << dialog;
    }
    return open;
}

void ReasonDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, Qt::white);
}

namespace reason_dialog {

QCoro::Task<std::optional<QString>> askReason(QWidget *context, QString title, QString hint, QString confirmLabel)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    auto *dialog = new ReasonDialog(title, hint, confirmLabel);
    auto *route = new OverlayRoute(dialog, ReasonDialog::maxWidth);
    route->setObjectName(u"reason-route"_s);
    route->setBarrierColor(QColor(0, 0, 0, 0x8A));
    route->setBarrierDismissible(true);
    route->setBarrierLabel(u"إغلاق"_s);
    route->setContentShadow(QColor::fromRgba(0x330B1C30u), 12, 32);
    route->setInitialFocus(dialog->field());
    QObject::connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->answer(std::nullopt); });
    // A latch of our own: a signal wait never resumes once its sender is gone.
    QTimer latch;
    latch.setSingleShot(true);
    std::optional<QString> text;
    QObject::connect(dialog, &ReasonDialog::answered, &latch, [&latch, &text](std::optional<QString> answer) {
        text = std::move(answer);
        latch.start(0);
    });
    layer->push(route);
    co_await qCoro(&latch, &QTimer::timeout);
    if (text)
        *text = text->trimmed();
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace reason_dialog
