#pragma once

#include <QList>

// A set that keeps its members in the order they were added. Ticked permissions,
// multi-select values and shown icons are sent in that order, which QSet loses.
// Lookups are linear: these sets hold tens of members, not thousands.
template<typename T>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const T &item : items)
            insert(item);
    }

    // False when the member was already there (its place is kept).
    bool insert(const T &item)
    {
        if (m_items.contains(item))
            return false;
        m_items.append(item);
        return true;
    }
    bool remove(const T &item) { return m_items.removeOne(item); }
    bool contains(const T &item) const { return m_items.contains(item); }
    void clear() { m_items.clear(); }

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<T> &values() const { return m_items; }
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

    bool operator==(const OrderedSet &other) const = default;

private:
    QList<T> m_items;
};
