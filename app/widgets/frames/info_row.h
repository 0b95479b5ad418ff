#pragma once

#include <QWidget>

#include "widgets/controls/wrapping_label.h"

class ElidedLabel;

// A label and value row of a details page: the label in a 160-pixel column on the
// start side, the value after it, selectable for copying; "—" for an empty value.
// Both are plain text. A date, phone number, code or amount stays on one line;
// other text wraps between words, and a run longer than the line anywhere.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 160;
    // A value (ElidedLabel::isValue) up to this long stays on one line; other
    // text wraps, a run longer than the line anywhere.
    static constexpr int oneLineValue = 40;

    InfoRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString label() const;
    // The text shown, "—" when the value is empty.
    QString shownValue() const;
    WrappingLabel *valueLabel() const { return m_value; }

private:
    ElidedLabel *m_label;
    WrappingLabel *m_value;
};
