#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

// Texts typed into the cells of a table, by row key, in the order the keys
// were first added. The page keeps them, so a table rebuilt by a reload shows
// what was typed instead of the loaded values.
class EditableTexts {
public:
    bool contains(const QString &key) const { return m_texts.contains(key); }
    // Adds the key with its first text; a key already there keeps its text.
    void add(const QString &key, const QString &text);
    QString text(const QString &key) const { return m_texts.value(key); }
    void setText(const QString &key, const QString &text);
    const QStringList &keys() const { return m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QStringList m_keys;
    QHash<QString, QString> m_texts;
};

namespace editable_cells {

// A compact field for a number (digits and "." only) bound to one key of
// `texts`, which must outlive it: it shows the key's text and writes every
// change back.
QLineEdit *numericEditor(EditableTexts &texts, const QString &key, QWidget *parent = nullptr);

} // namespace editable_cells
