/*
 * Builds the content of a confirmation and delivers its answer once. Both buttons lead to answer,
 * which records the result, closes the dialog and then emits answered; the destructor emits false
 * when no answer came. m_answered is the guard these paths share. The height is added up by hand
 * from the constructor's margins and spacings, so the two must change together.
 */
#include "widgets/overlays/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/copy_without_marks.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

ConfirmDialog::ConfirmDialog(const QString &confirmLabel, const QString &message, const QString &title, bool danger,
                             QWidget *parent)
    : QWidget(parent),
      m_title(new ElidedLabel(title, ZV::headlineSm(), 0, this)),
      m_message(new QLabel(ElidedLabel::cut(message, widgets::wrappedTextCap))),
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
    // The whole message, however long: it scrolls inside the dialog rather than
    // being cut, so nothing the user is asked about is hidden.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widgets::copyWithoutMarks(m_message);
    ZV::bodyMd().applyTo(m_message);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("confirm-message"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so its text wraps and a long message grows
    // downwards, where the area can scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_message);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this flag on for the widget it takes. Left on, the label
    // would fill its own background over the card that paintEvent draws.
    m_message->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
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
        // Set before the signal, so a slot that calls answer in reply returns at once instead of
        // closing a dialog that is being destroyed.
        m_answered = true;
        emit answered(false);
    }
}

void ConfirmDialog::answer(bool confirmed)
{
    if (m_answered)
        return;
    // Both fields are set before closing: should the closing lead back here with false, the flag
    // turns that call away and the first answer stands. Listeners of answered can also read result
    // already.
    m_answered = true;
    m_result = confirmed;
    modal::close(this);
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
    return modal::openIn<ConfirmDialog>(context, &ConfirmDialog::isAnswered);
}

QWidget *ConfirmDialog::initialFocus() const
{
    // Enter on a dangerous dialog must not do the dangerous thing.
    return m_danger ? static_cast<QWidget *>(m_cancel) : m_confirm;
}

QSize ConfirmDialog::sizeHint() const
{
    return {maxWidth, heightForWidth(maxWidth)};
}

int ConfirmDialog::heightForWidth(int width) const
{
    // As tall as the message needs, up to maxMessageHeight; beyond that it scrolls.
    const int textWidth = std::max(1, width - 48);
    const int messageHeight = std::min(m_message->heightForWidth(textWidth), int(maxMessageHeight));
    // The fixed parts are 24 + 16 + 24 + 24 = 88, so a message at the limit of 360 gives 448 plus
    // the title and the button.
    return 24 + m_title->heightForWidth(textWidth) + 16 + messageHeight + 24 + m_confirm->sizeHint().height() + 24;
}

void ConfirmDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }
