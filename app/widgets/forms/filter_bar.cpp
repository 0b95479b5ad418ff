/*
 * Turns a list of field descriptions into a card of inputs and turns what those inputs hold into a
 * filtered query. Texts and dates live in their line edits, while the value of a choice or chip
 * row lives in a map by field key that the widgets only display. Applying reads both into one
 * entry per field, and the query handle drops the empty entries before calling the page's
 * callback. The query's own values are read only when an input is built for a key that held
 * nothing before. When the fields change, either the combo boxes are refilled in place or every
 * input is rebuilt from a snapshot of what the old ones held.
 */
#include "widgets/forms/filter_bar.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QVBoxLayout>

#include "models/iso_date.h"
#include "models/json_read.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"

namespace {

// The first entry with the key wins. An absent key and a key with an empty value both give an
// empty string, so callers cannot tell them apart.
QString valueOf(const Query &query, const QString &key)
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value.text();
    }
    return {};
}

bool isDate(const QString &text)
{
    return iso_date::parseDay(text).isValid();
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a label that contains markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    ZV::bodySm().applyTo(label);
    return label;
}

} // namespace

// With status=open and from= (empty), the callback receives only status=open. If nothing is left
// it is still called, with an empty query, which is how a reset reaches the page.
void ReportQuery::apply(const Query &given) const
{
    Query kept;
    for (const auto &entry : given) {
        if (!entry.second.text().isEmpty())
            kept.append(entry);
    }
    if (onApply)
        onApply(kept);
}

void ReportQuery::goTo(int page) const
{
    // Working on a copy leaves the stored values untouched: the new page number reaches the page
    // only through the callback. From status=open, page=2, going to 3 hands over status=open,
    // page=3; without a page entry, page=3 is appended at the end.
    Query next = live ? live() : values;
    bool placed = false;
    for (auto &entry : next) {
        if (entry.first == u"page") {
            entry.second = QString::number(page);
            placed = true;
        }
    }
    if (!placed)
        next.append({QStringLiteral("page"), QString::number(page)});
    if (onApply)
        onApply(next);
}

QString ReportQuery::value(const QString &key) const
{
    return valueOf(values, key);
}

namespace filter {

QList<FilterField> dateRange(const QString &fromKey, const QString &fromLabel, const QString &toKey,
                             const QString &toLabel)
{
    return {{.key = fromKey, .label = fromLabel, .kind = FilterKind::date},
            {.key = toKey, .label = toLabel, .kind = FilterKind::date}};
}

// A list holding 3, null, "a", "a" and "" gives two options, "3" and "a". Anything other than an
// array gives no options at all.
QList<Opt> names(const Json &list)
{
    QList<Opt> options;
    if (!list.is_array())
        return options;
    for (const Json &item : list) {
        if (item.is_null() || item.is_structured())
            continue;
        const QString text = JsonRead::text(item);
        if (!text.isEmpty())
            options.append({text, text});
    }
    return unique(options);
}

// Only the value decides what counts as a repeat, not the shown text: (1, A), (2, B), (1, C) gives
// (1, A), (2, B).
QList<Opt> unique(const QList<Opt> &options)
{
    QList<Opt> kept;
    QSet<QString> seen;
    for (const Opt &option : options) {
        if (seen.contains(option.id))
            continue;
        seen.insert(option.id);
        kept.append(option);
    }
    return kept;
}

} // namespace filter

namespace {

// Both the constructor and setFields pass their fields through here, so the stored list never has
// repeated values and comparing it with a new list is not upset by repeats.
QList<FilterField> withUniqueOptions(QList<FilterField> fields)
{
    for (FilterField &field : fields)
        field.options = filter::unique(field.options);
    return fields;
}

// The same fields but for the options of their choices.
bool sameShape(const QList<FilterField> &a, const QList<FilterField> &b)
{
    // The form of std::equal with both ends also returns false when the lists differ in length.
    // Chip options do count as shape, because each chip is a button of its own and must be
    // rebuilt, whereas a combo box can be refilled.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const FilterField &x, const FilterField &y) {
        return x.key == y.key && x.label == y.label && x.kind == y.kind &&
               (x.kind == FilterKind::choice || x.options == y.options);
    });
}

} // namespace

