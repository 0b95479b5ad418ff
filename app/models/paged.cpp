/*
 * Reads a list answer into rows and page numbers, through one overload that copies the rows and
 * one that moves them out. Both keep only the object items and share the reading of the page
 * members, so they must be changed together to give equal results.
 */
#include "models/paged.h"

#include <cmath>
#include <limits>
#include <utility>

#include "models/json_read.h"

namespace {

template <typename Integer>
std::optional<Integer> integerMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    std::optional<Json> number;
    if (found->is_number()) number = *found;
    else if (found->is_string()) number = JsonRead::parseDecimal(JsonRead::text(*found));
    if (!number) return std::nullopt;

    constexpr auto lowest = std::numeric_limits<Integer>::lowest();
    constexpr auto highest = std::numeric_limits<Integer>::max();
    // Must come before the signed test, since is_number_integer is also true for unsigned values.
    if (number->is_number_unsigned()) {
        const auto value = number->get<Json::number_unsigned_t>();
        return value > Json::number_unsigned_t(highest) ? highest : Integer(value);
    }
    if (number->is_number_integer()) {
        const auto value = number->get<Json::number_integer_t>();
        if (value < Json::number_integer_t(lowest)) return lowest;
        if (value > Json::number_integer_t(highest)) return highest;
        return Integer(value);
    }
    const double value = std::trunc(number->get<double>());
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return std::nullopt;
    if (value <= double(lowest)) return lowest;
    // For qint64, double(highest) rounds up to 2^63, which does not fit; >= keeps that value from
    // the cast.
    if (value >= double(highest)) return highest;
    return Integer(value);
}

QList<Json> takeObjects(Json &items)
{
    QList<Json> kept;
    kept.reserve(qsizetype(items.size()));
    // Moved items stay behind as nulls, so the container keeps its size.
    for (Json &item : items)
        if (item.is_object()) kept.append(std::move(item));
    return kept;
}

void readPageMembers(const Json &object, Paged &page)
{
    page.currentPage = integerMember<int>(object, "current_page").value_or(1);
    page.lastPage = integerMember<int>(object, "last_page").value_or(1);
    page.total = integerMember<qint64>(object, "total");
}

}

QList<Json> Paged::_rows(const Json &items)
{
    QList<Json> kept;
    // An object is accepted as well as an array: its member values become the rows and its keys
    // are dropped.
    if (!items.is_array() && !items.is_object()) return kept;
    for (const Json &item : items)
        if (item.is_object()) kept.append(item);
    return kept;
}

Paged Paged::from(const Json &value)
{
    Paged page;
    if (value.is_array()) {
        page.rows = _rows(value);
        // Counts every item, objects or not: [{}, 5] gives one row and a total of 2.
        page.total = qint64(value.size());
        return page;
    }
    if (!value.is_object()) return page;

    const auto data = value.find("data");
    if (data != value.end()) page.rows = _rows(*data);
    readPageMembers(value, page);
    return page;
}

Paged Paged::from(Json &&value)
{
    Paged page;
    if (value.is_array()) {
        page.total = qint64(value.size());
        page.rows = takeObjects(value);
        return page;
    }
    if (!value.is_object()) return page;

    const auto data = value.find("data");
    // takeObjects does not check the shape itself, so it is checked here. Only the items of "data"
    // are moved, which leaves the page members intact for the next step.
    if (data != value.end() && (data->is_array() || data->is_object())) page.rows = takeObjects(*data);
    readPageMembers(value, page);
    return page;
}
