#pragma once

#include <functional>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "models/json.h"
#include "widgets/forms/form_kit.h"

class QComboBox;

namespace combo_choices {

// One item of a drop-down: its text, its value, and whether it may be chosen.
struct Item {
    QString text;
    QString value;
    bool enabled = true;
};

// What a drop-down chooses by itself when nothing is chosen: nothing, the
// only item when there is one, or the first item.
enum class Preselect { none, only, first };

// The items of server rows: each row's `textKey` member as its text, its
// `valueKey` member as its value.
QList<Item> itemsOf(const QList<Json> &rows, const char *valueKey = "id", const char *textKey = "name");
// The items of a field's options: each option's name as its text, its id as its value.
QList<Item> itemsOf(const QList<Opt> &options);

// Fills `box` (which may be null) with the items and shows `chosen` in it. A
// choice the items no longer offer (or offer disabled) is cleared, so that
// what a request sends is what the drop-down shows; then the preselection runs
// on an empty choice. The box is refilled only when its items differ. Emits
// no signal of the box.
void fill(QComboBox *box, const QList<Item> &items, QString &chosen, Preselect preselect = Preselect::none);
inline void fill(QComboBox *box, const QList<Item> &items, QString &chosen, bool chooseOnly)
{
    fill(box, items, chosen, chooseOnly ? Preselect::only : Preselect::none);
}
// As fill, with a value handed in by the page that opened the form or named by
// the record itself (never one the user picked from these items): while it is
// the choice and the items do not offer it, it stays, shown as an item
// labelled by its id, so that what a request sends can be seen. Any other
// choice the items drop is cleared, a pick of the user's included.
void fill(QComboBox *box, const QList<Item> &items, QString &chosen, Preselect preselect, const QString &handedIn);

// The binding of one drop-down of a page: it owns the items, the chosen value
// and the page state the value is written to. It lives as long as the page;
// the box that shows it may be built again by every reload (show() takes the
// new one). The user's pick writes the value; new items clear a value they no
// longer offer, on screen and in the state, and run the preselection again.
// Every change of the value, by the user or by new items, calls onChanged.
class Choice {
public:
    explicit Choice(Preselect preselect = Preselect::none);
    // Writes the value into `state` (a member of the page's own state, such as
    // a draft that a body builder reads) instead of keeping it here.
    explicit Choice(QString &state, Preselect preselect = Preselect::none);
    ~Choice();
    Choice(const Choice &) = delete;
    Choice &operator=(const Choice &) = delete;

    // The drop-down that shows the choice from now on (null: none shown); it
    // is filled with the items at once.
    void show(QComboBox *box);
    QComboBox *box() const { return m_box; }

    // The options of a new answer (see above); true when the value changed.
    bool setItems(QList<Item> items);
    const QList<Item> &items() const { return m_items; }

    const QString &value() const { return *m_value; }
    bool isEmpty() const { return m_value->isEmpty(); }
    // A value set by the page (a record's own, a reset): kept only when the
    // items offer it, or while no items have come yet.
    void setValue(const QString &value);
    // The text of the chosen item; empty when none.
    QString text() const;

    std::function<void(const QString &value)> onChanged{};

private:
    void changed(const QString &before);

    QString m_own;
    QString *m_value;
    Preselect m_preselect;
    QList<Item> m_items;
    bool m_hasItems = false;
    QPointer<QComboBox> m_box;
    QMetaObject::Connection m_picked;
};

} // namespace combo_choices
