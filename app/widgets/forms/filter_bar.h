#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "services/query_string.h"
#include "widgets/forms/form_kit.h"

class FlowLayout;
class QComboBox;
class QLineEdit;
class QPushButton;

// The kinds of filter. The first three keep their order; `chips` is a row of
// single-choice chips (the status tabs above a list).
enum class FilterKind { text, date, choice, chips };

// One filter: the query key it writes, its label, and for choice and chips the
// options (value sent, text shown) in display order.
struct FilterField {
    QString key;
    QString label;
    FilterKind kind = FilterKind::text;
    QList<Opt> options{};

    bool operator==(const FilterField &other) const = default;
};

// How a date filter is filled: typed as yyyy-MM-dd (the calendar behind its
// icon opens on the typed day), or only picked: the field is read-only and a
// click on it opens the calendar on today, up to 1 January of next year.
enum class DateEntry { typed, picked };

// A page's query of filters and page number, applied whole: the page keeps the
// values, the bar and the pager only hand it a new set.
struct ReportQuery {
    Query values;
    std::function<void(Query values)> onApply;
    // When given, the page's values at the moment of a call (those of the
    // answer on screen): goTo starts from them.
    std::function<Query()> live{};

    // The given entries that are not empty, in their order: "page" and every key
    // not given are gone, so the page goes back to page 1.
    void apply(const Query &values) const;
    // The current values with "page" set (in its place when present, else last).
    void goTo(int page) const;
    // The applied value of a key; empty when there is none.
    QString value(const QString &key) const;
    QString operator[](const QString &key) const { return value(key); }
};

namespace filter {
// A date range as two date filters, "from" then "to".
QList<FilterField> dateRange(const QString &fromKey, const QString &fromLabel, const QString &toKey,
                             const QString &toLabel);
// Options whose shown text is the value sent, from a server list: each item
// that is a text, a number or a boolean gives its text form; null, lists,
// objects and empty texts are skipped, and a repeated value is kept once.
QList<Opt> names(const Json &list);
// The options with each value once, at its first place.
QList<Opt> unique(const QList<Opt> &options);
}

// The filter bar of lists and reports: a card holding each field (220 pixels
// wide, chips as wide as their row), then "بحث" and "إعادة ضبط". Changing a text,
// date or choice field sends nothing; apply (the button, or Enter in a text or
// date field) and reset do, through the query's onApply. Picking a chip applies
// at once. What the fields hold is made once from the query given at
// construction; later queries do not overwrite what the user is editing.
//
// A typed date field takes a date written as yyyy-MM-dd (anything else is not
// sent and is marked); a picked one holds only what the calendar gave. Options
// are shown once per value, the first of a repeated value winning.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t allLabel[] = u"الكل";
    static constexpr char16_t applyLabel[] = u"بحث";
    static constexpr char16_t resetLabel[] = u"إعادة ضبط";
    static constexpr int fieldWidth = 220;

    FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent = nullptr);
    FilterBar(QList<FilterField> fields, ReportQuery query, DateEntry dates, QWidget *parent = nullptr);

    // A new query handle (the page rebuilt): the fields keep what they hold.
    void setQuery(ReportQuery query);
    const ReportQuery &query() const { return m_query; }
    // New fields (the options of a later answer): what the fields of the same
    // key hold stays, a new key starts from the query. Equal fields change
    // nothing; fields that differ only in their options keep their inputs.
    void setFields(QList<FilterField> fields);
    const QList<FilterField> &fields() const { return m_fields; }
    DateEntry dateEntry() const { return m_dates; }

    // What apply sends: one entry per field in field order, texts trimmed, the
    // held value of a choice (which may be one the options no longer offer).
    Query current() const;
    void apply();
    void reset();

    // The inputs, by field key ("filter-" + key is also their object name).
    QLineEdit *textInput(const QString &key) const { return m_text.value(key); }
    QComboBox *choiceInput(const QString &key) const { return m_combo.value(key); }
    QList<QPushButton *> chipButtons(const QString &key) const { return m_chips.value(key); }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *resetButton() const { return m_reset; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFields(const QHash<QString, QString> &texts, const QHash<QString, QString> &choices);
    QWidget *buildField(const FilterField &field, const QString &held);
    void fillChoice(QComboBox *combo, const FilterField &field);
    void showChoice(const FilterField &field);
    void pickChip(const QString &key, const QString &value);
    void pickDate(QLineEdit *input, const QString &title);

    QList<FilterField> m_fields;
    ReportQuery m_query;
    DateEntry m_dates = DateEntry::typed;
    FlowLayout *m_flow = nullptr;
    QList<QWidget *> m_boxes;
    QHash<QString, QLineEdit *> m_text;
    QHash<QString, QComboBox *> m_combo;
    QHash<QString, QList<QPushButton *>> m_chips;
    QHash<QString, QString> m_choice;
    QPushButton *m_apply;
    QPushButton *m_reset;
};