FilterBar::FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent)
    : FilterBar(std::move(fields), std::move(query), DateEntry::typed, parent)
{
}

FilterBar::FilterBar(QList<FilterField> fields, ReportQuery query, DateEntry dates, QWidget *parent)
    : QWidget(parent)
    , m_fields(withUniqueOptions(std::move(fields)))
    , m_query(std::move(query))
    , m_dates(dates)
{
    setObjectName(QStringLiteral("filter-bar"));
    auto *inner = new QWidget;
    m_flow = new FlowLayout(inner, 12, 12);
    m_flow->setRowAlignment(Qt::AlignBottom);

    m_apply = buttons::filled(QString::fromUtf16(applyLabel));
    m_apply->setObjectName(QStringLiteral("filter-apply"));
    m_apply->setIcon(icons::icon(QStringLiteral("search"), Qt::white));
    m_apply->setIconSize(QSize(18, 18));
    connect(m_apply, &QPushButton::clicked, this, &FilterBar::apply);
    m_flow->addWidget(m_apply);
    m_reset = buttons::outlined(QString::fromUtf16(resetLabel));
    m_reset->setObjectName(QStringLiteral("filter-reset"));
    connect(m_reset, &QPushButton::clicked, this, &FilterBar::reset);
    m_flow->addWidget(m_reset);
    // Both buttons must already be in the flow here, since buildFields takes the last two items
    // out and puts them back. No earlier inputs exist, so every field starts from the query.
    buildFields({}, {});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ZvCard(inner, QMargins(16, 16, 16, 16), {}, this));
}

// Expects the flow to hold only the two buttons and the input maps to be empty. With fields A and
// B, the flow goes from apply, reset to A, B, apply, reset. The two maps carry what earlier inputs
// held, by key.
void FilterBar::buildFields(const QHash<QString, QString> &texts, const QHash<QString, QString> &choices)
{
    // The buttons stay last: the fields go in before them.
    QLayoutItem *resetItem = m_flow->takeAt(m_flow->count() - 1);
    QLayoutItem *applyItem = m_flow->takeAt(m_flow->count() - 1);
    for (const FilterField &field : std::as_const(m_fields)) {
        const bool choice = field.kind == FilterKind::choice || field.kind == FilterKind::chips;
        const QHash<QString, QString> &kept = choice ? choices : texts;
        // Presence of the key is tested, not whether its text is empty: a field the user had
        // cleared stays cleared instead of taking the query's value again.
        const QString held = kept.contains(field.key) ? kept.value(field.key) : valueOf(m_query.values, field.key);
        QWidget *box = buildField(field, held);
        m_boxes.append(box);
        m_flow->addWidget(box);
    }
    m_flow->addItem(applyItem);
    m_flow->addItem(resetItem);
}

