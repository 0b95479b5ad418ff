/*
 * Drop-downs whose entries each carry an int, and which report a pick by that int rather than by
 * its position. A subclass constructor passes its start value to PickerBox, adds its entries and
 * calls finish last, because the value can be looked up only once its entry exists.
 */
#include "screens/analytics/kit/pickers.h"

#include "models/dashboard_data.h"
#include "screens/analytics/kit/kit.h"

namespace analytics {

PickerBox::PickerBox(int value, Changed onChanged, const QString &keyName, QWidget *parent)
    : FormComboBox(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    setObjectName(keyName);
    setAccessibleName(keyName);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted for a user's choice but not for setCurrentIndex, which is why setValue
    // and finish call nothing back.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant data = itemData(index);
        m_value = data.isValid() ? data.toInt() : m_value;
        if (m_onChanged)
            m_onChanged(m_value);
    });
}

int PickerBox::value() const
{
    return m_value;
}

void PickerBox::setValue(int value)
{
    const int index = findData(value);
    if (index < 0)
        return;
    m_value = value;
    setCurrentIndex(index);
}

void PickerBox::addEntry(const QString &text, int value)
{
    addItem(text, value);
}

void PickerBox::finish()
{
    // Without a matching entry the index is -1, which clears the selection while m_value stays.
    const int index = findData(m_value);
    setCurrentIndex(index);
}

YearPicker::YearPicker(int value, Changed onChanged, const QString &keyName, const QDate &today, QWidget *parent)
    : PickerBox(value, std::move(onChanged), keyName, parent)
{
    const QList<int> offered = kit::years(today.isValid() ? today : QDate::currentDate());
    for (const int year : offered)
        addEntry(QString::number(year), year);
    if (!offered.contains(value))
        addEntry(QString::number(value), value);
    finish();
}

MonthPicker::MonthPicker(int value, Changed onChanged, const QString &keyName, bool allMonths, QWidget *parent)
    : PickerBox(value, std::move(onChanged), keyName, parent)
{
    if (allMonths)
        addEntry(QString::fromUtf16(allMonthsText), 0);
    const QStringList &names = dashboard_data::monthNames();
    // The names count from 0 and the months from 1: month 12 reads names[11].
    for (int month = 1; month <= 12; ++month)
        addEntry(names[month - 1], month);
    finish();
}

} // namespace analytics
