/*
 * Holds two days as text and lets date pickers change them. A day button starts a guarded
 * coroutine that waits for the picker and passes the result to setRange, while the clear button
 * goes there directly. setRange stores both days, updates the latest day buttons and then emits
 * changed, so a listener finds the new days in place.
 */
#include "widgets/forms/date_range.h"

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QPushButton>

#include "models/text_format.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_kit.h"
#include "widgets/overlays/guarded.h"

namespace {

constexpr char16_t fromLabel[] = u"من";
constexpr char16_t toLabel[] = u"إلى";
constexpr char16_t clearLabel[] = u"مسح";

} // namespace

DateRange::DateRange(Names names, QWidget *page) : QObject(page), m_names(std::move(names)), m_page(page) {}

Query DateRange::query() const
{
    return query(m_from, m_to);
}

Query DateRange::query(const QString &from, const QString &to)
{
    Query query;
    if (!from.isEmpty())
        query.append({QStringLiteral("from"), from});
    if (!to.isEmpty())
        query.append({QStringLiteral("to"), to});
    return query;
}

QList<QWidget *> DateRange::buttons()
{
    // The members now follow the new buttons; day buttons from an earlier call still open the
    // picker but no longer get their text updated.
    m_fromButton = dayButton(true);
    m_toButton = dayButton(false);
    QList<QWidget *> made{m_fromButton, m_toButton};
    m_clearButton = nullptr;
    // Decided when the buttons are made. setRange neither adds nor removes the clear button, so a
    // page has to call buttons() again to have it appear or go.
    if (!m_names.clear.isEmpty() && (!m_from.isEmpty() || !m_to.isEmpty())) {
        m_clearButton = buttons::text(QString::fromUtf16(clearLabel));
        m_clearButton->setObjectName(m_names.clear);
        connect(m_clearButton, &QPushButton::clicked, this, [this] { setRange({}, {}); });
        made << m_clearButton;
    }
    return made;
}

QPushButton *DateRange::dayButton(bool isFrom)
{
    const QString day = isFrom ? m_from : m_to;
    QPushButton *button =
        buttons::outlined(day.isEmpty() ? QString::fromUtf16(isFrom ? fromLabel : toLabel) : text_format::ltr(day));
    button->setIcon(icons::icon(QStringLiteral("event"), ZV::ink));
    button->setObjectName(isFrom ? m_names.from : m_names.to);
    connect(button, &QPushButton::clicked, this, [this, isFrom] { pick(isFrom); });
    return button;
}

void DateRange::setRange(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    // The buttons read the days at once, whether or not an answer follows.
    if (m_fromButton)
        m_fromButton->setText(m_from.isEmpty() ? QString::fromUtf16(fromLabel) : text_format::ltr(m_from));
    if (m_toButton)
        m_toButton->setText(m_to.isEmpty() ? QString::fromUtf16(toLabel) : text_format::ltr(m_to));
    emit changed();
}

void DateRange::pick(bool isFrom)
{
    if (!m_page)
        return;
    // The range can be destroyed while the picker is open, so the coroutine holds it weakly and
    // checks it before the wait and again after it.
    QPointer<DateRange> range(this);
    guarded::start(m_page, [range, isFrom]() -> QCoro::Task<> {
        if (!range || !range->m_page)
            co_return;
        const QDate today = QDate::currentDate();
        const QDate first(2020, 1, 1);
        // Tomorrow's date: at 15:00 on 10 May, 24 hours more gives 11 May.
        const QDate last = QDateTime::currentDateTime().addSecs(24 * 3600).date();
        const QString title = QString::fromUtf16(isFrom ? fromLabel : toLabel);
        QWidget *context = range->m_page;
        const std::optional<QDate> day = co_await date_picker::pickDate(context, today, first, last, title);
        // A cancelled picker leaves the range as it was and emits nothing.
        if (!range || !day)
            co_return;
        const QString text = form_kit::dateText(*day);
        // The other day is read after the wait, so a change made to it meanwhile is kept.
        if (isFrom)
            range->setRange(text, range->m_to);
        else
            range->setRange(range->m_from, text);
    });
}
