#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include "models/json.h"

struct FixtureRequest;

// The records of a data folder that its answers are made of, and the
// derivations that turn them into answers (tests/fixtures/README.md):
//
// - a list ("records" on a GET route) is the rows of one file at one place;
//   the route answers them paged and filtered as asked, and a create, an edit,
//   a delete or a status action the folder's routes accept changes them;
// - every other answer that names those rows through a figure ($count, $sum,
//   $rows, $find, $value) is worked out from them when it is asked for, so a
//   badge, a total or a details page never lags behind the list it reads.
//
// Rows are kept as the files write them: their dates as written (moved to
// today only as an answer goes out) and their figures unresolved.
class DemoRecords {
public:
    // One list: its name, the file and the JSON pointer of its rows (an array,
    // or a paginator whose "data" holds them).
    struct List {
        std::string name;
        std::string file;        // absolute path, cleaned
        std::string pointer;     // where the rows or their paginator stand
        QString path;            // the GET route's path, whose changes it takes
        std::string key = "id";  // the member that names a row in a path
        Json rows = Json::array();
        Json initial = Json::array();
    };

    // Registers a list; the first registration of a name keeps its rows.
    void addList(const std::string &name, const std::string &file, const std::string &pointer,
                 const QString &path, Json rows, std::string key = "id");
    const List *listNamed(const std::string &name) const;
    const List *listAt(const std::string &file, const std::string &pointer) const;
    const std::vector<std::unique_ptr<List>> &lists() const { return m_lists; }

    // The rows written over a file's own where a list stands in it.
    void overlay(const std::string &file, Json &content) const;

    // Applies a change that a route of the folder accepted; true when a list changed.
    // `today` is the day as the files write it (the day shift taken off).
    // `change`, when not null, says which list and what ({"list", "does": "create" | "edit" |
    // "delete", "fill": members a new row takes, "set": members the change sets, "as":
    // {"member": "sent member"}}), or is a list of such changes.
    bool apply(const FixtureRequest &request, const QString &today, const Json &change = Json());

    // Texts "{{name}}" of an answer become what the request sent as "name" (a created
    // record's answer tells what was created).
    static void fillFromRequest(Json &answer, const FixtureRequest &request);

    // The lists' rows where they differ from the files, and reading them back.
    Json changes() const;
    void restore(const Json &saved);

    // Bumped on every change: worked-out answers of an older generation are stale.
    int generation() const { return m_generation; }

    // Pages and filters the rows at `pointer` of an answer as the query asks.
    static void pageAndFilter(Json &answer, const std::string &pointer, const QByteArray &rawQuery);

private:
    std::vector<std::unique_ptr<List>> m_lists;
    int m_generation = 0;
};

// Works out the figures of a folder's answers ({"$count": "file#/pointer"} and
// its kin) against the files and the live records.
class FigureResolver {
public:
    FigureResolver(QDir root, const DemoRecords *records) : m_root(std::move(root)), m_records(records) {}

    bool resolve(Json &value, QString *error, int depth = 0);
    // The file (relative to the folder) with the live rows over its own and its figures worked out.
    const Json *load(const QString &path, QString *error, int depth = 0);
    std::string fullPath(const QString &path) const;
    QDir root() const { return m_root; }

private:
    bool figure(Json &value, const std::string &kind, QString *error, int depth);
    void refresh();

    QDir m_root;
    const DemoRecords *m_records;
    int m_generation = -1;
    std::map<std::string, Json> m_files;   // stable addresses while figures refer to each other
};

// A workbook of one sheet, right to left, as a spreadsheet program opens it:
// the header row, then the rows. A stored (uncompressed) zip of the few XML
// parts an .xlsx needs.
QByteArray demoWorkbook(const QStringList &header, const QList<QList<Json>> &rows);
// The bytes of a stored zip of these files, in this order.
QByteArray storedZip(const QList<std::pair<QString, QByteArray>> &files);
quint32 crc32Of(const QByteArray &bytes);
