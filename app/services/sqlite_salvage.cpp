#include "services/sqlite_salvage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <QFile>

// The layout read here is SQLite's documented file format: a 100-byte header
// on page 1, b-tree pages of one size, records of serial types, and the
// write-ahead log's frames with their running checksums.
namespace sqlite_salvage {
namespace {

using namespace Qt::StringLiterals;

// Where the store's creation step (cache, outbox, kv, in that order) puts each
// table's root in a new file; roots never move, as the store never vacuums.
constexpr quint32 outboxRootAtCreation = 4;
constexpr quint32 sequenceRootAtCreation = 5;
constexpr quint32 kvRootAtCreation = 6;

constexpr int maxDepth = 20;           // far beyond any tree of a file this size
constexpr int maxOverflowPages = 1 << 16;

quint32 be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 le32(const uchar *p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }
quint16 be16(const uchar *p) { return quint16(p[0] << 8 | p[1]); }

bool validPageSize(quint32 size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// A varint of at most nine bytes; false when it runs past end.
bool varint(const uchar *&p, const uchar *end, qint64 &value)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar byte = *p++;
        if (i == 8) {
            v = (v << 8) | byte;
            value = qint64(v);
            return true;
        }
        v = (v << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            value = qint64(v);
            return true;
        }
    }
    return false;
}

class File {
public:
    explicit File(const QString &path)
    {
        QFile main(path);
        if (main.open(QIODevice::ReadOnly))
            m_main = main.readAll();
        QFile log(path + u"-wal"_s);
        QByteArray wal;
        if (log.open(QIODevice::ReadOnly))
            wal = log.readAll();
        findPageSize(wal);
        if (m_pageSize)
            readLog(wal);
    }

    quint32 pageSize() const { return m_pageSize; }
    quint32 usable() const { return m_pageSize - m_reserved; }