// Builds the box of one field and registers its input under the field's key; the rest of the class
// finds inputs only through those maps. A chip row returns early and so escapes the fixed width
// set at the end.
QWidget *FilterBar::buildField(const FilterField &field, const QString &held)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("filter-field-") + field.key);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldLabel(field.label, box));

    switch (field.kind) {
    case FilterKind::chips: {
        m_choice.insert(field.key, held);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QList<QPushButton *> chips;
        // The extra first entry has an empty value, so picking it clears the filter.
        const QList<Opt> entries = QList<Opt>{{QString(), QString::fromUtf16(allLabel)}} + field.options;
        for (const Opt &option : entries) {
            QPushButton *chip = buttons::chip(option.name, box);
            chip->setProperty("filterValue", option.id);
            connect(chip, &QPushButton::clicked, this, [this, key = field.key, value = option.id] { pickChip(key, value); });
            row->addWidget(chip);
            chips << chip;
        }
        row->addStretch(1);
        column->addLayout(row);
        m_chips.insert(field.key, chips);
        showChoice(field);
        return box;
    }
    case FilterKind::choice: {
        m_choice.insert(field.key, held);
        auto *combo = new FormComboBox(box);
        combo->setObjectName(QStringLiteral("filter-") + field.key);
        // The combo must be registered before it is filled, because fillChoice ends in showChoice,
        // which looks it up by key. The held value must be stored before that too.
        m_combo.insert(field.key, combo);
        fillChoice(combo, field);
        // The activated signal comes only from the user's own choice, not from setCurrentIndex. A
        // held value that is displayed as "all" is therefore not overwritten when the options are
        // refilled.
        connect(combo, &QComboBox::activated, this, [this, combo, key = field.key](int index) {
            m_choice[key] = combo->itemData(index).toString();
        });
        column->addWidget(combo);
        break;
    }
    case FilterKind::date:
    case FilterKind::text: {
        auto *input = new QLineEdit(held, box);
        input->setObjectName(QStringLiteral("filter-") + field.key);
        if (field.kind == FilterKind::date) {
            // A picked field is read-only and reacts to clicks through eventFilter, which reads
            // the calendar's title from the property. A typed field gets a validator that accepts
            // any run of up to ten digits and dashes, even an unfinished date, so Enter still
            // emits returnPressed; whether the text is a real date is checked later, in apply and
            // current.
            if (m_dates == DateEntry::picked) {
                input->setReadOnly(true);
                input->setCursor(Qt::PointingHandCursor);
                input->setProperty("filterTitle", field.label);
                input->installEventFilter(this);
            } else {
                // Typed, or chosen with the calendar behind the field's icon; only
                // the date's own characters go in.
                input->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]{0,10}")), input));
                input->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
            }
            QAction *calendar =
                input->addAction(icons::icon(QStringLiteral("calendar_today"), ZV::muted), QLineEdit::TrailingPosition);
            calendar->setObjectName(QStringLiteral("filter-pick-") + field.key);
            connect(calendar, &QAction::triggered, this,
                    [this, input = QPointer<QLineEdit>(input), title = field.label] { pickDate(input, title); });
        }
        if (field.kind == FilterKind::text || m_dates == DateEntry::typed)
            connect(input, &QLineEdit::returnPressed, this, &FilterBar::apply);
        m_text.insert(field.key, input);
        column->addWidget(input);
        break;
    }
    }
    box->setFixedWidth(fieldWidth);
    return box;
}

