#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QVariantList>

// Reads what is left of the local database's outbox and kv tables in a file
// SQLite refuses, straight from the file's pages (and its write-ahead log),
// without SQLite. Rows are read from a table's root down and, when damage
// cut leaves off their tree, from those leaves, known by their rows' shapes;
// never from a page on the free list (nor at all while the free list does not
// read whole), so a change that was sent and deleted never comes back. The
// schema page is used when it reads; else the tables are looked for at the
// pages the store's creation step puts them on, and taken only when their
// rows have the tables' shapes. The log's frames are read past one that
// fails its checksum, up to its last commit that reads. The file is only read.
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
    int unreadable = 0;    // rows that were found but did not read, and leaves (one row at least) that did not
    bool whole = false;    // every row of the table was found: unreadable is the count of those lost
};

struct Contents {
    Table outbox;
    Table kv;
    std::optional<qint64> outboxSequence;   // the AUTOINCREMENT counter, when it read
};

// Never throws; a file that holds nothing readable gives empty tables that are not whole.
Contents read(const QString &path);

// True when a frame of the file's write-ahead log fails its checksum (or its
// salts) and a commit after it still reads: damage, which SQLite would take
// for the log's end and drop every commit after it. A torn tail (a failure
// with no commit after it, as a power cut or a killed process leaves) is not.
bool logDamaged(const QString &path);

} // namespace sqlite_salvage