    // The page's bytes (m_pageSize of them), or null when the file does not hold it.
    const uchar *page(quint32 number) const
    {
        if (number == 0 || !m_pageSize)
            return nullptr;
        if (auto it = m_logged.find(number); it != m_logged.end())
            return reinterpret_cast<const uchar *>(it->second.constData());
        const qint64 at = qint64(number - 1) * m_pageSize;
        if (at + m_pageSize > m_main.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(m_main.constData()) + at;
    }

private:
    void findPageSize(const QByteArray &wal)
    {
        const auto *bytes = reinterpret_cast<const uchar *>(m_main.constData());
        if (m_main.size() >= 100 && m_main.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
            quint32 size = be16(bytes + 16);
            if (size == 1)
                size = 65536;
            if (validPageSize(size) && bytes[20] < size / 2) {
                m_pageSize = size;
                m_reserved = bytes[20];
                return;
            }
        }
        // The header is gone: the log's header names the size, else the size
        // that puts a b-tree page where the creation step puts the outbox.
        if (wal.size() >= 32) {
            const quint32 size = be32(reinterpret_cast<const uchar *>(wal.constData()) + 8);
            if (validPageSize(size)) {
                m_pageSize = size;
                return;
            }
        }
        for (const quint32 size : {4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u, 512u}) {
            const qint64 at = qint64(outboxRootAtCreation - 1) * size;
            if (at < m_main.size() && (bytes[at] == 0x0d || bytes[at] == 0x05)) {
                m_pageSize = size;
                return;
            }
        }
    }

    // Frames of the last complete commits whose salts and running checksum
    // hold; a later frame of a page replaces an earlier one.
    void readLog(const QByteArray &wal)
    {
        if (wal.size() < 32)
            return;
        const auto *bytes = reinterpret_cast<const uchar *>(wal.constData());
        const quint32 magic = be32(bytes);
        if ((magic & ~1u) != 0x377f0682u || be32(bytes + 8) != m_pageSize)
            return;
        const bool bigEndian = magic & 1;
        quint32 s0 = 0, s1 = 0;
        const auto sum = [&](const uchar *p, qint64 n) {
            for (qint64 i = 0; i + 8 <= n; i += 8) {
                s0 += (bigEndian ? be32(p + i) : le32(p + i)) + s1;
                s1 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s0;
            }
        };
        sum(bytes, 24);
        if (s0 != be32(bytes + 24) || s1 != be32(bytes + 28))
            return;
        const quint32 salt1 = be32(bytes + 16), salt2 = be32(bytes + 20);
        std::map<quint32, QByteArray> uncommitted;
        const qint64 frameSize = 24 + qint64(m_pageSize);
        for (qint64 at = 32; at + frameSize <= wal.size(); at += frameSize) {
            const uchar *frame = bytes + at;
            if (be32(frame + 8) != salt1 || be32(frame + 12) != salt2)
                break;
            sum(frame, 8);
            sum(frame + 24, m_pageSize);
            if (s0 != be32(frame + 16) || s1 != be32(frame + 20))
                break;
            uncommitted[be32(frame)] = wal.mid(at + 24, m_pageSize);
            if (be32(frame + 4) != 0) {   // a commit: its frames and those before it count
                for (auto &[number, page] : uncommitted)
                    m_logged[number] = std::move(page);
                uncommitted.clear();
            }
        }
    }

    QByteArray m_main;
    std::map<quint32, QByteArray> m_logged;
    quint32 m_pageSize = 0;
    quint32 m_reserved = 0;
};

// Decodes a record; false when it does not parse whole.
bool record(const QByteArray &payload, QVariantList &values)
{
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const uchar *end = p + payload.size();
    const uchar *start = p;
    qint64 headerSize = 0;
    if (!varint(p, end, headerSize) || headerSize < 1 || headerSize > payload.size())
        return false;
    const uchar *headerEnd = start + headerSize;
    QList<qint64> types;
    while (p < headerEnd) {
        qint64 type = 0;
        if (!varint(p, headerEnd, type) || type == 10 || type == 11 || type < 0)
            return false;
        types.append(type);
    }
    const uchar *body = headerEnd;
    for (const qint64 type : types) {
        static constexpr int intWidth[] = {0, 1, 2, 3, 4, 6, 8};
        if (type == 0) {
            values.append(QVariant());
        } else if (type <= 6) {
            const int width = intWidth[type];
            if (end - body < width)
                return false;
            qint64 v = (body[0] & 0x80) ? -1 : 0;
            for (int i = 0; i < width; ++i)
                v = qint64(quint64(v) << 8 | body[i]);
            body += width;
            values.append(QVariant::fromValue<qint64>(v));
        } else if (type == 7) {
            if (end - body < 8)
                return false;
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | body[i];
            body += 8;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            values.append(d);
        } else if (type == 8 || type == 9) {
            values.append(QVariant::fromValue<qint64>(type - 8));
        } else {
            const qint64 size = (type - 12) / 2;
            if (end - body < size)
                return false;
            const auto *bytes = reinterpret_cast<const char *>(body);
            if (type % 2)
                values.append(QString::fromUtf8(bytes, size));
            else
                values.append(QByteArray(bytes, size));
            body += size;
        }
    }
    return body == end;
}

// The rows of the table whose root is given, as far as they read.
class TreeReader {
public:
    explicit TreeReader(const File &file) : m_file(file) {}

    Table read(quint32 root)
    {
        Table table;
        table.whole = true;
        std::set<quint32> seen;
        walk(root, 0, table, seen);
        std::sort(table.rows.begin(), table.rows.end(), [](const Row &a, const Row &b) { return a.rowid < b.rowid; });
        // Two leaves that claim one rowid: the tree is not what it was; keep the first.
        table.rows.erase(std::unique(table.rows.begin(), table.rows.end(),
                                     [](const Row &a, const Row &b) { return a.rowid == b.rowid; }),
                         table.rows.end());
        return table;
    }

private:
    void walk(quint32 number, int depth, Table &table, std::set<quint32> &seen)
    {
        const uchar *page = m_file.page(number);
        if (!page || depth > maxDepth || !seen.insert(number).second) {
            table.whole = false;
            return;
        }
        const quint32 usable = m_file.usable();
        const quint32 header = number == 1 ? 100 : 0;
        const uchar type = page[header];
        if (type != 0x0d && type != 0x05) {
            table.whole = false;
            return;
        }
        const bool leaf = type == 0x0d;
        const quint32 cells = be16(page + header + 3);
        const quint32 pointers = header + (leaf ? 8 : 12);
        if (pointers + 2 * cells > usable) {
            table.whole = false;
            return;
        }
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = be16(page + pointers + 2 * i);
            if (at < pointers + 2 * cells || at >= usable) {
                // A cell that cannot be found: a row (or a branch) lost.
                if (leaf)
                    ++table.unreadable;
                else
                    table.whole = false;
                continue;
            }
            if (leaf) {
                Row row;
                if (cell(page, at, row))
                    table.rows.append(std::move(row));
                else
                    ++table.unreadable;
            } else if (at + 4 <= usable) {
                walk(be32(page + at), depth + 1, table, seen);
            }
        }
        if (!leaf)
            walk(be32(page + header + 8), depth + 1, table, seen);
    }

