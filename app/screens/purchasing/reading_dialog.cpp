#include "screens/purchasing/reading_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

namespace purchasing {

ReadingDialog::ReadingDialog(QWidget *parent)
    : QWidget(parent), m_label(new ElidedLabel({}, ZV::bodyMd().withColor(ZV::body), 2)), m_bar(new QProgressBar)
{
    setObjectName(QStringLiteral("reading-dialog"));
    setAccessibleName(QString::fromUtf16(title));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(new ElidedLabel(QString::fromUtf16(title), ZV::titleLg(), 1));
    column->addWidget(m_label);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setRange(0, 0);
    column->addWidget(m_bar);
    column->addWidget(new ElidedLabel(QString::fromUtf16(note), ZV::bodyMd().withColor(ZV::hint), 0));
}

ReadingDialog *ReadingDialog::open(QWidget *context, const QString &label)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *dialog = new ReadingDialog;
    dialog->setProgress(label, std::nullopt);
    auto *route = new OverlayRoute(dialog, maxWidth);
    route->setObjectName(QStringLiteral("reading-route"));
    route->setBarrierColor(QColor(0, 0, 0, 0x8A));
    route->setBarrierDismissible(false);
    route->setContentShadow(QColor::fromRgba(0x330B1C30u), 12, 32);
    connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->m_closed = true; });
    layer->push(route);
    return dialog;
}

QList<ReadingDialog *> ReadingDialog::openIn(QWidget *context)
{
    QList<ReadingDialog *> open;
    if (OverlayLayer *layer = OverlayLayer::of(context)) {
        for (OverlayRoute *route : layer->routes())
            if (auto *dialog = qobject_cast<ReadingDialog *>(route->content()); dialog && !dialog->isClosed())
                open << dialog;
    }
    return open;
}

void ReadingDialog::setProgress(const QString &label, std::optional<double> fraction)
{
    m_label->setText(label);
    m_fraction = fraction;
    if (!fraction) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, 1000);
    m_bar->setValue(qRound(std::clamp(*fraction, 0.0, 1.0) * 1000));
}

QString ReadingDialog::label() const
{
    return m_label->text();
}

void ReadingDialog::closeDialog()
{
    if (m_closed)
        return;
    m_closed = true;
    if (auto *route = qobject_cast<OverlayRoute *>(parentWidget()))
        route->close();
}

void ReadingDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, Qt::white);
}

} // namespace purchasing
