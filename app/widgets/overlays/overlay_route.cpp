/*
 * Carries one modal entry through a life that only moves forward: idle, opening, open, closing,
 * gone. The layer sets opener, parent and geometry before calling open(), since placing the
 * content needs the route's size. While a transition runs, the content is hidden and paintEvent
 * draws a snapshot of it, scaled and faded by m_progress; afterwards the live widget takes over.
 * close(), removeNow() and the destructor can each end an active route, and each changes m_state
 * before emitting closed(), so the signal goes out once even when a slot calls back in.
 */
#include "widgets/overlays/overlay_route.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "widgets/overlays/overlay_layer.h"

namespace {

constexpr int screenMargin = 24;
constexpr qreal startScale = 0.92;

// Three box blurs in each direction approximate a Gaussian. Runs on a quarter-size
// image: the shadow is soft anyway, and a card-sized blur stays well under a
// millisecond.
void boxBlur(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // A copy of the row or column being blurred: at() overwrites the image while the running sum
    // still needs the old values.
    QList<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int outer = horizontal ? h : w;
            const int inner = horizontal ? w : h;
            line.resize(inner);
            for (int o = 0; o < outer; ++o) {
                auto at = [&](int i) -> uchar & {
                    return horizontal ? image.scanLine(o)[i * 4 + 3] : image.scanLine(i)[o * 4 + 3];
                };
                for (int i = 0; i < inner; ++i)
                    line[i] = at(i);
                // The sum covers 2 * radius + 1 samples and slides by adding the one entering and
                // dropping the one leaving, so the cost does not grow with the radius. Indexes
                // past an end reuse the edge sample. With radius 3 the span is 7, and a lone alpha
                // of 70 away from the edges becomes seven values of 10 after one pass.
                int sum = 0;
                const int span = 2 * radius + 1;
                for (int i = -radius; i <= radius; ++i)
                    sum += line[qBound(0, i, inner - 1)];
                for (int i = 0; i < inner; ++i) {
                    at(i) = uchar(sum / span);
                    sum += line[qBound(0, i + radius + 1, inner - 1)] - line[qBound(0, i - radius, inner - 1)];
                }
            }
        }
    }
}

QImage shadowImage(QSize size, const QColor &color, int blur, qreal radius)
{
    const int factor = 4;
    const int margin = blur;
    // The margin leaves room for the blur to spread on every side. A 400 x 200 card with blur 32
    // needs 464 x 264, drawn here as 117 x 67; the extra pixel covers what the division cuts off.
    QImage alpha((size.width() + 2 * margin) / factor + 1, (size.height() + 2 * margin) / factor + 1,
                 QImage::Format_ARGB32_Premultiplied);
    alpha.fill(Qt::transparent);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(1.0 / factor, 1.0 / factor);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
        // Black has zero colour channels, so boxBlur can change alpha alone and the premultiplied
        // pixels stay valid.
        painter.fillPath(path, Qt::black);
    }
    // A shadow's blur radius maps to a Gaussian of sigma ≈ 0.58 r, and three box
    // passes of radius b come close to sigma ≈ b. The radius is kept below that:
    // scaling the quarter-size image back up softens the edge further.
    boxBlur(alpha, qMax(1, qRound(blur * 0.58 / factor / 1.7)));
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.drawImage(0, 0, alpha);
        // SourceIn replaces the black with the shadow colour and multiplies its alpha by the
        // blurred one.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
    }
    return tinted.scaled(size.width() + 2 * margin, size.height() + 2 * margin, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

} // namespace

OverlayRoute::OverlayRoute(QWidget *content, int maxContentWidth, QWidget *parent)
    : QWidget(parent), m_content(content), m_maxContentWidth(maxContentWidth)
{
    // The barrier is translucent, so the page beneath has to show through.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("إغلاق"));
    if (m_content)
        m_content->setParent(this);
}

OverlayRoute::~OverlayRoute()
{
    // A route deleted while active, for instance along with its window, still has to tell its
    // waiters; without this signal a coroutine in waitClosed() would never resume.
    if (isActive()) {
        m_state = State::gone;
        emit closed();
    }
}

void OverlayRoute::setBarrierLabel(const QString &label)
{
    setAccessibleName(label);
}

