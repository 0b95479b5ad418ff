/*
 * Shows a modal card with a label and a progress bar while a reading runs. open() puts it on the
 * overlay layer, setProgress() moves it along, and closeDialog() ends it. The route's closed
 * signal sets m_closed, which openIn() consults through isClosed() and closeDialog() passes on.
 */
#include "screens/purchasing/reading_dialog.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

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
    // Checked before the dialog is created, so a context without an overlay layer leaves no
    // ownerless widget behind. Callers must handle the null.
    if (!OverlayLayer::of(context))
        return nullptr;
    auto *dialog = new ReadingDialog;
    dialog->setProgress(label, std::nullopt);
    // The reading runs to its end or its own cancel: the barrier does not close it.
    OverlayRoute *route = modal::open(
        context, dialog, {.name = QStringLiteral("reading-route"), .maxWidth = maxWidth, .dismissible = false});
    // With the dialog as context object, the connection ends when the dialog is destroyed, so the
    // lambda never runs on a dead pointer.
    connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->m_closed = true; });
    return dialog;
}

QList<ReadingDialog *> ReadingDialog::openIn(QWidget *context)
{
    return modal::openIn<ReadingDialog>(context, &ReadingDialog::isClosed);
}

void ReadingDialog::setProgress(const QString &label, std::optional<double> fraction)
{
    m_label->setText(label);
    m_fraction = fraction;
    if (!fraction) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, 1000);
    // The bar counts in thousandths: 0.256 gives 256, while 1.7 is clamped to 1 and gives 1000.
    // m_fraction keeps the value as passed, unclamped.
    m_bar->setValue(qRound(std::clamp(*fraction, 0.0, 1.0) * 1000));
}

QString ReadingDialog::label() const
{
    return m_label->text();
}

void ReadingDialog::closeDialog()
{
    modal::finish(this, m_closed);
}

void ReadingDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

} // namespace purchasing
