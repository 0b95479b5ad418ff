#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QVariantList>

// Reads what is left of the local database's outbox and kv tables in a file
// SQLite refuses, straight from the file's pages (and its write-ahead log),
// without SQLite. Only pages reached from a table's root are read, never free
// ones, so a change that was sent and deleted never comes back. The schema
// page is used when it reads; else the tables are looked for at the pages the
// store's creation step puts them on, and taken only when their rows have the
// tables' shapes. The file is only read.
namespace sqlite_salvage {

// One row as stored: values in column order (null, qint64, double, QString,
// QByteArray); the rowid apart, since an INTEGER PRIMARY KEY column is stored
// as null in the row itself.
struct Row {
    qint64 rowid = 0;
    QVariantList values;
};

struct Table {
    QList<Row> rows;       // by ascending rowid
    int unreadable = 0;    // rows that were found but did not read
    bool whole = false;    // every page of the table was found and read
};

struct Contents {
    Table outbox;
    Table kv;
    std::optional<qint64> outboxSequence;   // the AUTOINCREMENT counter, when it read
};

// Never throws; a file that holds nothing readable gives empty tables that are not whole.
Contents read(const QString &path);

} // namespace sqlite_salvage
