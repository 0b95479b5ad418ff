/*
 * Asks for a reason in a small multi-line field and hands back trimmed text or none. askReason
 * builds the dialog, gives it to modal::ask and suspends until answered arrives. Both buttons
 * reach that signal through answer(), and the destructor sends none if m_answered is still unset.
 */
#include "widgets/overlays/reason_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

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
    // By default the editor would insert a tab character, and the Tab key could not move on to the
    // buttons.
    m_field->setTabChangesFocus(true);
    const QFontMetrics metrics(m_field->font());
    // Three text lines plus 24 pixels: with a line spacing of 20 the field is 84 pixels high.
    m_field->setFixedHeight(metrics.lineSpacing() * 3 + 24);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    // The title, field and buttons were created without a parent; adding them to the layouts makes
    // them children of the dialog, which then deletes them.
    column->addWidget(m_title);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
    // A blank field is not refused here: the signal carries it as it is, and askReason turns it
    // into none.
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
    if (modal::finish(this, m_answered))
        emit answered(std::move(text));
}

QString ReasonDialog::title() const
{
    return m_title->text();
}

QList<ReasonDialog *> ReasonDialog::openIn(QWidget *context)
{
    return modal::openIn<ReasonDialog>(context, &ReasonDialog::isAnswered);
}

void ReasonDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

namespace reason_dialog {

QCoro::Task<std::optional<QString>> askReason(QWidget *context, QString title, QString hint, QString confirmLabel)
{
    auto *dialog = new ReasonDialog(title, hint, confirmLabel);
    auto answer = modal::ask(
        context, dialog,
        {.name = u"reason-route"_s, .maxWidth = ReasonDialog::maxWidth, .initialFocus = dialog->field()},
        &ReasonDialog::answered, std::optional<QString>());
    std::optional<QString> text = co_await answer;
    // Trimming comes before the emptiness test, so a text of spaces and line breaks counts as no
    // reason and a caller never receives an empty string.
    if (text)
        *text = text->trimmed();
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace reason_dialog
