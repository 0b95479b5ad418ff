#pragma once

#include <limits>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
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
                // A scan that failed part way knows no layout: the damage
                // helpers then refuse to damage anything.
                if (query.lastError().type() != QSqlError::NoError)
                    layout = Layout{};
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

namespace detail {
inline QByteArray pageBytes(const QString &path, const Layout &layout, int page)
{
    QFile file(path);
    if (layout.pageSize <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(qint64(page - 1) * layout.pageSize))
        return {};
    const QByteArray bytes = file.read(layout.pageSize);
    return bytes.size() == layout.pageSize ? bytes : QByteArray();
}
inline uint be(const QByteArray &bytes, int at, int width)
{
    uint value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | uint(uchar(bytes[at + i]));
    return value;
}
inline qint64 varint(const QByteArray &bytes, int &at)
{
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        const uint byte = uchar(bytes[at++]);
        if (i == 8)
            return value << 8 | byte;
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}
} // namespace detail

// The pages right below a table's interior root, in key order, each with the
// last rowid it holds (the right-most child last, with none); empty when the
// root is a leaf.
inline QList<Leaf> children(const QString &path, const Layout &layout, int root)
{
    const QByteArray page = detail::pageBytes(path, layout, root);
    if (page.isEmpty() || uchar(page[0]) != 0x05)
        return {};
    QList<Leaf> result;
    const int cells = int(detail::be(page, 3, 2));
    for (int i = 0; i < cells; ++i) {
        int at = int(detail::be(page, 12 + 2 * i, 2));
        Leaf child;
        child.page = int(detail::be(page, at, 4));
        at += 4;
        child.lastRowid = detail::varint(page, at);
        result.append(child);
    }
    result.append(Leaf{int(detail::be(page, 8, 4)), std::numeric_limits<qint64>::max()});
    return result;
}

// The first overflow page of a row on a table's leaf page, 0 when the row
// fits on its page.
inline int overflowPage(const QString &path, const Layout &layout, int leaf, int cell)
{
    const QByteArray page = detail::pageBytes(path, layout, leaf);
    if (page.isEmpty() || uchar(page[0]) != 0x0d || cell >= int(detail::be(page, 3, 2)))
        return 0;
    int at = int(detail::be(page, 8 + 2 * cell, 2));
    const qint64 size = detail::varint(page, at);
    detail::varint(page, at);   // the rowid
    const qint64 usable = layout.pageSize, maxLocal = usable - 35;
    if (size <= maxLocal)
        return 0;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    const qint64 k = minLocal + (size - minLocal) % (usable - 4);
    return int(detail::be(page, at + int(k <= maxLocal ? k : minLocal), 4));
}

// The pages on the file's free list, trunks and leaves.
inline QList<int> freePages(const QString &path, const Layout &layout)
{
    QList<int> pages;
    const QByteArray first = detail::pageBytes(path, layout, 1);
    if (first.isEmpty())
        return pages;
    for (int trunk = int(detail::be(first, 32, 4)); trunk != 0 && pages.size() < 100000;) {
        const QByteArray page = detail::pageBytes(path, layout, trunk);
        if (page.isEmpty())
            break;
        pages.append(trunk);
        const int leaves = int(detail::be(page, 4, 4));
        for (int i = 0; i < leaves && 8 + 4 * i + 4 <= page.size(); ++i)
            pages.append(int(detail::be(page, 8 + 4 * i, 4)));
        trunk = int(detail::be(page, 0, 4));
    }
    return pages;
}

// The rowids of the cells a table's leaf page holds, as its bytes stand.
inline QList<qint64> rowids(const QString &path, const Layout &layout, int leaf)
{
    const QByteArray page = detail::pageBytes(path, layout, leaf);
    if (page.isEmpty() || uchar(page[0]) != 0x0d)
        return {};
    QList<qint64> result;
    const int cells = int(detail::be(page, 3, 2));
    for (int i = 0; i < cells; ++i) {
        int at = int(detail::be(page, 8 + 2 * i, 2));
        detail::varint(page, at);   // the payload's size
        result.append(detail::varint(page, at));
    }
    return result;
}

// The frames of a write-ahead log as SQLite wrote them: where each lies,
// the page it holds, and whether it ends a commit.
struct Frame {
    qint64 offset = 0;
    int page = 0;
    bool commit = false;
};
inline QList<Frame> logFrames(const QString &walPath)
{
    QFile file(walPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray log = file.readAll();
    if (log.size() < 32)
        return {};
    const qint64 frameSize = 24 + qint64(detail::be(log, 8, 4));
    QList<Frame> frames;
    for (qint64 at = 32; at + frameSize <= log.size(); at += frameSize)
        frames.append({at, int(detail::be(log, int(at), 4)), detail::be(log, int(at) + 4, 4) != 0});
    return frames;
}

// One byte of the file turned into its complement.
inline bool flipByte(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    char byte = 0;
    if (!file.getChar(&byte) || !file.seek(offset))
        return false;
    return file.putChar(char(~byte));
}

inline bool truncateTo(const QString &path, qint64 size)
{
    QFile file(path);
    return file.resize(size);
}

} // namespace store_damage
