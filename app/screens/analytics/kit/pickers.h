#pragma once

#include <functional>

#include <QDate>

#include "widgets/forms/form_combo_box.h"

namespace analytics {

// A drop-down of a report's chart section (a wheel changes it only while it has
// the focus), calling back with the value of each entry the user picks.
class PickerBox : public FormComboBox {
    Q_OBJECT
public:
    using Changed = std::function<void(int value)>;

    // The value of the picked entry; `value` when none is picked.
    int value() const;
    // Selects the entry of `value`, when it has one; calls nothing.
    void setValue(int value);

protected:
    PickerBox(int value, Changed onChanged, const QString &keyName, QWidget *parent);
    // Adds one entry; a box made without its value's entry shows the value still.
    void addEntry(const QString &text, int value);
    void finish();

private:
    int m_value;
    Changed m_onChanged;
};

// The years a chart may show: this year and the five before it, newest first;
// a value outside them is added at the end so that the pick shown is true.
class YearPicker : public PickerBox {
    Q_OBJECT
public:
    YearPicker(int value, Changed onChanged, const QString &keyName, const QDate &today = QDate::currentDate(),
               QWidget *parent = nullptr);
};

// The months by their Arabic names, 1 to 12, optionally after "جميع الأشهر" (0).
class MonthPicker : public PickerBox {
    Q_OBJECT
public:
    static constexpr char16_t allMonthsText[] = u"جميع الأشهر";

    MonthPicker(int value, Changed onChanged, const QString &keyName, bool allMonths = false,
                QWidget *parent = nullptr);
};

} // namespace analytics