    bool cell(const uchar *page, quint32 at, Row &row)
    {
        const quint32 usable = m_file.usable();
        const uchar *p = page + at;
        const uchar *end = page + usable;
        qint64 size = 0;
        if (!varint(p, end, size) || !varint(p, end, row.rowid) || size < 0 || size > (qint64(1) << 30))
            return false;
        const qint64 maxLocal = usable - 35;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 minLocal = (qint64(usable) - 12) * 32 / 255 - 23;
            const qint64 k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (end - p < local + (local < size ? 4 : 0))
            return false;
        QByteArray payload(reinterpret_cast<const char *>(p), local);
        if (local < size) {
            quint32 next = be32(p + local);
            std::set<quint32> seen;
            while (payload.size() < size) {
                const uchar *overflow = m_file.page(next);
                if (!overflow || !seen.insert(next).second || int(seen.size()) > maxOverflowPages)
                    return false;
                const qint64 take = std::min<qint64>(usable - 4, size - payload.size());
                payload.append(reinterpret_cast<const char *>(overflow + 4), take);
                next = be32(overflow);
            }
        }
        return record(payload, row.values);
    }

    const File &m_file;
};

// The outbox row's shape as the store wrote it: ten columns, or eleven since
// the owner column was added (older rows keep ten).
bool outboxShaped(const Row &row)
{
    return (row.values.size() == 10 || row.values.size() == 11) && row.values[1].typeId() == QMetaType::QString;
}

bool kvShaped(const Row &row)
{
    return row.values.size() == 2 && row.values[0].typeId() == QMetaType::QString;
}

// A table found at a guessed root counts only when its rows have the table's
// shape; an empty table there proves nothing and gives nothing.
Table checked(Table table, bool (*shaped)(const Row &))
{
    if (table.rows.isEmpty() || !std::all_of(table.rows.cbegin(), table.rows.cend(), shaped))
        return Table{};
    return table;
}

} // namespace

Contents read(const QString &path)
{
    Contents contents;
    const File file(path);
    if (!file.pageSize())
        return contents;
    TreeReader reader(file);

    std::optional<quint32> outboxRoot, kvRoot, sequenceRoot;
    const Table schema = reader.read(1);
    for (const Row &row : schema.rows) {
        // type, name, tbl_name, rootpage, sql
        if (row.values.size() != 5 || row.values[0].toString() != u"table"_s
            || row.values[3].typeId() != QMetaType::LongLong)
            continue;
        const QString name = row.values[1].toString();
        const auto root = quint32(row.values[3].toLongLong());
        if (name == u"outbox"_s)
            outboxRoot = root;
        else if (name == u"kv"_s)
            kvRoot = root;
        else if (name == u"sqlite_sequence"_s)
            sequenceRoot = root;
    }
    const bool schemaRead = schema.whole && outboxRoot && kvRoot;
    if (schemaRead) {
        contents.outbox = reader.read(*outboxRoot);
        contents.kv = reader.read(*kvRoot);
    } else {
        contents.outbox = outboxRoot ? reader.read(*outboxRoot) : checked(reader.read(outboxRootAtCreation), outboxShaped);
        contents.kv = kvRoot ? reader.read(*kvRoot) : checked(reader.read(kvRootAtCreation), kvShaped);
        contents.outbox.whole = false;   // what the lost schema named is not known
        contents.kv.whole = false;
        if (!sequenceRoot)
            sequenceRoot = sequenceRootAtCreation;
    }
    if (sequenceRoot) {
        for (const Row &row : reader.read(*sequenceRoot).rows) {
            if (row.values.size() == 2 && row.values[0].toString() == u"outbox"_s
                && row.values[1].typeId() == QMetaType::LongLong)
                contents.outboxSequence = row.values[1].toLongLong();
        }
    }
    return contents;
}

} // namespace sqlite_salvage
