#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/forms/file_actions.h"

class QPushButton;

namespace inventory {

class LinesEditor;

// The two buttons that fill a stock form's lines from a spreadsheet, side by
// side: "استيراد الأصناف من Excel" has the server read a file the user picks
// (with the chosen warehouse) and puts the lines it read in the editor's place,
// disabled while it runs; "تنزيل القالب" downloads the spreadsheet to fill.
// Without a chosen warehouse the import only warns.
class LinesImport : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t warehouseFirstMessage[] = u"اختر المخزن أولاً.";

    struct Config {
        QString importPath;
        QString templatePath;
        // The warehouse chosen now; empty: none.
        std::function<QString()> warehouse;
        // The upload's fields before "warehouse_id"; none: only that one.
        std::function<Json()> fields{};
        // After the lines were replaced: the message the form shows
        // (lines_editor::importMessage, empty when every row went in).
        std::function<void(const QString &message)> imported{};
    };

    // The editor (not owned) must be the form's; nothing is imported once it is gone.
    // The file is picked, read and downloaded through `files`, whose gateway and
    // dialogs must outlive the row.
    LinesImport(file_actions::FileServices files, LinesEditor *editor, Config config, QWidget *parent = nullptr);

    QPushButton *importButton() const { return m_import; }
    QPushButton *templateButton() const { return m_template; }

private:
    QCoro::Task<> importLines();

    file_actions::FileServices m_files;
    QPointer<LinesEditor> m_editor;
    Config m_config;
    QPushButton *m_import;
    QPushButton *m_template;
};

} // namespace inventory
