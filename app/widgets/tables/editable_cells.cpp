/*
 * Keeps typed texts in a hash for lookup and their keys in a list for order, and ties a line edit
 * to one key of that pair.
 */
#include "widgets/tables/editable_cells.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

void EditableTexts::add(const QString &key, const QString &text)
{
    if (m_texts.contains(key))
        return;
    m_keys << key;
    m_texts.insert(key, text);
}

void EditableTexts::setText(const QString &key, const QString &text)
{
    // Only a new key joins the list, so overwriting a text neither repeats the key nor moves it.
    if (!m_texts.contains(key))
        m_keys << key;
    m_texts.insert(key, text);
}

namespace editable_cells {

QLineEdit *numericEditor(EditableTexts &texts, const QString &key, QWidget *parent)
{
    auto *edit = new QLineEdit(texts.text(key), parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setFixedWidth(96);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Connected after the field got its starting text, so creating it writes nothing back.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&texts, key](const QString &text) { texts.setText(key, text); });
    return edit;
}

} // namespace editable_cells
