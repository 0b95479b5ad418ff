/*
 * Builds ready-made table columns: each factory captures a key, some paths or a function, and
 * returns a ZvColumn whose functions work on one row at a time. Most text columns go through
 * plain(), where a single function supplies both the text and the cell. Chip columns carry two
 * functions, one for the label and one for the widget, which must choose the same label for a row;
 * their minimum width comes from the widest label known in advance.
 */
#include "widgets/tables/columns.h"

#include <functional>

#include "models/json_read.h"
#include "models/text_format.h"
#include "widgets/controls/status_chip.h"
#include "widgets/widgets.h"

namespace column {

namespace {

ZvColumn plain(const QString &label, int flex, bool numeric, std::function<QString(const Json &row)> text)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    column.numeric = numeric;
    // Copied and not moved, because the cell function on the next line captures it too, and a
    // moved-from function can no longer be relied on to hold anything.
    column.text = text;
    column.cell = [text](const Json &row) -> QWidget * { return widgets::cellText(text(row)); };
    return column;
}

QString textOf(const Json &value)
{
    return JsonRead::shownText(value);
}

} // namespace

ZvColumn text(const QString &key, const QString &label, int flex)
{
    return plain(label, flex, false, [key](const Json &row) { return textOf(JsonRead::at(row, key)); });
}

// Differs from text() only in ltr(), which keeps a code that mixes letters, digits and hyphens in
// its own order inside a right-to-left line.
ZvColumn code(const QString &key, const QString &label, int flex)
{
    return plain(label, flex, false, [key](const Json &row) { return text_format::ltr(textOf(JsonRead::at(row, key))); });
}

ZvColumn number(const QString &key, const QString &label, int flex)
{
    // The number is formatted first and wrapped second, so a minus sign stays on the left of its
    // digits; money() and qty() do the same.
    return plain(label, flex, true, [key](const Json &row) { return text_format::ltr(text_format::plainNumber(JsonRead::at(row, key))); });
}

ZvColumn money(const QString &key, const QString &label, int flex)
{
    return plain(label, flex, true, [key](const Json &row) { return text_format::ltr(text_format::money(JsonRead::at(row, key))); });
}

ZvColumn qty(const QString &key, const QString &label, int flex)
{
    return plain(label, flex, true, [key](const Json &row) { return text_format::ltr(text_format::qty(JsonRead::at(row, key))); });
}

ZvColumn date(const QString &key, const QString &label, int flex)
{
    return plain(label, flex, false, [key](const Json &row) { return text_format::dateOnly(JsonRead::at(row, key)); });
}

StatusLabel statusOf(const StatusLabels &labels, const QString &value)
{
    for (const StatusLabel &entry : labels) {
        if (entry.value == value)
            return entry;
    }
    // A value missing from the list stays visible: it becomes its own label in a neutral tone. If
    // the list names a value twice, the first entry wins.
    return {value, value, Tone::neutral};
}

ZvColumn chip(const QString &key, const QString &label, StatusLabels labels, int flex)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    // Measured before the labels are moved into the cell function at the end.
    column.minWidth = chipsWidth(labels);
    column.chip = [key, labels](const Json &row) {
        const QString value = textOf(JsonRead::at(row, key));
        return value.isEmpty() ? QString() : statusOf(labels, value).label;
    };
    // The last use of the labels, so they can be moved; the chip function above already holds its
    // own copy.
    column.cell = [key, labels = std::move(labels)](const Json &row) -> QWidget * {
        const QString value = textOf(JsonRead::at(row, key));
        // A row without a value gets no chip at all, matching the empty label that the chip
        // function gives for it.
        if (value.isEmpty())
            return nullptr;
        const StatusLabel status = statusOf(labels, value);
        return new StatusChip(status.label, status.tone);
    };
    return column;
}

// An empty list gives 0, which asks for no minimum width.
int chipsWidth(const StatusLabels &labels)
{
    int widest = 0;
    for (const StatusLabel &status : labels)
        widest = qMax(widest, StatusChip::widthFor(status.label));
    return widest;
}

ZvColumn computed(const QString &label, int flex, std::function<QString(const Json &row)> text, bool numeric)
{
    return plain(label, flex, numeric, std::move(text));
}

ZvColumn strong(const QString &label, int flex, std::function<QString(const Json &row)> text, bool numeric,
                std::optional<QColor> color)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    column.numeric = numeric;
    // Only the cell uses the function here, so it is moved in. The colour is optional and passed
    // on as it came.
    column.cell = [text = std::move(text), color](const Json &row) -> QWidget * {
        return widgets::cellText(text(row), {.color = color, .strong = true});
    };
    return column;
}

QString firstText(const Json &row, const QStringList &paths, const QString &absent)
{
    for (const QString &path : paths) {
        // A value that shows nothing (an object or a list of data) gives way
        // to the next path, as an absent one does.
        const Json &value = JsonRead::at(row, path);
        if (value.is_null())
            continue;
        const QString text = textOf(value);
        // An empty string ends the search and is returned as it is; only an object or a list that
        // shows nothing moves on. With paths a and b, an empty string in a gives an empty text
        // even if b holds "x", while a null in a gives "x".
        if (!text.isEmpty() || !value.is_structured())
            return text;
    }
    return absent;
}

// The paths and the fallback are captured by value, so the column does not depend on the caller's
// lists.
ZvColumn firstOf(const QStringList &paths, const QString &label, int flex, const QString &absent)
{
    return plain(label, flex, false, [paths, absent](const Json &row) { return firstText(row, paths, absent); });
}

ZvColumn strongFirstOf(const QStringList &paths, const QString &label, int flex, const QString &absent)
{
    return strong(label, flex, [paths, absent](const Json &row) { return firstText(row, paths, absent); });
}

ZvColumn flagChip(const QString &key, const QString &label, StatusLabel on, std::optional<StatusLabel> off, int flex)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    // Both labels are measured when there are two, so the column is wide enough whichever way a
    // row's flag falls.
    column.minWidth = chipsWidth(off ? StatusLabels{on, *off} : StatusLabels{on});
    column.chip = [key, on, off](const Json &row) {
        return JsonRead::isOn(JsonRead::at(row, key)) ? on.label : off ? off->label : QString();
    };
    // The labels are moved only here, after the width was measured and the chip function took its
    // copies. Without an "off" label, a row whose flag is not on has an empty label above and no
    // widget below.
    column.cell = [key, on = std::move(on), off = std::move(off)](const Json &row) -> QWidget * {
        if (JsonRead::isOn(JsonRead::at(row, key)))
            return new StatusChip(on.label, on.tone);
        return off ? new StatusChip(off->label, off->tone) : nullptr;
    };
    return column;
}

ZvColumn computedChip(const QString &label, std::function<StatusLabel(const Json &row)> chip, int flex,
                      const StatusLabels &known)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    column.chip = [chip](const Json &row) { return chip(row).label; };
    column.cell = [chip = std::move(chip)](const Json &row) -> QWidget * {
        // The function runs once per cell, so the label and the tone come from the same result.
        const StatusLabel status = chip(row);
        return new StatusChip(status.label, status.tone);
    };
    // The function may return labels that are not in this list; the width covers only the listed
    // ones.
    column.minWidth = chipsWidth(known);
    return column;
}

} // namespace column
