/*
 * Two buttons serve a stock form: one replaces the editor's lines with those the server reads from
 * a spreadsheet, the other downloads the template. The import asks for the warehouse at click
 * time, awaits the upload, then hands the lines to the editor and the resulting message to the
 * form, in that order.
 */
#include "screens/inventory/lines_import.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "screens/inventory/lines_editor.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/file_actions.h"
#include "widgets/frames/layouts.h"
#include "widgets/overlays/guarded.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

LinesImport::LinesImport(file_actions::FileServices files, LinesEditor *editor, Config config, QWidget *parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_editor(editor)
    , m_config(std::move(config))
    , m_import(buttons::outlined(u"استيراد الأصناف من Excel"_s))
    , m_template(buttons::text(u"تنزيل القالب"_s))
{
    m_import->setIcon(icons::icon(u"upload"_s, ZV::ink));
    connect(m_import, &QPushButton::clicked, this, [this] {
        // The busy callback can run after the row and its button are gone, so it holds the button
        // weakly.
        QPointer<QPushButton> button(m_import);
        guarded::start(this, [this] { return importLines(); }, {.busy = [button](bool busy) {
                                                                   if (button)
                                                                       button->setEnabled(!busy);
                                                               }});
    });
    connect(m_template, &QPushButton::clicked, this, [this] {
        guarded::start(this, [this]() -> QCoro::Task<> {
            auto saving = file_actions::downloadAndSave(this, m_files, m_config.templatePath);
            co_await std::move(saving);
        });
    });
    // As far apart as the parts of the forms that hold them.
    QHBoxLayout *row = layouts::rowOf(this, 12);
    row->addWidget(m_import);
    row->addWidget(m_template);
}

QCoro::Task<> LinesImport::importLines()
{
    const QString warehouse = m_config.warehouse ? m_config.warehouse() : QString();
    if (warehouse.isEmpty()) {
        widgets::toast(this, QString::fromUtf16(warehouseFirstMessage), AlertKind::warning);
        co_return;
    }
    if (!m_editor)
        co_return;
    QPointer<LinesImport> self(this);
    Json fields = m_config.fields ? m_config.fields() : Json::object();
    // Set after the form's own fields, so it replaces any "warehouse_id" among them.
    fields["warehouse_id"] = warehouse.toStdString();
    auto importing = lines_editor::importLinesFromExcel(this, m_files.dialogs, m_files.online, std::move(fields),
                                                        m_config.importPath, m_editor->products());
    std::optional<ImportedLines> imported = co_await std::move(importing);
    // The row or the editor may have gone during the upload, and a cancelled or failed one gives
    // no lines; the form then keeps what it had.
    if (!imported || !self || !m_editor)
        co_return;
    // Only the lines are moved out here; the message below is made from the row errors and unknown
    // products, which stay in `imported`.
    m_editor->setLines(std::move(imported->lines));
    if (m_config.imported)
        m_config.imported(lines_editor::importMessage(*imported));
}

} // namespace inventory
