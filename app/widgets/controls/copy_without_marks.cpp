/*
 * Attaches an event filter to a label or text view that takes over the copy key and the context
 * menu, and rewrites what a mouse selection leaves behind. These routes meet in one copy step,
 * which reads the current selection, strips the marks and leaves the clipboard alone when nothing
 * is selected. The filter is a child of the widget it serves, so it is destroyed with it.
 */
#include "widgets/controls/copy_without_marks.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "models/bidi_text.h"

namespace {

class CopyFilter : public QObject {
public:
    explicit CopyFilter(QWidget *target) : QObject(target), m_target(target) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
                // Accepting the override makes Qt deliver the keys as an ordinary key press
                // instead of triggering a shortcut; the KeyPress case then does the copying.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
                copy(QClipboard::Clipboard);
                // Stops the event here, or the widget's own copy would follow and put the marked
                // text on the clipboard.
                return true;
            }
            break;
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        case QEvent::MouseButtonRelease: {
            // The widget puts the mouse's selection where the system keeps one
            // after this event: clean it on the next turn.
            QPointer<CopyFilter> self(this);
            // The selection is read again when the timer fires, and the rewrite happens only if
            // the platform has such a clipboard and this application owns it.
            QTimer::singleShot(0, this, [self] {
                if (self && QApplication::clipboard()->supportsSelection()
                    && QApplication::clipboard()->ownsSelection() && !self->selection().isEmpty())
                    self->copy(QClipboard::Selection);
            });
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString selection() const
    {
        if (auto *label = qobject_cast<QLabel *>(m_target))
            return label->selectedText();
        if (auto *view = qobject_cast<QTextEdit *>(m_target)) {
            // QTextCursor separates paragraphs with U+2029 instead of a newline, so the separators
            // are turned into newlines that other programs understand.
            QString text = view->textCursor().selectedText();
            text.replace(QChar::ParagraphSeparator, u'\n');
            text.replace(QChar::LineSeparator, u'\n');
            return text;
        }
        return {};
    }

    void selectAll()
    {
        if (auto *label = qobject_cast<QLabel *>(m_target))
            label->setSelection(0, int(label->text().size()));
        else if (auto *view = qobject_cast<QTextEdit *>(m_target))
            view->selectAll();
    }

    void copy(QClipboard::Mode mode) const
    {
        const QString text = selection();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(bidi_text::withoutMarks(text), mode);
    }

    void showMenu(const QPoint &at)
    {
        // Not exec(): the menu must not hold a loop of its own while the page under
        // it may be taken away (a session that ends closes the shell with it).
        auto *menu = new QMenu(m_target);
        // popup() returns at once, so the menu frees itself on closing; otherwise each one would
        // stay until the target is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *copyAction = menu->addAction(QStringLiteral("نسخ"));
        copyAction->setEnabled(!selection().isEmpty());
        connect(copyAction, &QAction::triggered, this, [this] { copy(QClipboard::Clipboard); });
        QAction *allAction = menu->addAction(QStringLiteral("تحديد الكل"));
        connect(allAction, &QAction::triggered, this, [this] { selectAll(); });
        menu->popup(at);
    }

    // The label or view itself, even when the event came from the viewport, so the casts above
    // find the right type.
    QWidget *m_target;
};

} // namespace

namespace widgets {

void copyWithoutMarks(QWidget *selectable)
{
    if (!qobject_cast<QLabel *>(selectable) && !qobject_cast<QTextEdit *>(selectable))
        return;
    auto *filter = new CopyFilter(selectable);
    selectable->installEventFilter(filter);
    // A text view takes its mouse and menu events on its viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(selectable))
        area->viewport()->installEventFilter(filter);
}

} // namespace widgets
