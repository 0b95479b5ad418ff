/*
 * Builds the ApiView configuration for a page that is one scrolling table, with a build step that
 * creates the table and an update step that refills it.
 */
#include "widgets/tables/table_view.h"

#include <memory>

#include <QPointer>

#include "models/json_read.h"
#include "widgets/frames/scroll_body.h"

namespace table_view {

ApiView::Config of(QString path, std::function<ZvTable::Spec()> spec, std::string rowsKey,
                   std::function<void(ZvTable *)> built)
{
    // Both lambdas share this pointer, through which update reaches the table that build made; it
    // turns null when the table is deleted, and update then does nothing.
    auto table = std::make_shared<QPointer<ZvTable>>();
    return {.path = std::move(path),
            .build = [table, spec = std::move(spec), rowsKey, built = std::move(built)](const Json &data,
                                                                                      ApiView &) -> QWidget * {
                ZvTable::Spec made = spec();
                made.rows = JsonRead::rows(data, rowsKey);
                *table = new ZvTable(std::move(made));
                // Runs with the rows already set but before the table is placed in its scrolling
                // body.
                if (built)
                    built(*table);
                auto *body = new ScrollBody;
                body->add(*table);
                return body;
            },
            .update = [table, rowsKey](QWidget *, const Json &data) {
                if (*table)
                    (*table)->setRows(JsonRead::rows(data, rowsKey));
            }};
}

} // namespace table_view
