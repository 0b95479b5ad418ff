/*
 * Builds two modal cards, a question with one field and a notice to acknowledge, plus the
 * coroutines that open them and wait. Each dialog carries one flag, m_answered or m_closed, which
 * it hands to modal::finish; the result signal follows only when that call reports true, and the
 * destructor sends it when the flag is still unset. textPrompt awaits the answered signal through
 * modal::ask, while both noticeDialog overloads build the widget and pass it to showNotice, which
 * opens a route and waits for the route to close.
 */
#include "widgets/overlays/prompt_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


#include "models/bidi_text.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/copy_without_marks.h"
#include "widgets/controls/plain_label.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

namespace {

QLabel *plainText(const QString &text, QWidget *parent)
{
    // A label lays out its whole text: it gets what it can show.
    auto *label = new QLabel(ElidedLabel::cut(text, widgets::wrappedTextCap), parent);
    // Left to itself QLabel guesses the format, and a text such as "<b>x</b>" would be rendered as
    // markup instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // AlignLeading follows the layout direction: QLabel mirrors it to the right edge in a
    // right-to-left layout.
    label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return label;
}

} // namespace

TextPromptDialog::TextPromptDialog(const QString &title, const QString &label, const QString &initial,
                                   const QString &confirmLabel, QWidget *parent)
    : QWidget(parent),
      m_title(new ElidedLabel(title, ZV::headlineSm(), 0, this)),
      m_label(plainText(label, this)),
      m_field(new QLineEdit(initial, this)),
      m_cancel(new QPushButton(QStringLiteral("إلغاء"), this)),
      m_confirm(new QPushButton(confirmLabel, this))
{
    setObjectName(QStringLiteral("text-prompt"));
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    ZV::labelMd().withColor(ZV::muted).applyTo(m_label);
    column->addWidget(m_label);
    column->addSpacing(6);
    // The visible label is a separate widget with no buddy link to the field, so a screen reader
    // learns the field's name from here.
    m_field->setAccessibleName(label);
    column->addWidget(m_field);
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    AppTheme::setRole(m_cancel, "variant", QStringLiteral("text"));
    AppTheme::setRole(m_confirm, "variant", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // None stands for cancelling. Confirming an empty field is a different answer: an optional
    // that holds an empty string.
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
    connect(m_confirm, &QPushButton::clicked, this, &TextPromptDialog::confirm);
    connect(m_field, &QLineEdit::returnPressed, this, &TextPromptDialog::confirm);
}

// A dialog deleted before it was answered still reports none, so whoever waits on the signal is
// not left hanging. The flag is set first, so isAnswered() is already true while the receivers
// run.
TextPromptDialog::~TextPromptDialog()
{
    if (!m_answered) {
        m_answered = true;
        emit answered(std::nullopt);
    }
}

void TextPromptDialog::confirm() { answer(m_field->text()); }

void TextPromptDialog::answer(std::optional<QString> text)
{
    // Return, the confirm button and cancel all meet here. When modal::finish reports false the
    // text is dropped and no second signal goes out.
    if (modal::finish(this, m_answered))
        emit answered(std::move(text));
}

QString TextPromptDialog::title() const { return m_title->text(); }
QString TextPromptDialog::label() const { return m_label->text(); }

QList<TextPromptDialog *> TextPromptDialog::openIn(QWidget *context)
{
    return modal::openIn<TextPromptDialog>(context, &TextPromptDialog::isAnswered);
}

// The width is a fixed 480 whatever the contents; only the height comes from the layout.
QSize TextPromptDialog::sizeHint() const { return {maxWidth, QWidget::sizeHint().height()}; }

void TextPromptDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

// ---------------------------------------------------------------------------

NoticeDialog::NoticeDialog(const QString &title, const QString &message, const QString &detail,
                           const QString &buttonLabel, QWidget *parent)
    : NoticeDialog(title, message, detail, {}, buttonLabel, parent)
{
}

// Both public constructors delegate to the private one: this one passes an empty detail, the one
// above passes no lines. A notice therefore has either one text or rows, never both.
NoticeDialog::NoticeDialog(const QString &title, const QString &message, const QList<NoticeLine> &lines,
                           const QString &buttonLabel, QWidget *parent)
    : NoticeDialog(title, message, QString(), lines, buttonLabel, parent)
{
}

// Marks are removed from the detail before plainText cuts it, so they take up none of the length
// it may show, and the direction test below reads the bare value.
NoticeDialog::NoticeDialog(const QString &title, const QString &message, const QString &detail,
                           const QList<NoticeLine> &lines, const QString &buttonLabel, QWidget *parent)
    : QWidget(parent),
      m_title(new ElidedLabel(title, ZV::headlineSm(), 0, this)),
      m_message(plainText(message, this)),
      m_detail(plainText(bidi_text::withoutMarks(detail), this)),
      m_button(new QPushButton(buttonLabel, this))
{
    setObjectName(QStringLiteral("notice-dialog"));
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(16);
    ZV::bodyMd().applyTo(m_message);
    // Unlike the detail, the message goes into its label with its direction marks still in place,
    // so they have to be kept out of what is copied.
    widgets::copyWithoutMarks(m_message);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    column->addSpacing(12);
    // Selectable, so the user can copy what is shown only this once. A detail that
    // is one value (a path, a code) reads left to right as a whole, at the start side.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (bidi_text::readsLeftToRight(m_detail->text())) {
        // In a left-to-right label the leading edge is the left one. The absolute right alignment
        // keeps a value such as a file path at the start side of a right-to-left card, while its
        // characters still run from left to right.
        m_detail->setLayoutDirection(Qt::LeftToRight);
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    }
    widgets::copyWithoutMarks(m_detail);
    ZV::titleMd().applyTo(m_detail);
    column->addWidget(m_detail);
    // An empty detail hides its label. This is also the case for a notice with rows, since that
    // constructor passes an empty string.
    m_detail->setVisible(!m_detail->text().isEmpty());
    // The rows are children of the dialog; m_lines only remembers them in order, for detail() to
    // read and close() to wipe.
    for (const NoticeLine &line : lines) {
        auto *row = new InfoRow(line.label, line.value, this);
        m_lines.append(row);
        column->addWidget(row);
    }
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    AppTheme::setRole(m_button, "variant", QStringLiteral("filled"));
    buttons->addWidget(m_button);
    column->addLayout(buttons);
    connect(m_button, &QPushButton::clicked, this, &NoticeDialog::close);
}

