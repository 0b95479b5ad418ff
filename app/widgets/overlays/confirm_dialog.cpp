#include "widgets/overlays/confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

ConfirmDialog::ConfirmDialog(const QString &confirmLabel, const QString &message, const QString &title, bool danger,
                             QWidget *parent)
    : QWidget(parent),
      m_title(new ElidedLabel(title, ZV::_t(600, 18, 26), 0, this)),
      m_message(new ElidedLabel(message, ZV::bodyMd(), 12, this)),
      m_cancel(new QPushButton(QStringLiteral("إلغاء"), this)),
      m_confirm(new QPushButton(confirmLabel, this)),
      m_danger(danger)
{
    setObjectName(QStringLiteral("confirm-dialog"));
    setAccessibleName(title);
    setAccessibleDescription(message);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    column->addWidget(m_message);
    column->addSpacing(24);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch();
    AppTheme::setRole(m_cancel, "variant", QStringLiteral("text"));
    AppTheme::setRole(m_confirm, "variant", QStringLiteral("filled"));
    if (danger)
        AppTheme::setRole(m_confirm, "accent", QStringLiteral("error"));
    m_confirm->setObjectName(QStringLiteral("confirm-accept"));
    m_cancel->setObjectName(QStringLiteral("confirm-cancel"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { answer(true); });
}

ConfirmDialog::~ConfirmDialog()
{
    // Whoever waits for the answer must not wait forever for a dialog that went
    // away with its window.
    if (!m_answered) {
        m_answered = true;
        emit answered(false);
    }
}

void ConfirmDialog::answer(bool confirmed)
{
    if (m_answered)
        return;
    m_answered = true;
    m_result = confirmed;
    if (auto *route = qobject_cast<OverlayRoute *>(parentWidget()))
        route->close();
    emit answered(confirmed);
}

QString ConfirmDialog::title() const
{
    return m_title->text();
}

QString ConfirmDialog::message() const
{
    return m_message->text();
}

QList<ConfirmDialog *> ConfirmDialog::openIn(QWidget *context)
{
    QList<ConfirmDialog *> open;
    if (OverlayLayer *layer = OverlayLayer::of(context)) {
        for (OverlayRoute *route : layer->routes())
            if (auto *dialog = qobject_cast<ConfirmDialog *>(route->content()); dialog && !dialog->isAnswered())
                open << dialog;
    }
    return open;
}

QSize ConfirmDialog::sizeHint() const
{
    return {maxWidth, heightForWidth(maxWidth)};
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, Qt::white);
}
