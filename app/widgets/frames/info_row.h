#pragma once

#include <QWidget>

class ElidedLabel;
class QLabel;

// A label and value row of a details page: the label in a 160-pixel column on the
// start side, the value after it, selectable for copying; "—" for an empty value.
// Both are plain text.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 160;

    InfoRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString label() const;
    // The text shown, "—" when the value is empty.
    QString shownValue() const;
    QLabel *valueLabel() const { return m_value; }

private:
    ElidedLabel *m_label;
    QLabel *m_value;
};
