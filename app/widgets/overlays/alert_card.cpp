#include "widgets/overlays/alert_card.h"

#include <cmath>

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QHash>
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
#include "widgets/controls/plain_label.h"
#include "widgets/controls/shaped_text_cache.h"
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

// The message: plain text inserted through a cursor, centred, its lines 1.7
// times its size apart, as high as its text up to the card's limit, scrolling
// beyond it, selectable for copying. A text document lays out all of its text
// for each width: the view gets a page of a longer message, as every label
// does, and the height asked for a width is measured once, on no more of the
// text than fills the card's limit.
class MessageView : public QTextBrowser {
public:
    MessageView(const QString &message, QWidget *parent)
        : QTextBrowser(parent), m_text(ElidedLabel::cut(message, widgets::wrappedTextCap))
    {
        setObjectName(QStringLiteral("alert-message"));
        setFrameShape(QFrame::NoFrame);
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        fill(document(), m_text);
        // The view's own cursor was pushed to the end by the insertion, and the
        // view would keep it in sight: the message is read from its start.
        setTextCursor(QTextCursor(document()));
        widgets::copyWithoutMarks(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        width = qMax(1, width);
        if (auto found = m_heights.constFind(width); found != m_heights.constEnd())
            return *found;
        if (m_heights.size() > 16)
            m_heights.clear();
        // The start of a long message fills the limit already; only a text
        // of narrow glyphs that does not is measured whole.
        int height = measure(QStringView(m_text).left(measuredStart), width);
        if (height < AlertCard::maxMessageHeight && m_text.size() > measuredStart)
            height = measure(m_text, width);
        height = qMin(AlertCard::maxMessageHeight, height);
        m_heights.insert(width, height);
        return height;
    }
    QSize sizeHint() const override { return {AlertCard::maxWidth - 48, heightForWidth(AlertCard::maxWidth - 48)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The view lays its whole document out again for a new width.
        if (event->size().width() != event->oldSize().width())
            shaped_text::countLayout(document()->characterCount());
        QTextBrowser::resizeEvent(event);
    }

private:
    // Far more than the lines of the card's limit hold.
    static constexpr qsizetype measuredStart = 2000;

    static int measure(QStringView text, int width)
    {
        shaped_text::countLayout(text.size());
        QTextDocument document;
        document.setDocumentMargin(0);
        fill(&document, text.toString());
        document.setTextWidth(width);
        return int(std::ceil(document.size().height()));
    }

    static void fill(QTextDocument *document, const QString &message)
    {
        const TextStyle style = AlertCard::messageStyle();
        document->setDefaultFont(style.font());
        QTextOption option = document->defaultTextOption();
        option.setTextDirection(QGuiApplication::layoutDirection());
        option.setAlignment(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
        QTextCursor cursor(document);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        block.setLayoutDirection(QGuiApplication::layoutDirection());
        // In pixels: a proportional height would be a share of the font's own
        // line spacing, which is already more than its size.
        block.setLineHeight(style.lineHeight, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(block);
        QTextCharFormat text;
        text.setFont(style.font());
        text.setForeground(style.color);
        cursor.setBlockCharFormat(text);
        // insertText never reads markup: server wording shows as written.
        cursor.insertText(message, text);
    }

    QString m_text;
    mutable QHash<int, int> m_heights;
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

    m_message = new MessageView(m_fields.message, this);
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
