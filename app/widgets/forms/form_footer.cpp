/*
 * Stacks a message label over a save button and ties both to the run of a save. wired() routes a
 * save's busy and error callbacks into setBusy() and setMessage(), and the click handler set by
 * onClick() reads the flag that setBusy() keeps.
 */
#include "widgets/forms/form_footer.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "widgets/controls/plain_label.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/layouts.h"
#include "widgets/overlays/guarded.h"

using namespace Qt::StringLiterals;

FormFooter::FormFooter(QPushButton *button, QWidget *slot, QWidget *parent)
    : QWidget(parent), m_message(new QLabel), m_button(button)
{
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    AppTheme::setRole(m_message, "zvRole", u"fieldError"_s);
    m_message->hide();
    // The forms' own rhythm: the line sits as far above the button as the fields above it.
    QVBoxLayout *column = layouts::columnOf(this, 12);
    column->addWidget(m_message);
    column->addWidget(layouts::row({slot ? slot : button}, 0, true));
}

QString FormFooter::message() const
{
    // isHidden() reads the label's own flag, so a message set before the footer is on screen is
    // still reported; isVisible() would be false then.
    return m_message->isHidden() ? QString() : m_message->text();
}

void FormFooter::setMessage(const QString &text)
{
    widgets::setPlainText(m_message, text);
    m_message->setVisible(!text.isEmpty());
}

void FormFooter::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(!busy);
}

void FormFooter::onClick(QWidget *context, std::function<QCoro::Task<>()> save)
{
    connect(m_button, &QPushButton::clicked, this, [this, context, save = std::move(save)] {
        if (!m_busy)
            guarded::start(context, save);
    });
}

form_kit::Save FormFooter::wired(form_kit::Save save)
{
    // A save may outlast the footer, so the callbacks hold a QPointer and do nothing once it is
    // null.
    QPointer<FormFooter> self(this);
    save.busy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
    };
    save.error = [self](const QString &text) {
        if (self)
            self->setMessage(text);
    };
    return save;
}
