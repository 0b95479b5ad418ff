/*
 * Widens a double-click's word to the whole value around it. The event filter sends the
 * double-click on to the widget itself, so the toolkit selects its word, and then reads that
 * selection back. Each kind of widget has its own helper, which turns the selection into a start
 * and a length, asks bidi_text::valueAround for the wider run and sets it only if it differs. A
 * text view is watched through its viewport, so the helpers first find the view from there.
 */
#include "theme/ds/value_selection.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextEdit>

#include "models/bidi_text.h"

namespace {

// The text view whose viewport this is, if any.
QWidget *textViewOf(QObject *viewport)
{
    QWidget *parent = viewport->isWidgetType() ? static_cast<QWidget *>(viewport)->parentWidget() : nullptr;
    // A view has other children than its viewport, so having a text view as parent is not enough.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(parent); plain && plain->viewport() == viewport)
        return plain;
    if (auto *rich = qobject_cast<QTextEdit *>(parent); rich && rich->viewport() == viewport)
        return rich;
    return nullptr;
}

void widenLabel(QLabel *label)
{
    if (!(label->textInteractionFlags() & Qt::TextSelectableByMouse) || !label->hasSelectedText())
        return;
    // The selection's places count the characters of plain text only.
    const QString text = label->text();
    // With AutoText the label decides by the content, so the same test is made here; in rich text
    // the markup would shift the places.
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return;
    const bidi_text::Run word{label->selectionStart(), label->selectedText().size()};
    const bidi_text::Run value = bidi_text::valueAround(text, word);
    if (value.start != word.start || value.length != word.length)
        label->setSelection(int(value.start), int(value.length));
}

void widenLine(QLineEdit *edit)
{
    // In the other echo modes the shown text is not the real one, so the value's extent is left
    // unrevealed.
    if (edit->echoMode() != QLineEdit::Normal || !edit->hasSelectedText())
        return;
    const bidi_text::Run word{edit->selectionStart(), edit->selectedText().size()};
    const bidi_text::Run value = bidi_text::valueAround(edit->text(), word);
    if (value.start != word.start || value.length != word.length)
        edit->setSelection(int(value.start), int(value.length));
}

template<typename View>
void widenView(View *view)
{
    QTextCursor cursor = view->textCursor();
    if (!cursor.hasSelection())
        return;
    const QTextBlock block = view->document()->findBlock(cursor.selectionStart());
    // The selection's end lies one past its last character, hence the - 1. A selection that
    // reaches into another paragraph is left as it is.
    if (!block.isValid() || !block.contains(cursor.selectionEnd() - 1))
        return;
    // The cursor counts from the document's start, the run from the block's. In a block at 100, a
    // selection from 105 to 109 is the run 5, 4; a value of 2, 10 is set back as 102 to 112.
    const bidi_text::Run word{cursor.selectionStart() - block.position(), cursor.selectionEnd() - cursor.selectionStart()};
    const bidi_text::Run value = bidi_text::valueAround(block.text(), word);
    if (value.start == word.start && value.length == word.length)
        return;
    // The first call moves anchor and cursor together, the second only the cursor; without
    // KeepAnchor nothing would be selected.
    cursor.setPosition(block.position() + int(value.start));
    cursor.setPosition(block.position() + int(value.start + value.length), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

void widen(QObject *watched)
{
    if (auto *label = qobject_cast<QLabel *>(watched))
        widenLabel(label);
    else if (auto *edit = qobject_cast<QLineEdit *>(watched))
        widenLine(edit);
    else if (QWidget *view = textViewOf(watched)) {
        if (auto *plain = qobject_cast<QPlainTextEdit *>(view))
            widenView(plain);
        else if (auto *rich = qobject_cast<QTextEdit *>(view))
            widenView(rich);
    }
}

} // namespace

// Installing the filter again on the same object does not double it, so a widget may be polished
// more than once.
void ValueSelection::watch(QWidget *widget)
{
    if (qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget))
        widget->installEventFilter(this);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->viewport()->installEventFilter(this);
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        rich->viewport()->installEventFilter(this);
}

void ValueSelection::unwatch(QWidget *widget)
{
    widget->removeEventFilter(this);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->viewport()->removeEventFilter(this);
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        rich->viewport()->removeEventFilter(this);
}

bool ValueSelection::eventFilter(QObject *watched, QEvent *event)
{
    // The event sent below passes through this filter again; the flag lets it through to the
    // widget instead of recursing.
    if (m_forwarding || event->type() != QEvent::MouseButtonDblClick
        || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    // Let the widget select its word first, then widen what it selected.
    QPointer<QObject> alive(watched);
    {
        const QScopedValueRollback forwarding(m_forwarding, true);
        QCoreApplication::sendEvent(watched, event);
    }
    // Handlers of the double-click may have deleted the widget.
    if (alive)
        widen(watched);
    // The widget has had the event already; returning false would deliver it a second time.
    return true;
}
