#include "widgets/forms/filter_bar.h"

#include <QAction>
#include <QPointer>

#include "widgets/forms/date_picker.h"
#include "widgets/overlays/guarded.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/frames/zv_card.h"

namespace {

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
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    ZV::_t(400, 12, 18, ZV::muted).applyTo(label);
    return label;
}

} // namespace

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
    Query next = values;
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

QString ReportQuery::operator[](const QString &key) const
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

} // namespace filter

FilterBar::FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_query(std::move(query))
{
    setObjectName(QStringLiteral("filter-bar"));
    auto *inner = new QWidget;
    auto *flow = new FlowLayout(inner, 12, 12);
    flow->setRowAlignment(Qt::AlignBottom);
    for (const FilterField &field : std::as_const(m_fields))
        flow->addWidget(buildField(field));

    m_apply = buttons::filled(QString::fromUtf16(applyLabel));
    m_apply->setObjectName(QStringLiteral("filter-apply"));
    m_apply->setIcon(icons::icon(QStringLiteral("search"), Qt::white));
    m_apply->setIconSize(QSize(18, 18));
    connect(m_apply, &QPushButton::clicked, this, &FilterBar::apply);
    flow->addWidget(m_apply);
    m_reset = buttons::outlined(QString::fromUtf16(resetLabel));
    m_reset->setObjectName(QStringLiteral("filter-reset"));
    connect(m_reset, &QPushButton::clicked, this, &FilterBar::reset);
    flow->addWidget(m_reset);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ZvCard(inner, QMargins(16, 16, 16, 16), {}, this));
}

QWidget *FilterBar::buildField(const FilterField &field)
{
    const QString held = valueOf(m_query.values, field.key);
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
        auto *combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("filter-") + field.key);
        combo->addItem(QString::fromUtf16(allLabel), QString());
        for (const Opt &option : field.options)
            combo->addItem(option.name, option.id);
        m_combo.insert(field.key, combo);
        showChoice(field);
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
            // Typed, or chosen with the calendar behind the field's icon; only the
            // date's own characters go in.
            input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]{0,10}")), input));
            input->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
            QAction *calendar =
                input->addAction(icons::icon(QStringLiteral("calendar_today"), ZV::muted), QLineEdit::TrailingPosition);
            calendar->setObjectName(QStringLiteral("filter-pick-") + field.key);
            const QString title = field.label;
            connect(calendar, &QAction::triggered, this, [this, input = QPointer<QLineEdit>(input), title] {
                guarded::start(this, [bar = QPointer<FilterBar>(this), input, title]() -> QCoro::Task<> {
                    if (!bar || !input)
                        co_return;
                    const QDate typed = QDate::fromString(input->text(), QStringLiteral("yyyy-MM-dd"));
                    const QDate initial = typed.isValid() ? typed : QDate::currentDate();
                    const QDate first(2020, 1, 1);
                    const QDate open;
                    const QString heading = title;
                    const std::optional<QDate> day = co_await date_picker::pickDate(bar, initial, first, open, heading);
                    if (!bar || !input || !day)
                        co_return;
                    input->setText(day->toString(QStringLiteral("yyyy-MM-dd")));
                });
            });
        }
        connect(input, &QLineEdit::returnPressed, this, &FilterBar::apply);
        m_text.insert(field.key, input);
        column->addWidget(input);
        break;
    }
    }
    box->setFixedWidth(fieldWidth);
    return box;
}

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
        chip->setCheckable(true);
        chip->setChecked(chip->property("filterValue").toString() == shown);
    }
}

void FilterBar::pickChip(const QString &key, const QString &value)
{
    m_choice[key] = value;
    for (const FilterField &field : std::as_const(m_fields)) {
        if (field.key == key)
            showChoice(field);
    }
    apply();
}

void FilterBar::setQuery(ReportQuery query)
{
    m_query = std::move(query);
}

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
            input->setProperty("invalid", !text.isEmpty() && !isDate(text));
        }
    }
    m_query.apply(current());
}

void FilterBar::reset()
{
    for (QLineEdit *input : std::as_const(m_text))
        input->clear();
    for (auto it = m_choice.begin(); it != m_choice.end(); ++it)
        it.value().clear();
    for (const FilterField &field : std::as_const(m_fields))
        showChoice(field);
    m_query.apply({});
}
