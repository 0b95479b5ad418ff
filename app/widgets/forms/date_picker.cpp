/*
 * Asks for one day in a modal calendar and delivers the answer through a signal. pickDate creates
 * the dialog, hands it to modal::ask and waits for that signal. The two buttons and the calendar's
 * own activation lead to answer(), which lets only the first call through, moves the day into the
 * range, closes the dialog and then emits. If no answer came before destruction, the destructor
 * emits an empty one. These paths share m_answered, which is set before the signal goes out and so
 * keeps it to a single emission.
 */
#include "widgets/forms/date_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

namespace {

// The week as it is lived here: Friday and Saturday are the weekend (the locale
// alone gives Saturday and Sunday), today stands out in the brand colour, and
// the month arrows are the design's chevrons, white on the month's bar,
// pointing the way the months go in a right-to-left calendar (the earlier
// month at the right).
void markWeek(QCalendarWidget *calendar)
{
    QTextCharFormat workday;
    workday.setForeground(ZV::ink);
    QTextCharFormat weekend;
    weekend.setForeground(ZV::error);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto weekday = Qt::DayOfWeek(day);
        const bool off = weekday == DatePickerDialog::weekendFirst || weekday == DatePickerDialog::weekendLast;
        calendar->setWeekdayTextFormat(weekday, off ? weekend : workday);
    }
    QTextCharFormat today;
    today.setForeground(ZV::primary);
    today.setFontWeight(QFont::Bold);
    // The format of a date is merged over that of its weekday, so a today that falls on a Friday
    // shows bold in the primary colour, not in the weekend's.
    calendar->setDateTextFormat(QDate::currentDate(), today);

    const bool rightToLeft = calendar->layoutDirection() == Qt::RightToLeft;
    const auto arrow = [&](const char *name, const char *towardRight, const char *towardLeft, const QString &label) {
        // The names passed in are those QCalendarWidget gives its own arrow buttons. If a Qt
        // release names them otherwise, the lookup returns null and the arrow keeps its default
        // look.
        if (auto *button = calendar->findChild<QToolButton *>(QString::fromLatin1(name))) {
            button->setIcon(icons::icon(QString::fromLatin1(rightToLeft ? towardRight : towardLeft), Qt::white));
            button->setIconSize(QSize(20, 20));
            button->setToolTip(label);
            button->setAccessibleName(label);
        }
    };
    arrow("qt_calendar_prevmonth", "chevron_right", "chevron_left", QStringLiteral("الشهر السابق"));
    arrow("qt_calendar_nextmonth", "chevron_left", "chevron_right", QStringLiteral("الشهر التالي"));
}

} // namespace

DatePickerDialog::DatePickerDialog(const QString &title, QDate initial, QDate first, QDate last, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(title, ZV::headlineSm(), 1, this))
    , m_calendar(new QCalendarWidget(this))
    , m_cancel(buttons::text(QString::fromUtf16(cancelLabel), this))
    , m_choose(buttons::filled(QString::fromUtf16(chooseLabel), this))
{
    setObjectName(QStringLiteral("date-picker"));
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);
    column->addWidget(m_title);
    // Without a title the label is hidden and the gap below it is zero, so the calendar starts
    // right at the top margin.
    m_title->setVisible(!title.isEmpty());
    column->addSpacing(title.isEmpty() ? 0 : 12);

    // Western digits and Arabic month names, whatever the system locale says.
    m_calendar->setLocale(QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    m_calendar->setFirstDayOfWeek(firstDay);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setGridVisible(false);
    if (first.isValid())
        m_calendar->setMinimumDate(first);
    // A reversed range shrinks to its first day: with first 10 May and last 1 May, the maximum
    // becomes 10 May. Given 1 May, QCalendarWidget would move the minimum down to it instead.
    if (last.isValid())
        m_calendar->setMaximumDate(last.isValid() && first.isValid() && last < first ? first : last);
    // Clamping the uncorrected dates still agrees with the calendar: in a reversed range clamp
    // applies first after last, so it also ends on the first day.
    m_calendar->setSelectedDate(clamp(initial, first, last));
    // Needs the calendar's child buttons and its layout direction, so it runs on the built
    // calendar.
    markWeek(m_calendar);
    // The header's minimum section follows the long Arabic day names and would
    // push the week past the dialog's width: the seven days share the width instead.
    if (auto *days = m_calendar->findChild<QTableView *>()) {
        days->horizontalHeader()->setMinimumSectionSize(0);
        days->verticalHeader()->setMinimumSectionSize(0);
    }
    column->addWidget(m_calendar, 1);
    column->addSpacing(16);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    m_cancel->setObjectName(QStringLiteral("date-cancel"));
    m_choose->setObjectName(QStringLiteral("date-choose"));
    row->addWidget(m_cancel);
    row->addWidget(m_choose);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
    connect(m_choose, &QPushButton::clicked, this, [this] { answer(m_calendar->selectedDate()); });
    // activated comes from a double click or the Enter key and answers at once. A single click
    // only moves the selection, which the choose button reads later.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) { answer(date); });
}

DatePickerDialog::~DatePickerDialog()
{
    // Whoever waits must not wait forever for a picker that went with its window.
    if (!m_answered) {
        m_answered = true;
        emit answered(std::nullopt);
    }
}

// The lower bound is applied last and so wins when the two conflict. With initial 5 March and a
// range from 10 to 20 March the result is 10 March; an invalid bound is skipped.
QDate DatePickerDialog::clamp(QDate initial, QDate first, QDate last)
{
    QDate day = initial.isValid() ? initial : QDate::currentDate();
    if (last.isValid() && day > last)
        day = last;
    if (first.isValid() && day < first)
        day = first;
    return day;
}

void DatePickerDialog::answer(std::optional<QDate> date)
{
    if (m_answered)
        return;
    // Set before closing and emitting, so that a second call made during either step returns early
    // and the destructor stays silent.
    m_answered = true;
    // Uses the calendar's own limits, which already hold the corrected maximum. An empty answer
    // passes through unchanged.
    if (date)
        date = clamp(*date, minimum(), maximum());
    // The signal is emitted after this call, so closing must leave the object alive until answer()
    // returns.
    modal::close(this);
    emit answered(date);
}

QString DatePickerDialog::title() const
{
    return m_title->text();
}

QDate DatePickerDialog::selected() const
{
    return m_calendar->selectedDate();
}

QDate DatePickerDialog::minimum() const
{
    return m_calendar->minimumDate();
}

QDate DatePickerDialog::maximum() const
{
    return m_calendar->maximumDate();
}

QList<DatePickerDialog *> DatePickerDialog::openIn(QWidget *context)
{
    return modal::openIn<DatePickerDialog>(context, &DatePickerDialog::isAnswered);
}

void DatePickerDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

namespace date_picker {

// The title and dates are taken by value, so the coroutine keeps its own copies while it is
// suspended; context is a plain pointer.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last, QString title)
{
    auto *dialog = new DatePickerDialog(title, initial, first, last);
    // The dialog is created without a parent and passed on here. The calendar gets the first
    // focus, so the arrow keys move the day straight away.
    auto picked = modal::ask(context, dialog,
                             {.name = QStringLiteral("date-route"),
                              .maxWidth = DatePickerDialog::maxWidth,
                              .initialFocus = dialog->calendar()},
                             &DatePickerDialog::answered, std::optional<QDate>());
    co_return co_await picked;
}

} // namespace date_picker
