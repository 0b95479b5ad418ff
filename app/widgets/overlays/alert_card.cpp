#include "widgets/overlays/alert_card.h"

#include <cmath>

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/copy_without_marks.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"

namespace {

constexpr int radius = 16;
constexpr int accentHeight = 5;
constexpr int countdownHeight = 3;

// The tinted circle holding the kind's icon.
class KindBadge : public QWidget {
public:
    KindBadge(AlertKind kind, QWidget *parent) : QWidget(parent), m_kind(kind) { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_kind.tint());
        painter.drawEllipse(rect());
        const QPixmap glyph = icons::pixmap(m_kind.icon(), m_kind.accent(), 36, devicePixelRatioF());
        if (!glyph.isNull())
            painter.drawPixmap(QPoint((width() - 36) / 2, (height() - 36) / 2), glyph);
    }

private:
    AlertKind m_kind;
};

// The message: plain text, centred, at line height 1.7 of its size, as high as
// its text up to the card's limit, scrolling beyond it. The label lays out only
// what it shows (a page of a longer text) and keeps its lines for the widths it
// was asked about, so a message of megabytes costs what a long one does.
class MessageView : public QScrollArea {
public:
    MessageView(const QString &message, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("alert-message"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        m_text = new ElidedLabel(message, AlertCard::messageStyle(), 0);
        m_text->setObjectName(QStringLiteral("alert-message-text"));
        m_text->setAlignment(Qt::AlignHCenter);
        m_text->setAutoFillBackground(false);
        setWidget(m_text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    ElidedLabel *text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return qMin(AlertCard::maxMessageHeight, m_text->heightForWidth(qMax(1, width)));
    }
    QSize sizeHint() const override { return {AlertCard::maxWidth - 48, heightForWidth(AlertCard::maxWidth - 48)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    ElidedLabel *m_text;
};

// A detail such as a file's path: one left-to-right run whatever the window's
// direction, the direction set on the widget and its text option so that the
// text itself carries no marks and copies exactly; broken when it is
// wider than the card (after a separator where it can), selectable by mouse
// and keyboard.
class DetailView : public QTextBrowser {
public:
    DetailView(const QString &detail, QWidget *parent) : QTextBrowser(parent)
    {
        setObjectName(QStringLiteral("alert-detail"));
        setLayoutDirection(Qt::LeftToRight);
        setFrameShape(QFrame::NoFrame);
        setOpenLinks(false);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        const TextStyle style = ZV::bodyMd().withColor(ZV::ink);
        document()->setDefaultFont(style.font());
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        QTextCursor cursor(document());
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        block.setLayoutDirection(Qt::LeftToRight);
        cursor.setBlockFormat(block);
        QTextCharFormat text;
        text.setFont(style.font());
        text.setForeground(style.color);
        cursor.insertText(detail, text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QTextDocument *measure = document()->clone();
        measure->setTextWidth(qMax(1, width));
        const int height = int(std::ceil(measure->size().height()));
        delete measure;
        return qMin(AlertCard::maxMessageHeight / 2, height);
    }
    QSize sizeHint() const override { return {AlertCard::maxWidth - 48, heightForWidth(AlertCard::maxWidth - 48)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

AlertCard::AlertCard(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("alert-card"));
    setAttribute(Qt::WA_StyledBackground, false);
    const QString spoken = m_fields.detail.isEmpty() ? m_fields.message : m_fields.message + u' ' + m_fields.detail;
    setAccessibleName(m_fields.title + QStringLiteral(". ") + spoken);
    setAccessibleDescription(spoken);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, accentHeight + 24, 24, 16);
    column->setSpacing(0);

    column->addWidget(new KindBadge(m_fields.kind, this), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *title = new ElidedLabel(m_fields.title, ZV::headlineSm(), 0, this);
    title->setObjectName(QStringLiteral("alert-title"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);

    auto *message = new MessageView(m_fields.message, this);
    m_message = message;
    m_messageText = message->text();
    column->addWidget(m_message);
    if (!m_fields.detail.isEmpty()) {
        column->addSpacing(8);
        m_detail = new DetailView(m_fields.detail, this);
        widgets::copyWithoutMarks(m_detail);
        column->addWidget(m_detail);
    }
    column->addSpacing(24);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 0, 0, 0);
    if (!m_fields.actionLabel.isEmpty()) {
        m_action = new QPushButton(m_fields.actionLabel, this);
        AppTheme::setRole(m_action, "variant", QStringLiteral("outlined"));
        m_action->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(m_action, 1);
        connect(m_action, &QPushButton::clicked, this, [this] { act(); });
    }
    m_ok = new QPushButton(QStringLiteral("حسناً"), this);
    m_ok->setObjectName(QStringLiteral("alert-ok"));
    AppTheme::setRole(m_ok, "variant", QStringLiteral("filled"));
    AppTheme::setRole(m_ok, "accent", m_fields.kind.name());
    m_ok->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_ok->setDefault(true);
    buttons->addWidget(m_ok, 1);
    connect(m_ok, &QPushButton::clicked, this, [this] { close(); });
    column->addLayout(buttons);
    if (autoCloses())
        column->addSpacing(countdownHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

TextStyle AlertCard::messageStyle()
{
    TextStyle style = ZV::bodyLg().withColor(ZV::muted);
    style.lineHeight = style.size * 1.7;
    return style;
}

QSize AlertCard::sizeHint() const
{
    return {maxWidth, heightForWidth(maxWidth)};
}

bool AlertCard::autoCloses() const
{
    return m_fields.kind.autoCloseMs().has_value();
}

void AlertCard::start()
{
    if (m_started)
        return;
    m_started = true;
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    if (!autoCloses())
        return;
    const int duration = OverlayLayer::scaled(*m_fields.kind.autoCloseMs());
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the times are part of the wording.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { close(); });
    m_countdownAnimation = new QVariantAnimation(this);
    m_countdownAnimation->setStartValue(0.0);
    m_countdownAnimation->setEndValue(1.0);
    m_countdownAnimation->setDuration(qMax(1, duration));
    connect(m_countdownAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_countdown = value.toReal();
        update(QRect(0, height() - countdownHeight, width(), countdownHeight));
    });
    m_timer->start(duration);
    m_countdownAnimation->start();
}

void AlertCard::end()
{
    m_closed = true;
    if (m_timer)
        m_timer->stop();
    if (m_countdownAnimation)
        m_countdownAnimation->stop();
}

void AlertCard::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_timer)
        m_timer->stop();
    if (m_countdownAnimation)
        m_countdownAnimation->stop();
    // Copy: closing may delete this card later, and the callback with it.
    const auto onClose = m_fields.onClose;
    if (onClose)
        onClose();
}

void AlertCard::act()
{
    if (m_closed)
        return;
    const auto onAction = m_fields.onAction;
    close();
    if (onAction)
        onAction();
}

void AlertCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, Qt::white);
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, width(), accentHeight), m_fields.kind.accent());
    if (autoCloses()) {
        const QRect track(0, height() - countdownHeight, width(), countdownHeight);
        painter.fillRect(track, m_fields.kind.tint());
        // The bar empties towards the start side as time runs out.
        const int filled = qRound(track.width() * remaining());
        QRect bar(track.left(), track.top(), filled, track.height());
        if (layoutDirection() == Qt::RightToLeft)
            bar.moveRight(track.right());
        painter.fillRect(bar, m_fields.kind.accent());
    }
}
