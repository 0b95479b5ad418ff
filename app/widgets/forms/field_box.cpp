/*
 * Stacks a label, an input, a note and an error line in one column. The note and error widgets are
 * made by the first text set on them and afterwards only refilled, shown or hidden. The error text
 * is also kept apart from its label, so an input put in later is marked as the one before it was.
 */
#include "widgets/forms/field_box.h"

#include <QLabel>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"

FieldBox::FieldBox(const QString &label, QWidget *input, QWidget *parent)
    : QWidget(parent), m_label(widgets::roleLabel(label, "fieldLabel"))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // As tall as the generated forms' label line, so that inputs beside them line up.
    m_label->setMinimumHeight(20);
    layout->addWidget(m_label);
    setInput(input);
}

QString FieldBox::label() const
{
    return m_label->text();
}

void FieldBox::setLabel(const QString &label)
{
    m_label->setText(label);
}

void FieldBox::setInput(QWidget *input)
{
    // Setting the same input again must stop here, or it would be hidden and deleted while still
    // in use.
    if (m_input == input)
        return;
    if (m_input) {
        m_input->hide();
        m_input->deleteLater();
    }
    m_input = input;
    if (!input)
        return;
    // Index 1 is the place right after the label, above a note or error that is already there.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, input);
    input->show();
    if (!m_errorText.isEmpty())
        AppTheme::setError(input, true);
}

QString FieldBox::note() const
{
    return m_note ? m_note->text() : QString();
}

void FieldBox::setNote(const QString &note)
{
    if (note == this->note())
        return;
    if (!m_note) {
        m_note = new ElidedLabel({}, ZV::bodyMd().withColor(ZV::hint), 2);
        // Under the input, above the error line.
        auto *column = static_cast<QVBoxLayout *>(layout());
        // With label, input and error in place, indexOf gives 2: the note goes there and the error
        // moves to 3.
        column->insertWidget(m_error ? column->indexOf(m_error) : column->count(), m_note);
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString FieldBox::error() const
{
    return m_errorText;
}

void FieldBox::setError(const QString &message)
{
    if (message == m_errorText)
        return;
    m_errorText = message;
    if (!m_error) {
        m_error = widgets::roleLabel({}, "fieldError");
        layout()->addWidget(m_error);
    }
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    if (m_input)
        AppTheme::setError(m_input, !message.isEmpty());
}
