#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QWidget>

#include <QCoroTask>

class ElidedLabel;
class QCalendarWidget;
class QPushButton;

// The panel's date picker: a month calendar limited to the days between the
// first and the last date, opened on the overlay layer. It is answered exactly
// once: a chosen day, or none when cancelled, dismissed or gone unanswered.
//
// Tests answer it through openIn(window) or OverlayLayer::routePushed.
class DatePickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 440;
    static constexpr char16_t chooseLabel[] = u"اختيار";
    static constexpr char16_t cancelLabel[] = u"إلغاء";
    // The week starts on Saturday, as the reports' lists of days do; its
    // weekend is Friday and Saturday.
    static constexpr Qt::DayOfWeek firstDay = Qt::Saturday;
    static constexpr Qt::DayOfWeek weekendFirst = Qt::Friday;
    static constexpr Qt::DayOfWeek weekendLast = Qt::Saturday;

    // An invalid first or last date leaves that side open; the initial date is
    // clamped into the range (today when invalid).
    DatePickerDialog(const QString &title, QDate initial, QDate first, QDate last, QWidget *parent = nullptr);
    ~DatePickerDialog() override;

    // Closes the dialog with this answer; later calls do nothing. A day outside
    // the range is clamped into it.
    void answer(std::optional<QDate> date);
    bool isAnswered() const { return m_answered; }
    QString title() const;
    // The day the calendar shows as chosen.
    QDate selected() const;
    QDate minimum() const;
    QDate maximum() const;

    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The unanswered pickers open in the context's window, bottom to top.
    static QList<DatePickerDialog *> openIn(QWidget *context);
    // The initial day as the picker shows it: `initial` (today when invalid)
    // moved into [first, last].
    static QDate clamp(QDate initial, QDate first, QDate last);

signals:
    void answered(std::optional<QDate> date);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_title;
    QCalendarWidget *m_calendar;
    QPushButton *m_cancel;
    QPushButton *m_choose;
    bool m_answered = false;
};

namespace date_picker {

// Opens the picker over the context's window and completes with the chosen day,
// or none when it was cancelled or there is no window. Never throws.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last,
                                           QString title = QString());

} // namespace date_picker