void OverlayRoute::setOpener(QWidget *opener)
{
    m_openers.clear();
    for (QWidget *widget = opener; widget; widget = widget->parentWidget()) {
        m_openers.append(widget);
        // Opened from inside another route (a confirmation asked from a page's
        // dialog): whoever opened that one opened this one too, so that the
        // screen that takes the outer route away takes this one with it.
        if (auto *outer = qobject_cast<OverlayRoute *>(widget)) {
            // The outer route's list already leads up to where it was opened from, so the walk
            // stops there; its own parent is just the window it lies on.
            for (const QPointer<QWidget> &up : std::as_const(outer->m_openers))
                if (up)
                    m_openers.append(up);
            break;
        }
    }
}

void OverlayRoute::followPage()
{
    // The list runs from the opener outwards, so the first marked widget is the nearest page. It
    // is filled by setOpener(), which has to come first.
    for (const QPointer<QWidget> &widget : std::as_const(m_openers)) {
        if (widget && OverlayLayer::isPage(widget)) {
            connect(widget, &QObject::destroyed, this, [this] { removeNow(); });
            return;
        }
    }
}

bool OverlayRoute::openedWithin(const QWidget *screen) const
{
    // Without this check a null screen would match any opener that has been destroyed, since its
    // QPointer is null too.
    if (!screen)
        return false;
    for (const QPointer<QWidget> &widget : m_openers)
        if (widget == screen)
            return true;
    return false;
}

void OverlayRoute::setContentShadow(const QColor &color, int offsetY, int blur)
{
    m_shadowColor = color;
    m_shadowOffset = offsetY;
    m_shadowBlur = blur;
    // Dropping the cached image and its size makes the next paint build the shadow again with the
    // new values.
    m_shadow = {};
    m_shadowFor = {};
    update();
}

bool OverlayRoute::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

QRect OverlayRoute::contentRect() const
{
    if (!m_content)
        return {};
    const int available = qMax(0, width() - 2 * screenMargin);
    int w = m_content->sizeHint().width();
    // Content that wants to expand, or has no usable size hint, gets the maximum width.
    if (m_content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag || w <= 0)
        w = m_maxContentWidth;
    // With a maximum of 560, a hint of 400 stays 400 in a 1000 px window. In a 300 px window only
    // 252 is available, so both bounds drop to 252 and the content shrinks to fit.
    w = qBound(qMin(280, available), w, qMin(m_maxContentWidth, available));
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    if (h <= 0)
        h = m_content->sizeHint().height();
    h = qMin(h, qMax(0, height() - 2 * screenMargin));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void OverlayRoute::placeContent()
{
    if (m_content)
        m_content->setGeometry(contentRect());
}

void OverlayRoute::open()
{
    if (m_state != State::idle)
        return;
    m_state = State::opening;
    // Taken before the route shows itself and moves the focus; restoreFocus() gives it back.
    m_previousFocus = QApplication::focusWidget();
    show();
    raise();
    placeContent();
    if (m_content) {
        // Shown, placed and laid out before the grab, so that the snapshot has the final size and
        // arrangement.
        m_content->show();
        if (m_content->layout())
            m_content->layout()->activate();
    }
    if (OverlayLayer::scaled(OverlayLayer::transitionMs) > 0 && m_content) {
        m_snapshot = m_content->grab();
        m_content->hide();
        animate(0, 1);
    } else {
        m_progress = 1;
        finishTransition();
    }
}

void OverlayRoute::animate(qreal from, qreal to)
{
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] { finishTransition(); });
    }
    // Stopping midway does not emit finished(), so an entry cut short by close() does not run
    // finishTransition() for the exit.
    m_animation->stop();
    m_animation->setDuration(OverlayLayer::scaled(OverlayLayer::transitionMs));
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_progress = from;
    m_animation->start();
}

void OverlayRoute::finishTransition()
{
    if (m_state == State::opening) {
        m_state = State::open;
        m_progress = 1;
        m_snapshot = {};
        if (m_content) {
            m_content->show();
            // A target outside the content, such as the next widget in the chain when the content
            // has no children, is refused. The route then takes the focus itself, so Escape and
            // Tab still arrive here.
            QWidget *target = m_initialFocus ? m_initialFocus.data() : m_content->nextInFocusChain();
            if (target && (target == m_content || m_content->isAncestorOf(target)))
                target->setFocus(Qt::PopupFocusReason);
            else
                setFocus(Qt::PopupFocusReason);
        }
        update();
    } else if (m_state == State::closing) {
        // closed() went out when close() began, so only the cleanup is left.
        m_state = State::gone;
        hide();
        deleteLater();
    }
}

