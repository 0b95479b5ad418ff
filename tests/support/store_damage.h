#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Damage of the kinds a disk or a crash leaves in a local database file, made
// on purpose. Each names its place by the tables the store keeps, looked up in
// the file while it is still whole; the file must not be open for writing
// elsewhere while it is damaged (a store that is open is fine: the write-ahead
// log is folded into the file first).
namespace store_damage {

struct Layout {
    int pageSize = 0;
    int outboxRoot = 0;
    int cacheRoot = 0;
    int cacheKeyIndex = 0;
    int kvRoot = 0;
};

// Folds the write-ahead log into the file and reads where the tables lie.
inline Layout layoutOf(const QString &path)
{
    Layout layout;
    const QString name = QStringLiteral("damage-") + path;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
                layout.pageSize = query.value(0).toInt();
            if (query.exec(QStringLiteral("SELECT name, rootpage FROM sqlite_master"))) {
                while (query.next()) {
                    const QString table = query.value(0).toString();
                    const int root = query.value(1).toInt();
                    if (table == QLatin1String("outbox"))
                        layout.outboxRoot = root;
                    else if (table == QLatin1String("cache"))
                        layout.cacheRoot = root;
                    else if (table == QLatin1String("sqlite_autoindex_cache_1"))
                        layout.cacheKeyIndex = root;
                    else if (table == QLatin1String("kv"))
                        layout.kvRoot = root;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return layout;
}

// Writes bytes over the file at the offset.
inline bool overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

// The whole page (1 for the first) filled with one byte.
inline bool fillPage(const QString &path, const Layout &layout, int page, char fill = char(0x5a))
{
    return layout.pageSize > 0 && overwrite(path, qint64(page - 1) * layout.pageSize, QByteArray(layout.pageSize, fill));
}

// One row of a table leaf page made unreadable: its cell's length is made to
// claim far more than the page and its overflow can hold. The other rows stay.
inline bool breakRow(const QString &path, const Layout &layout, int page, int cell)
{
    QFile file(path);
    if (layout.pageSize <= 0 || !file.open(QIODevice::ReadWrite))
        return false;
    const qint64 base = qint64(page - 1) * layout.pageSize;
    file.seek(base);
    const QByteArray bytes = file.read(layout.pageSize);
    const int header = page == 1 ? 100 : 0;
    if (bytes.size() != layout.pageSize || uchar(bytes[header]) != 0x0d)
        return false;
    const int cells = uchar(bytes[header + 3]) << 8 | uchar(bytes[header + 4]);
    if (cell >= cells)
        return false;
    const int at = uchar(bytes[header + 8 + 2 * cell]) << 8 | uchar(bytes[header + 9 + 2 * cell]);
    // A three-byte length of about two million, then the row's own bytes.
    return file.seek(base + at) && file.write(QByteArray("\xff\xff\x7f", 3)) == 3;
}

// The first leaf below a table's root, when the table has grown beyond one
// page, and the last rowid it holds: the rows after it lie in other leaves.
struct Leaf {
    int page = 0;
    qint64 lastRowid = 0;
};
inline Leaf firstLeaf(const QString &path, const Layout &layout, int root)
{
    QFile file(path);
    if (layout.pageSize <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(qint64(root - 1) * layout.pageSize))
        return {};
    const QByteArray page = file.read(layout.pageSize);
    if (page.size() != layout.pageSize || uchar(page[0]) != 0x05)
        return {};
    const auto byte = [&page](int at) { return uint(uchar(page[at])); };
    const int at = int(byte(12) << 8 | byte(13));
    Leaf leaf;
    leaf.page = int(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
    // The key that follows is a varint: the largest rowid of that child.
    for (int i = at + 4; i < at + 13; ++i) {
        leaf.lastRowid = leaf.lastRowid << 7 | (byte(i) & 0x7f);
        if (!(byte(i) & 0x80))
            break;
    }
    return leaf;
}

inline bool truncateTo(const QString &path, qint64 size)
{
    QFile file(path);
    return file.resize(size);
}

} // namespace store_damage
