#pragma once

#include <optional>

#include <QList>
#include <QtGlobal>

#include "models/json.h"

// A list answer of the server: a bare array, or the paginator envelope
// {"data", "current_page", "last_page", "total"}.
struct Paged {
    QList<Json> rows;            // the items that are objects, copied, in order
    int currentPage = 1;
    int lastPage = 1;
    std::optional<qint64> total; // none when the answer does not say

    // Never fails: a value of any other shape is an empty first page. Page
    // members are read as numbers or numeric text (a fraction cut toward zero,
    // clamped to the integer's range); anything else counts as absent.
    static Paged from(const Json &value);
    // The same, moving the rows out of a value the caller no longer needs.
    static Paged from(Json &&value);
    static QList<Json> _rows(const Json &items);
};