void OverlayRoute::close()
{
    if (!isActive())
        return;
    const bool wasOpening = m_state == State::opening;
    m_state = State::closing;
    // During the fade-out, clicks already reach the page below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Done while the content is still visible and before closed(), so a slot that moves the focus
    // or opens another route has the last word.
    restoreFocus();
    emit closed();
    if (OverlayLayer::scaled(OverlayLayer::transitionMs) > 0 && m_content) {
        // A route closed during its entry has its content hidden already and keeps the snapshot
        // from open(). The exit then starts at the progress reached, say 0.4, so nothing jumps.
        if (!wasOpening)
            m_snapshot = m_content->grab();
        m_content->hide();
        animate(m_progress, 0);
    } else {
        m_state = State::gone;
        hide();
        // Deferred, because close() may be running inside this route's own mouse or key handler.
        deleteLater();
    }
}

void OverlayRoute::removeNow()
{
    // A route already fading out is left to finish its transition.
    if (!isActive())
        return;
    m_state = State::gone;
    if (m_animation)
        m_animation->stop();
    restoreFocus();
    hide();
    emit closed();
    deleteLater();
}

void OverlayRoute::restoreFocus()
{
    QWidget *focused = QApplication::focusWidget();
    // Focus that has moved elsewhere, for example to a route above this one, is left alone.
    if (focused && (focused == this || isAncestorOf(focused)) && m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

void OverlayRoute::dismiss()
{
    if (!isActive() || !m_dismissible)
        return;
    // A slot may close the route itself here; the close() that follows then does nothing.
    emit dismissed();
    close();
}

void OverlayRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor barrier = m_barrier;
    barrier.setAlphaF(float(m_barrier.alphaF() * m_progress));
    painter.fillRect(rect(), barrier);
    if (!m_content)
        return;

    // Hidden content still gets its place from contentRect(), so the snapshot lands exactly where
    // the widget will appear.
    const QRect box = m_content->isVisible() ? m_content->geometry() : contentRect();
    const qreal scale = startScale + (1 - startScale) * m_progress;
    // Moving the origin to the centre and back makes the content grow around its middle.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    painter.setOpacity(m_progress);
    if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0) {
        if (m_shadowFor != box.size()) {
            m_shadow = shadowImage(box.size(), m_shadowColor, m_shadowBlur, 16);
            m_shadowFor = box.size();
        }
        // The image is larger than the content by the blur on each side. With blur 32 and offset
        // 12 it starts 32 px left of the content and 20 px above it.
        painter.drawImage(box.topLeft() + QPoint(-m_shadowBlur, m_shadowOffset - m_shadowBlur), m_shadow);
    }
    if (!m_content->isVisible() && !m_snapshot.isNull())
        painter.drawPixmap(box.topLeft(), m_snapshot);
}

void OverlayRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void OverlayRoute::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the route itself lie on the barrier: the content's
    // children take their own.
    m_pressedOnBarrier = event->button() == Qt::LeftButton && !contentRect().contains(event->position().toPoint());
    event->accept();
}

void OverlayRoute::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both lie outside the content, so a drag that starts or ends on the
    // card does not dismiss the route.
    const bool onBarrier = m_pressedOnBarrier && !contentRect().contains(event->position().toPoint());
    m_pressedOnBarrier = false;
    event->accept();
    if (onBarrier)
        dismiss();
}

void OverlayRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted even when the route is not dismissible, so Escape does not travel on to the
        // window.
        event->accept();
        dismiss();
        return;
    }
    // Nothing typed into a route reaches the page under it.
    event->accept();
}

bool OverlayRoute::focusNextPrevChild(bool next)
{
    // Keep Tab inside the route: walk the chain until a focusable child of ours.
    QWidget *current = QApplication::focusWidget();
    // With the focus outside the route, the search starts from the route itself.
    if (!current || !isAncestorOf(current))
        current = this;
    QWidget *candidate = current;
    for (int guard = 0; guard < 500; ++guard) {
        // The chain links the widgets of the whole window in a ring, so those outside the route
        // are skipped, and coming back to the start means there is no other candidate.
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current)
            break;
        if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when nothing was found: Tab counts as handled and the focus stays put.
    return true;
}

bool OverlayRoute::event(QEvent *event)
{
    // Shortcuts of the page under the route do not fire while it is open.
    if (event->type() == QEvent::ShortcutOverride && isActive()) {
        // An accepted override makes Qt deliver the key as an ordinary press to the focus widget
        // instead of triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}
