/*
 * Shows a transaction's receipt picture in a modal dialog with one exchangeable area below the
 * title: a busy indicator, then either the picture or a failure text. Construction only schedules
 * load(), which downloads and decodes the image, swaps the area through showArea() and then emits
 * settled(). Closing can start from the button, the route or destruction; m_closed is shared by
 * these paths to keep closed() from being sent twice.
 */
#include "screens/analytics/receipt_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/images/image_decoder.h"
#include "widgets/images/picture_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

// Used for both the mask and the painted background; the two must agree or the corners show gaps.
constexpr int radius = 16;
constexpr int padding = 16;

// Returned without a parent; showArea() adds it to the dialog's layout, which takes it over. The
// equal stretches on both sides centre the indicator.
QWidget *busyArea()
{
    auto *area = new QWidget;
    area->setObjectName(u"receiptLoading"_s);
    area->setFixedHeight(ReceiptDialog::busyHeight);
    auto *row = new QHBoxLayout(area);
    row->addStretch(1);
    row->addWidget(new BusyIndicator(36), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return area;
}

} // namespace

// The title and button start without a parent and get one through the layout. The title must exist
// before the accessible name is set, as that is copied from its text.
ReceiptDialog::ReceiptDialog(PanelData &data, qint64 receiptId, const Json &transaction, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_receiptId(receiptId)
    , m_title(new ElidedLabel(titleFor(transaction), ZV::titleMd(), 2))
    , m_close(buttons::icon(u"close"_s, u"إغلاق"_s))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"receipt-dialog"_s);
    setAccessibleName(m_title->text());
    m_close->setObjectName(u"receipt-close"_s);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(m_title, 1, Qt::AlignVCenter);
    head->addWidget(m_close, 0, Qt::AlignVCenter);
    m_column->addLayout(head);
    showArea(busyArea());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_close, &QToolButton::clicked, this, &ReceiptDialog::close);
    // Asked for when built: the download starts with the next turn of the event
    // loop, once whoever opened the dialog has had the chance to listen to it.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Covers a dialog destroyed without close(), for example along with its parent, so listeners still
// hear closed(). The flag is set first so that isClosed() is already true for them.
ReceiptDialog::~ReceiptDialog()
{
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

QString ReceiptDialog::imagePath(qint64 receiptId)
{
    return records::recordPath(u"/admin/rep-receipts"_s, receiptId, u"/image"_s);
}

// Only the exact type "income" counts as income; any other or missing type is treated as an
// expense. The sign comes from the type and is joined to the amount before the left-to-right
// wrapping, so an income of 250 keeps its plus in front of the digits within Arabic text.
QString ReceiptDialog::titleFor(const Json &transaction)
{
    const bool income = JsonRead::str(transaction, "type") == u"income";
    const QString category = JsonRead::shown(transaction, "category", income ? u"دخل"_s : u"مصروف"_s);
    const QString amount = (income ? u"+"_s : u"-"_s) + text_format::money(JsonRead::number(transaction, "amount"));
    // The key is looked up only in an object that has it; otherwise dateOnly receives null.
    const Json date = transaction.is_object() && transaction.contains("date") ? transaction["date"] : Json();
    return category + u" · "_s + text_format::ltr(amount) + u" · "_s + text_format::dateOnly(date);
}

// Checks for a layer before building anything, because a constructed dialog would already have its
// download scheduled.
ReceiptDialog *ReceiptDialog::open(QWidget *context, PanelData &data, qint64 receiptId, const Json &transaction)
{
    if (!OverlayLayer::of(context))
        return nullptr;
    auto *dialog = new ReceiptDialog(data, receiptId, transaction);
    OverlayRoute *route = modal::open(
        context, dialog, {.name = u"receipt-route"_s, .maxWidth = maxSize, .initialFocus = dialog->closeButton()});
    // Closing the route from outside also closes the dialog. With the dialog as the receiver, the
    // connection ends when it is destroyed.
    QObject::connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->close(); });
    return dialog;
}

QList<ReceiptDialog *> ReceiptDialog::openIn(QWidget *context)
{
    return modal::openIn<ReceiptDialog>(context, &ReceiptDialog::isClosed);
}

QString ReceiptDialog::title() const
{
    return m_title->text();
}

void ReceiptDialog::close()
{
    if (modal::finish(this, m_closed))
        emit closed();
}

// Reports a square once m_picture is set, and the layout's own height before that or after a
// failure.
QSize ReceiptDialog::sizeHint() const
{
    return {maxSize, m_picture ? maxSize : QWidget::sizeHint().height()};
}

int ReceiptDialog::heightForWidth(int width) const
{
    return m_picture ? maxSize : QWidget::heightForWidth(width);
}

// The dialog may be destroyed during either wait while the coroutine goes on, so self is tested
// after each one before any member is touched. Path and query are named locals, which live in the
// coroutine's frame for the whole download.
QCoro::Task<> ReceiptDialog::load()
{
    QPointer self(this);
    try {
        OnlineCalls &online = m_data.online();
        QString path = imagePath(m_receiptId);
        Query none;
        auto fetching = online.download(path, none);
        DownloadedFile file = co_await std::move(fetching);
        if (!self)
            co_return;
        image_decoder::Limits limits;
        limits.maxBytes = maxBytes;
        limits.maxPixels = maxPixels;
        limits.maxSide = maxSide;
        QByteArray bytes = std::move(file.bytes);
        auto decoding = image_decoder::decodeInBackground(std::move(bytes), limits);
        QImage image = co_await std::move(decoding);
        if (!self)
            co_return;
        self->m_loading = false;
        // An image that can't be decoded arrives here as a null image, not as an exception, and
        // ends in the same failure text.
        if (image.isNull()) {
            self->showFailure();
        } else {
            auto *view = new PictureView;
            // Must be set before showArea(), which makes the route measure the dialog again:
            // sizeHint() and heightForWidth() give the full height only when m_picture is set.
            self->m_picture = view;
            self->showArea(view);
            view->setImage(image);
        }
        emit self->settled();
    } catch (...) {
        // Whatever went wrong (no server, a status, a 401 that signed out), the
        // dialog says the same; it has no retry of its own.
        if (self) {
            self->m_loading = false;
            self->showFailure();
            emit self->settled();
        }
    }
}

// Changes only the flag and the area; the caller clears m_loading and emits settled() afterwards.
void ReceiptDialog::showFailure()
{
    m_failed = true;
    auto *failure = new EmptyChart(QString::fromUtf16(failedText));
    failure->setObjectName(u"receiptFailed"_s);
    failure->setFixedHeight(failedHeight);
    showArea(failure);
}

// Takes over the new area and retires the old one. Hiding matters because deleteLater() waits for
// the event loop, and until then both would be visible.
void ReceiptDialog::showArea(QWidget *area)
{
    if (m_area) {
        m_column->removeWidget(m_area);
        m_area->hide();
        m_area->deleteLater();
    }
    m_area = area;
    m_column->addWidget(area, 1);
    // The route places its content when it opens and when it is resized: a
    // resize of the same size places it again at its new height.
    if (auto *route = qobject_cast<OverlayRoute *>(parentWidget())) {
        // Sent synchronously, so an event on the stack is enough. During construction the parent
        // is not yet a route and this step is skipped.
        QResizeEvent same(route->size(), route->size());
        QCoreApplication::sendEvent(route, &same);
    }
}

void ReceiptDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture is clipped to the dialog's rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // A region needs whole pixels, so the mask's edge is hard; the smooth corner comes from the
    // antialiased fill in paintEvent().
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ReceiptDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, Qt::white);
}

} // namespace analytics
