#pragma once

class QWidget;

namespace analytics {

// An item of a report page that holds what the user did with it (picks, a
// fetched answer) across the page's rebuilds. When a new build puts an item of
// the same class in its slot, the page keeps the one on screen, hands it the
// new declaration with adopt() and deletes the new one.
class KeptItem {
public:
    virtual ~KeptItem() = default;

    // Takes over what `fresh` declares (paths, queries, builders), keeping its
    // own state. False when fresh is of another kind: the page then shows fresh
    // in place of this item. Never takes ownership of fresh.
    virtual bool adopt(QWidget *fresh) = 0;
};

} // namespace analytics
