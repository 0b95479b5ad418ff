#pragma once

#include <QPointer>
#include <QWidget>

class ElidedLabel;
class QLabel;

// One labelled field of a hand-built form, drawn as the generated forms draw
// theirs: the label above, the input (a drop-down, a line, a button), a note
// of at most two lines under it, and the error line last. Note and error take
// no room while empty (they are made when first set, so that long lists of
// fields stay light). Every text is plain text.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the input, which may be null (set it later).
    explicit FieldBox(const QString &label, QWidget *input = nullptr, QWidget *parent = nullptr);

    QString label() const;
    void setLabel(const QString &label);
    QWidget *input() const { return m_input; }
    // Replaces the input; the old one is deleted later (it may be emitting).
    void setInput(QWidget *input);

    QString note() const;
    void setNote(const QString &note);
    // The message under the field; a non-empty one also marks the input.
    QString error() const;
    void setError(const QString &message);

    // Null until a note or an error was first set.
    ElidedLabel *noteLabel() const { return m_note; }
    QLabel *errorLabel() const { return m_error; }

private:
    QLabel *m_label;
    QPointer<QWidget> m_input;
    ElidedLabel *m_note = nullptr;
    QLabel *m_error = nullptr;
    QString m_errorText;
};
