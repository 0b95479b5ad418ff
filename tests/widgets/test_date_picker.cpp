/*
 * Checks the date picker dialog, the coroutine that returns its choice, and the pair of range
 * buttons built on it. Tests either construct the dialog directly, or start pickDate() and reach
 * the open dialog through the overlay layer's signal or openIn(). The result is an optional day: a
 * chosen one held within the limits, or none after a cancel, an Escape or the loss of the window.
 * A started task has to be answered, or its window destroyed, before awaitTask() can hand back the
 * result. The window is rebuilt for each test.
 */
#include <functional>
#include <memory>
#include <optional>

#include <QCalendarWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "platform/app_assets.h"
#include "look_check.h"
#include "screenshots.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "services/query_string.h"
#include "widget_rig.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/date_range.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

using Answer = std::function<void(DatePickerDialog &)>;
// QTest stores column values in QVariant, so the types used with addColumn() and QFETCH below need
// to be known to the meta-type system.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(std::optional<QDate>)

class TestDatePicker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareWidgets(); }

    void init()
    {
        // A visible, exposed window is needed because later checks read real geometry and take
        // screenshots. QVERIFY ends init() early if it never appears.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        test_support::endWaits();
    }

    // An invalid QDate() as a limit means that side is open; as the initial day it means none was
    // given. Both limits are inclusive, so a day outside them moves to the nearest one: 2019-05-01
    // becomes 2020-01-01.
    void clampsTheInitialDay_data()
    {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("expected");
        const QDate first(2020, 1, 1);
        const QDate last(2025, 12, 31);
        QTest::newRow("inside") << QDate(2024, 5, 1) << first << last << QDate(2024, 5, 1);
        QTest::newRow("before the first") << QDate(2019, 5, 1) << first << last << first;
        QTest::newRow("after the last") << QDate(2026, 5, 1) << first << last << last;
        QTest::newRow("open range") << QDate(1990, 5, 1) << QDate() << QDate() << QDate(1990, 5, 1);
        QTest::newRow("none is today") << QDate() << QDate() << QDate() << QDate::currentDate();
        // Today stands in for the missing day first and is limited afterwards: today lies past
        // 2021-01-01, so the last day wins.
        QTest::newRow("none after the last is the last") << QDate() << first << QDate(2021, 1, 1) << QDate(2021, 1, 1);
    }

    void clampsTheInitialDay()
    {
        QFETCH(QDate, initial);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, expected);
        // The static helper and the constructed dialog are checked against the same value, so the
        // constructor cannot skip the clamping.
        QCOMPARE(DatePickerDialog::clamp(initial, first, last), expected);
        DatePickerDialog dialog(u"التاريخ"_s, initial, first, last);
        QCOMPARE(dialog.selected(), expected);
    }

    void answers_data()
    {
        // Each row carries the action itself as a callable, so answers() can run one flow for
        // clicks, keys and direct calls. The rows assume its initial day of 2024-06-15 and its
        // limits of 2020-01-01 to 2024-12-31.
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<std::optional<QDate>>("expected");
        QTest::newRow("chosen day") << Answer([](DatePickerDialog &d) {
            d.calendar()->setSelectedDate(QDate(2024, 3, 9));
            d.chooseButton()->click();
        }) << std::optional<QDate>(QDate(2024, 3, 9));
        QTest::newRow("initial day chosen") << Answer([](DatePickerDialog &d) { d.chooseButton()->click(); })
                                            << std::optional<QDate>(QDate(2024, 6, 15));
        // The calendar's activated signal is emitted by hand with a day that was never selected,
        // so the result must come from the signal's argument, not from the selection.
        QTest::newRow("double click on a day") << Answer([](DatePickerDialog &d) {
            emit d.calendar()->activated(QDate(2024, 2, 2));
        }) << std::optional<QDate>(QDate(2024, 2, 2));
        QTest::newRow("cancel gives none") << Answer([](DatePickerDialog &d) { d.cancelButton()->click(); })
                                           << std::optional<QDate>();
        QTest::newRow("escape gives none") << Answer([](DatePickerDialog &d) {
            QTest::keyClick(qobject_cast<OverlayRoute *>(d.parentWidget()), Qt::Key_Escape);
        }) << std::optional<QDate>();
        // Goes round the calendar, which would not offer such a day, and shows that answer()
        // applies the limits itself: 2030-01-01 comes back as 2024-12-31.
        QTest::newRow("a day past the last is held to it")
            << Answer([](DatePickerDialog &d) { d.answer(QDate(2030, 1, 1)); }) << std::optional<QDate>(QDate(2024, 12, 31));
    }

    void answers()
    {
        QFETCH(Answer, answer);
        QFETCH(std::optional<QDate>, expected);
        OverlayLayer *layer = OverlayLayer::of(m_window.get());
        QVERIFY(layer);
        bool answered = false;
        // Has to be connected before pickDate() runs, since awaitTask() then holds this method
        // until the picker is answered. The failing checks inside would return only from the
        // lambda, so the answered flag tells the outer method whether the action really ran.
        QMetaObject::Connection once = connect(layer, &OverlayLayer::routePushed, this, [&](OverlayRoute *route) {
            auto *dialog = qobject_cast<DatePickerDialog *>(route->content());
            QVERIFY(dialog);
            QCOMPARE(dialog->minimum(), QDate(2020, 1, 1));
            QCOMPARE(dialog->maximum(), QDate(2024, 12, 31));
            // Answered once the route is up, as a person would.
            QTimer::singleShot(0, dialog, [dialog, answer, &answered] {
                // The action is captured by copy, the flag by reference to a local that outlives
                // the wait. With the dialog as the timer's context, the call is dropped if the
                // dialog is destroyed first.
                answer(*dialog);
                answered = true;
            });
        });
        const std::optional<QDate> picked = awaitTask(date_picker::pickDate(
            m_window.get(), QDate(2024, 6, 15), QDate(2020, 1, 1), QDate(2024, 12, 31), u"تاريخ السداد"_s));
        disconnect(once);
        QVERIFY(answered);
        QCOMPARE(picked, expected);
        // The result may be delivered before the dialog has left the window, so its absence is
        // polled.
        QTRY_VERIFY(DatePickerDialog::openIn(m_window.get()).isEmpty());
    }

    void windowGoingAwayAnswersNone()
    {
        // The task is held rather than awaited, so the window can be destroyed while the picker is
        // still open. Both limits are open here.
        auto task = date_picker::pickDate(m_window.get(), QDate(2024, 6, 15), QDate(), QDate());
        QCOMPARE(DatePickerDialog::openIn(m_window.get()).size(), 1);
        m_window.reset();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void looksRightToLeft()
    {
        auto task = date_picker::pickDate(m_window.get(), QDate(2025, 3, 5), QDate(2020, 1, 1), QDate(2025, 3, 20),
                                          u"تاريخ السداد"_s);
        const QList<DatePickerDialog *> open = DatePickerDialog::openIn(m_window.get());
        QCOMPARE(open.size(), 1);
        // Positions and the screenshot are only meaningful once the route has stopped moving.
        QTRY_VERIFY(!qobject_cast<OverlayRoute *>(open[0]->parentWidget())->isAnimating());
        const QImage shot = test_support::screenshot(m_window.get(), u"date_picker"_s);
        VERIFY_NOTHING_CUT(m_window.get());
        // All seven days fit the dialog: none is scrolled out of sight.
        auto *days = open[0]->calendar()->findChild<QTableView *>();
        QVERIFY(days);
        // Adds up the real column widths and compares them with the visible width; a sum above the
        // viewport's width would mean that a day column has to be scrolled to.
        int total = 0;
        for (int column = 0; column < days->model()->columnCount(); ++column)
            total += days->columnWidth(column);
        QVERIFY(total <= days->viewport()->width());
        QCOMPARE(open[0]->layoutDirection(), Qt::RightToLeft);
        // The buttons sit on the end (left) side, the choice last, as in the confirmation.
        QVERIFY(open[0]->chooseButton()->mapTo(open[0], QPoint()).x() <
                open[0]->cancelButton()->mapTo(open[0], QPoint()).x());
        // The task is still pending; cancelling completes it, so the wait below can return.
        open[0]->cancelButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    // A Gulf week: it starts on Saturday at the right-hand column, Friday and
    // Saturday are painted as the weekend and the other days as working days,
    // today in the brand colour, and the month arrows are the design's
    // chevrons, the earlier month on the right.
    void theWeekIsAGulfWeek()
    {
        // Opens on today with no limits, so today's own format can be checked on the month shown.
        auto task = date_picker::pickDate(m_window.get(), QDate::currentDate(), QDate(), QDate());
        const QList<DatePickerDialog *> open = DatePickerDialog::openIn(m_window.get());
        QCOMPARE(open.size(), 1);
        QCalendarWidget *calendar = open[0]->calendar();
        QTRY_VERIFY(!qobject_cast<OverlayRoute *>(open[0]->parentWidget())->isAnimating());
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Saturday);
        QCOMPARE(calendar->layoutDirection(), Qt::RightToLeft);
        // The weekend colour is not fixed here: Friday's is taken as the reference, Saturday must
        // equal it, and it must differ from the ink of working days.
        const QColor weekend = calendar->weekdayTextFormat(Qt::Friday).foreground().color();
        QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), weekend);
        for (const Qt::DayOfWeek day : {Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday})
            QCOMPARE(calendar->weekdayTextFormat(day).foreground().color(), ZV::ink);
        QVERIFY(weekend != ZV::ink);
        QCOMPARE(calendar->dateTextFormat(QDate::currentDate()).foreground().color(), ZV::primary);

        // The header's first day stands at the right: Saturday.
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        // columnAt() takes viewport coordinates, so the point two pixels in from the right edge
        // finds the column that is visually last on the right, whatever its logical index. Row 0
        // of the model holds the day names.
        const int rightmost = days->columnAt(days->viewport()->width() - 2);
        QCOMPARE(days->model()->data(days->model()->index(0, rightmost)).toString(),
                 QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates).dayName(Qt::Saturday, QLocale::ShortFormat));

        // These are the object names Qt gives the arrows inside QCalendarWidget; there is no
        // public accessor for them.
        auto *previous = calendar->findChild<QToolButton *>(u"qt_calendar_prevmonth"_s);
        auto *next = calendar->findChild<QToolButton *>(u"qt_calendar_nextmonth"_s);
        QVERIFY(previous && next);
        QVERIFY(previous->mapTo(calendar, QPoint()).x() > next->mapTo(calendar, QPoint()).x());
        // QIcon has no equality operator, so both icons are drawn at 20 by 20 and compared as
        // images. The expected one is made in white and must match pixel for pixel.
        const auto sameIcon = [](const QIcon &shown, const QString &name) {
            return shown.pixmap(20, 20).toImage() == icons::icon(name, Qt::white).pixmap(20, 20).toImage();
        };
        QVERIFY(sameIcon(previous->icon(), u"chevron_right"_s));
        QVERIFY(sameIcon(next->icon(), u"chevron_left"_s));
        test_support::screenshot(m_window.get(), u"date_picker_week"_s);
        open[0]->cancelButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    // A choice shows at once on the latest buttons and is reported; a cancel
    // changes nothing; the clear button comes only with a day and empties the
    // range.
    void rangeFollowsItsChoices_data()
    {
        QTest::addColumn<bool>("isFrom");
        QTest::addColumn<std::optional<QDate>>("answer");
        QTest::addColumn<QString>("fromText");
        QTest::addColumn<QString>("toText");
        QTest::addColumn<QByteArray>("query");
        // A chosen day is shown between U+2066 and U+2069, the Unicode marks that isolate a
        // left-to-right run, so the digits and hyphens keep their order in Arabic text. The
        // untouched side keeps its plain label and adds nothing to the query.
        QTest::newRow("a start day") << true << std::optional<QDate>(QDate(2024, 3, 1)) << u"\u20662024-03-01\u2069"_s
                                     << u"إلى"_s << QByteArray("from=2024-03-01");
        QTest::newRow("an end day") << false << std::optional<QDate>(QDate(2024, 3, 9)) << u"من"_s
                                    << u"\u20662024-03-09\u2069"_s << QByteArray("to=2024-03-09");
        QTest::newRow("cancelled") << true << std::optional<QDate>() << u"من"_s << u"إلى"_s << QByteArray();
    }

    void rangeFollowsItsChoices()
    {
        QFETCH(bool, isFrom);
        QFETCH(std::optional<QDate>, answer);
        QFETCH(QString, fromText);
        QFETCH(QString, toText);
        QFETCH(QByteArray, query);
        // The three names given here become the object names of the buttons, which is how they are
        // checked below.
        auto *range = new DateRange({.from = u"fromDay"_s, .to = u"toDay"_s, .clear = u"clearRange"_s}, m_window.get());
        QSignalSpy changed(range, &DateRange::changed);
        const QList<QWidget *> first = range->buttons();
        QCOMPARE(first.size(), 2);
        QVERIFY(!range->clearButton());
        QCOMPARE(range->fromButton()->objectName(), u"fromDay"_s);
        QCOMPARE(range->toButton()->objectName(), u"toDay"_s);
        // The buttons are placed in the window, as a page using the range would do, and the window
        // then owns them.
        for (QWidget *button : first)
            button->setParent(m_window.get());

        (isFrom ? range->fromButton() : range->toButton())->click();
        // Declared outside the macro so that each poll can assign a fresh list to it and the last
        // one remains usable afterwards.
        QList<DatePickerDialog *> pickers;
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(m_window.get())).size(), 1);
        QCOMPARE(pickers[0]->title(), isFrom ? u"من"_s : u"إلى"_s);
        QCOMPARE(pickers[0]->minimum(), QDate(2020, 1, 1));
        // The upper limit is the date 24 hours from now, so tomorrow can be picked too; the
        // comparison takes the clock as it runs.
        QCOMPARE(pickers[0]->maximum(), QDateTime::currentDateTime().addSecs(24 * 3600).date());
        QCOMPARE(pickers[0]->selected(), QDate::currentDate());
        pickers[0]->answer(answer);
        QTRY_VERIFY(DatePickerDialog::openIn(m_window.get()).isEmpty());
        // A choice must report exactly once and a cancel not at all, which keeps a page from
        // reloading for nothing.
        QTRY_COMPARE(changed.size(), answer ? 1 : 0);
        QCOMPARE(range->fromButton()->text(), fromText);
        QCOMPARE(range->toButton()->text(), toText);
        QCOMPARE(query_string::encode(range->query()), query);

        // Asks for the buttons again, as a page does when it rebuilds its header. The texts must
        // carry over, and a third button for clearing joins them only if a day is set.
        const QList<QWidget *> again = range->buttons();
        QCOMPARE(again.size(), answer ? 3 : 2);
        QCOMPARE(range->fromButton()->text(), fromText);
        QCOMPARE(range->toButton()->text(), toText);
        for (QWidget *button : again)
            button->setParent(m_window.get());
        // A cancelled picker leaves no clear button, so the rest has nothing to act on.
        if (!answer)
            return;
        QCOMPARE(range->clearButton()->objectName(), u"clearRange"_s);
        range->clearButton()->click();
        // One report came from the choice and the second comes from clearing. It is read without
        // polling, so clearing must report during the click.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(range->from(), QString());
        QCOMPARE(range->to(), QString());
        QVERIFY(range->query().isEmpty());
        QCOMPARE(range->fromButton()->text(), u"من"_s);
        QCOMPARE(range->toButton()->text(), u"إلى"_s);
    }

private:
    // Owns the widgets under test. windowGoingAwayAnswersNone() resets it early, and the second
    // reset in cleanup() is then harmless.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestDatePicker)
#include "test_date_picker.moc"