// Nothing is wiped here, since the detail label and the rows are deleted along with the dialog;
// only the signal is still owed.
NoticeDialog::~NoticeDialog()
{
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

// This hides QWidget::close(), which is not virtual: a call through a QWidget pointer runs Qt's
// version, without the wipe below.
void NoticeDialog::close()
{
    if (!modal::finish(this, m_closed))
        return;
    // The wipe comes before the signal, so a receiver of closed() no longer finds the values. The
    // title, the message and the rows' labels stay.
    m_detail->clear();
    for (InfoRow *row : std::as_const(m_lines))
        row->setValue(QString());
    emit closed();
}

QString NoticeDialog::title() const { return m_title->text(); }
QString NoticeDialog::message() const { return m_message->text(); }
QString NoticeDialog::detail() const
{
    if (m_lines.isEmpty())
        return m_detail->text();
    // Values are read back from the row's own label, so this is the text on screen. Rows a with 1
    // and b with 2 give "a: 1", a line break, then "b: 2".
    QStringList shown;
    for (const InfoRow *row : m_lines)
        shown << row->label() + QStringLiteral(": ") + row->valueLabel()->text();
    return shown.join(u'\n');
}

QList<NoticeDialog *> NoticeDialog::openIn(QWidget *context)
{
    return modal::openIn<NoticeDialog>(context, &NoticeDialog::isClosed);
}

QSize NoticeDialog::sizeHint() const { return {maxWidth, QWidget::sizeHint().height()}; }

void NoticeDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

// ---------------------------------------------------------------------------

namespace widgets {

// The strings are taken by value because a coroutine keeps its parameters in its frame; references
// could dangle once the caller moves on during the wait.
QCoro::Task<std::optional<QString>> textPrompt(QWidget *context, QString title, QString label, QString initial,
                                               PromptOptions options)
{
    auto *dialog = new TextPromptDialog(title, label, initial,
                                        options.confirmLabel.isEmpty() ? QStringLiteral("حفظ") : options.confirmLabel);
    // The last argument is the fallback answer: with no window to ask in, the wait ends at once
    // with none.
    auto answer = modal::ask(context, dialog,
                             {.name = QStringLiteral("prompt-route"),
                              .maxWidth = TextPromptDialog::maxWidth,
                              .initialFocus = dialog->field()},
                             &TextPromptDialog::answered, std::optional<QString>());
    std::optional<QString> result = co_await answer;
    // Trimming does not turn a blank answer into none: two spaces become an empty string inside
    // the optional, so a caller that needs text must test for emptiness as well.
    if (result && options.trimmed)
        result = result->trimmed();
    co_return result;
}

namespace {

QCoro::Task<> showNotice(QWidget *context, NoticeDialog *dialog)
{
    // A QCoro task starts running when it is called, so the route is opened before the caller gets
    // the task back, even if it never awaits it.
    OverlayRoute *route = modal::open(context, dialog,
                                      {.name = QStringLiteral("notice-route"),
                                       .maxWidth = NoticeDialog::maxWidth,
                                       .initialFocus = dialog->button()});
    if (!route)
        co_return;
    // Dismissed: the dialog forgets its detail too.
    QObject::connect(route, &OverlayRoute::closed, dialog, [dialog] { dialog->close(); });
    // The wait is on the route and not on the dialog's signal, so a dismissal ends it too. If the
    // button has already closed the dialog, the close() connected above finds m_closed set.
    auto closed = modal::waitClosed(route);
    co_await closed;
}

} // namespace

// A plain function that returns showNotice's task. Having no co_await of its own, it creates no
// coroutine frame, so its title, message and detail do not live on while the notice is open.
// Turning it into a coroutine would change that.
QCoro::Task<> noticeDialog(QWidget *context, QString title, QString message, QString detail, QString buttonLabel)
{
    auto *dialog = new NoticeDialog(title, message, detail, buttonLabel.isEmpty() ? QStringLiteral("تم") : buttonLabel);
    // The detail may be a one-time secret: the caller's copy is not kept here.
    detail.clear();
    return showNotice(context, dialog);
}

QCoro::Task<> noticeDialog(QWidget *context, QString title, QString message, QList<NoticeLine> lines,
                           QString buttonLabel)
{
    auto *dialog = new NoticeDialog(title, message, lines, buttonLabel.isEmpty() ? QStringLiteral("تم") : buttonLabel);
    // This drops only the list held here; a caller that kept its own copy still has the values.
    lines.clear();
    return showNotice(context, dialog);
}

} // namespace widgets