// The filter is installed only on picked date fields. A release outside the field, after dragging
// away, does not open the calendar.
bool FilterBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *input = qobject_cast<QLineEdit *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (input && mouse->button() == Qt::LeftButton && input->rect().contains(mouse->position().toPoint())) {
            pickDate(input, input->property("filterTitle").toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilterBar::pickDate(QLineEdit *field, const QString &title)
{
    const bool typed = m_dates == DateEntry::typed;
    // The calendar stays open while the event loop runs, and the bar or the field may be destroyed
    // meanwhile, for instance by setFields rebuilding the inputs. Guarded pointers turn null then,
    // and they are checked again after the wait before the day is written.
    guarded::start(this, [bar = QPointer<FilterBar>(this), input = QPointer<QLineEdit>(field), title,
                          typed]() -> QCoro::Task<> {
        if (!bar || !input)
            co_return;
        const QDate today = QDate::currentDate();
        QDate initial = today;
        QDate last;
        if (typed) {
            const QDate written = iso_date::parseDay(input->text());
            if (written.isValid())
                initial = written;
        } else {
            // Whatever the field holds, the calendar opens on today.
            last = QDate(today.year() + 1, 1, 1);
        }
        const QDate first(2020, 1, 1);
        const QString heading = title;
        const std::optional<QDate> day = co_await date_picker::pickDate(bar, initial, first, last, heading);
        if (!bar || !input || !day)
            co_return;
        input->setText(iso_date::dayText(*day));
    });
}

void FilterBar::fillChoice(QComboBox *combo, const FilterField &field)
{
    // Clearing and refilling moves the current index several times; blocking the signals keeps
    // those passing states from listeners.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(QString::fromUtf16(allLabel), QString());
    for (const Opt &option : field.options)
        combo->addItem(option.name, option.id);
    showChoice(field);
}

// Display only: it never changes the held value. It serves both kinds, since a lookup for a key
// without a combo or chips finds nothing, which also makes it harmless for text and date fields.
void FilterBar::showChoice(const FilterField &field)
{
    const QString held = m_choice.value(field.key);
    const bool offered = std::any_of(field.options.cbegin(), field.options.cend(),
                                     [&held](const Opt &option) { return option.id == held; });
    // A held value the options no longer offer shows "all" and is still what apply sends.
    const QString shown = offered ? held : QString();
    if (QComboBox *combo = m_combo.value(field.key))
        combo->setCurrentIndex(std::max(0, combo->findData(shown)));
    for (QPushButton *chip : m_chips.value(field.key)) {
        // A button ignores setChecked until it is checkable, so the order of these two calls
        // matters.
        chip->setCheckable(true);
        chip->setChecked(chip->property("filterValue").toString() == shown);
    }
}

// Clicking the chip that is already chosen makes Qt uncheck it first; showChoice then checks it
// again, so one chip stays lit. Applying comes last, once the new value is held and shown.
void FilterBar::pickChip(const QString &key, const QString &value)
{
    m_choice[key] = value;
    for (const FilterField &field : std::as_const(m_fields)) {
        if (field.key == key)
            showChoice(field);
    }
    apply();
}

// Nothing is applied or redrawn. The next apply goes through the new callback, and a key added
// later by setFields starts from the new values.
void FilterBar::setQuery(ReportQuery query)
{
    m_query = std::move(query);
}

void FilterBar::setFields(QList<FilterField> fields)
{
    fields = withUniqueOptions(std::move(fields));
    if (fields == m_fields)
        return;
    if (sameShape(fields, m_fields)) {
        // Only the choices' options changed: the inputs stay, with what they hold.
        m_fields = std::move(fields);
        for (const FilterField &field : std::as_const(m_fields)) {
            if (QComboBox *combo = m_combo.value(field.key))
                fillChoice(combo, field);
        }
        return;
    }
    // What the inputs hold must be copied before they are dropped. Texts and choices are kept
    // apart, so a key that changes from a text to a choice starts from the query, while one that
    // changes between choice and chips keeps its value.
    QHash<QString, QString> texts;
    for (auto it = m_text.cbegin(); it != m_text.cend(); ++it)
        texts.insert(it.key(), it.value()->text());
    const QHash<QString, QString> choices = m_choice;
    for (QWidget *box : std::as_const(m_boxes)) {
        m_flow->removeWidget(box);
        box->hide();
        // Deletion is deferred because this call may come from a signal of one of these very
        // widgets, such as a chip whose click applied the query. Until then the box is still a
        // child of the card, so it is hidden.
        box->deleteLater();
    }
    m_boxes.clear();
    m_text.clear();
    m_combo.clear();
    m_chips.clear();
    m_choice.clear();
    m_fields = std::move(fields);
    buildFields(texts, choices);
}

// A field without a value still gets an entry, with an empty value; ReportQuery::apply removes it
// afterwards.
Query FilterBar::current() const
{
    Query values;
    for (const FilterField &field : m_fields) {
        QString value;
        if (field.kind == FilterKind::choice || field.kind == FilterKind::chips) {
            value = m_choice.value(field.key);
        } else if (QLineEdit *input = m_text.value(field.key)) {
            value = input->text().trimmed();
            // A half-typed date is not sent: the server would refuse the whole query.
            if (field.kind == FilterKind::date && !value.isEmpty() && !isDate(value))
                value.clear();
        }
        values.append({field.key, value});
    }
    return values;
}

void FilterBar::apply()
{
    for (const FilterField &field : std::as_const(m_fields)) {
        if (field.kind != FilterKind::date)
            continue;
        if (QLineEdit *input = m_text.value(field.key)) {
            const QString text = input->text().trimmed();
            // An empty date is not invalid, merely unset. current sends nothing in either case, so
            // this property is what tells a rejected date from a blank one.
            input->setProperty("invalid", !text.isEmpty() && !isDate(text));
        }
    }
    m_query.apply(current());
}

void FilterBar::reset()
{
    for (QLineEdit *input : std::as_const(m_text))
        input->clear();
    // The values are emptied but the keys stay. The widgets do not follow the map by themselves,
    // hence the showChoice pass below.
    for (auto it = m_choice.begin(); it != m_choice.end(); ++it)
        it.value().clear();
    for (const FilterField &field : std::as_const(m_fields))
        showChoice(field);
    m_query.apply({});
}
