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

// What the write-ahead log holds: the latest committed version of each page
// it names. Each frame is checked against the running checksum as the frame
// before it recorded it, so a frame that fails does not hide the ones after
// it: SQLite stops at the first frame that fails, and a log damaged in its
// middle would lose every commit after the damage without a word. A failure
// with a commit that reads after it is damage; one with none after it is the
// torn tail a power cut or a killed process leaves, which SQLite rightly drops.
// So is a header that fails with a commit after it that reads.
struct Log {
    std::map<quint32, QByteArray> pages;   // latest committed version of each page
    std::set<quint32> missing;             // whose latest committed version did not read
    quint32 pageSize = 0;
    quint32 pagesAfterCommit = 0;          // the file's size in pages after the last commit read
    bool damaged = false;                  // a frame failed, and a later commit reads
    bool uncertain = false;                // a frame that failed named no page of its commit
};

Log readLog(const QByteArray &wal, quint32 expectedPageSize)
{
    Log log;
    if (wal.size() < 32)
        return log;
    const auto *bytes = reinterpret_cast<const uchar *>(wal.constData());
    const quint32 magic = be32(bytes);
    const quint32 pageSize = be32(bytes + 8);
    if ((magic & ~1u) != 0x377f0682u || !validPageSize(pageSize) || (expectedPageSize && pageSize != expectedPageSize))
        return log;
    const bool bigEndian = magic & 1;
    const auto sum = [bigEndian](quint32 &s0, quint32 &s1, const uchar *p, qint64 n) {
        for (qint64 i = 0; i + 8 <= n; i += 8) {
            s0 += (bigEndian ? be32(p + i) : le32(p + i)) + s1;
            s1 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s0;
        }
    };
    // A header that fails its checksum makes the whole log empty for SQLite;
    // its frames are still read, from the checksum it records and from the
    // one its bytes give, and count only when a commit among them reads.
    std::optional<std::pair<quint32, quint32>> alternative;
    {
        quint32 s0 = 0, s1 = 0;
        sum(s0, s1, bytes, 24);
        if (s0 != be32(bytes + 24) || s1 != be32(bytes + 28))
            alternative = std::pair{s0, s1};
    }
    const bool headerFailed = alternative.has_value();
    log.pageSize = pageSize;
    const quint32 salt1 = be32(bytes + 16), salt2 = be32(bytes + 20);

    struct Frame {
        qint64 at;
        quint32 page;
        quint32 commit;   // the file's size in pages after this commit; 0 inside a transaction
        bool good;
    };
    QList<Frame> frames;
    const qint64 frameSize = 24 + qint64(pageSize);
    // The checksum the previous frame recorded, and the one its bytes give
    // when they failed (its recorded checksum may be what was damaged).
    quint32 c0 = be32(bytes + 24), c1 = be32(bytes + 28);
    for (qint64 at = 32; at + frameSize <= wal.size(); at += frameSize) {
        const uchar *frame = bytes + at;
        const quint32 stored0 = be32(frame + 16), stored1 = be32(frame + 20);
        const auto from = [&](quint32 s0, quint32 s1) {
            sum(s0, s1, frame, 8);
            sum(s0, s1, frame + 24, pageSize);
            return std::pair{s0, s1};
        };
        const auto computed = from(c0, c1);
        bool good = be32(frame + 8) == salt1 && be32(frame + 12) == salt2
            && (computed == std::pair{stored0, stored1}
                || (alternative && from(alternative->first, alternative->second) == std::pair{stored0, stored1}));
        frames.append({at, be32(frame), be32(frame + 4), good});
        alternative = good ? std::nullopt : std::optional(computed);
        c0 = stored0;
        c1 = stored1;
    }

    qsizetype lastCommit = -1;
    for (qsizetype i = frames.size() - 1; i >= 0 && lastCommit < 0; --i) {
        if (frames[i].good && frames[i].commit != 0)
            lastCommit = i;
    }
    if (headerFailed && lastCommit >= 0)
        log.damaged = true;
    // Frames after the last commit that reads belong to no commit.
    std::map<quint32, std::optional<QByteArray>> transaction;
    for (qsizetype i = 0; i <= lastCommit; ++i) {
        const Frame &frame = frames[i];
        if (!frame.good) {
            log.damaged = true;
            transaction[frame.page] = std::nullopt;
            continue;
        }
        transaction[frame.page] = wal.mid(frame.at + 24, pageSize);
        if (frame.commit == 0)
            continue;
        for (auto &[number, page] : transaction) {
            if (!page && (number == 0 || number > frame.commit)) {
                // A failed frame whose page number is not one of this commit's:
                // which page it held is not known.
                log.uncertain = true;
            } else if (page) {
                log.pages[number] = std::move(*page);
                log.missing.erase(number);
            } else {
                log.pages.erase(number);
                log.missing.insert(number);
            }
        }
        transaction.clear();
        log.pagesAfterCommit = frame.commit;
    }
    return log;
}

class File {
public:
    explicit File(const QString &path)
    {
        QFile main(path);
        if (main.open(QIODevice::ReadOnly))
            m_main = main.readAll();
        QFile wal(path + u"-wal"_s);
        QByteArray logBytes;
        if (wal.open(QIODevice::ReadOnly))
            logBytes = wal.readAll();
        findPageSize(logBytes);
        if (!m_pageSize)
            return;
        Log log = readLog(logBytes, m_pageSize);
        m_logged = std::move(log.pages);
        m_missing = std::move(log.missing);
        m_logSize = log.pagesAfterCommit;
        m_uncertain = log.uncertain;
    }

    quint32 pageSize() const { return m_pageSize; }
    quint32 usable() const { return m_pageSize - m_reserved; }
    // Some page of a commit in the log is not known to be its latest version.
    bool uncertain() const { return m_uncertain; }

    // The page's bytes (m_pageSize of them), or null when the file does not hold it.
    const uchar *page(quint32 number) const
    {
        if (number == 0 || !m_pageSize || m_missing.count(number))
            return nullptr;
        if (auto it = m_logged.find(number); it != m_logged.end())
            return reinterpret_cast<const uchar *>(it->second.constData());
        const qint64 at = qint64(number - 1) * m_pageSize;
        if (at + m_pageSize > m_main.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(m_main.constData()) + at;
    }

    // How many pages the database has: as the last commit in the log left
    // it, else as the header says when it is current, else as many as the
    // file holds; never more than the file and its log hold (a damaged
    // header may name billions).
    quint32 pageCount() const
    {
        quint32 held = m_pageSize ? quint32(m_main.size() / m_pageSize) : 0;
        if (!m_logged.empty())
            held = std::max(held, m_logged.rbegin()->first);
        if (!m_missing.empty())
            held = std::max(held, *m_missing.rbegin());
        if (m_logSize)
            return std::min(m_logSize, held);
        if (const uchar *first = page(1)) {
            const quint32 size = be32(first + 28);
            if (size && be32(first + 92) == be32(first + 24))
                return std::min(size, held);
        }
        return held;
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

    QByteArray m_main;
    std::map<quint32, QByteArray> m_logged;
    std::set<quint32> m_missing;
    quint32 m_pageSize = 0;
    quint32 m_reserved = 0;
    quint32 m_logSize = 0;
    bool m_uncertain = false;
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

// The pages of the file as the trees, the free list and the overflow chains
// account for them, and the rows of the tables asked for. SQLite's b-trees are
// balanced and no page belongs to two of them, so a page that nothing accounts
// for is either one the damage took or one a damaged page no longer reaches.
class TreeReader {
public:
    explicit TreeReader(const File &file) : m_file(file) {}

    // A tree walked down from its root.
    struct Tree {
        Table table;
        std::set<int> leafDepths;                 // depths at which leaves were read
        QList<std::pair<quint32, int>> failed;    // pages named by the tree that did not read, with their depth
    };

    // Rows are decoded only when rows is true; every page reached, overflow
    // pages included, is accounted for either way.
    Tree read(quint32 root, bool rows = true)
    {
        Tree tree;
        tree.table.whole = true;
        std::set<quint32> seen;
        walk(root, 0, tree, seen, rows);
        sortRows(tree.table);
        return tree;
    }

    // The free list, whole or not at all: a page on it may still hold rows
    // that were deleted, and nothing is taken from a file whose free list is
    // not known.
    bool readFreeList()
    {
        const uchar *first = m_file.page(1);
        if (!first)
            return false;
        quint32 trunk = be32(first + 32);
        const quint32 total = be32(first + 36);
        const quint32 count = m_file.pageCount();
        std::set<quint32> pages;
        while (trunk) {
            const uchar *page = m_file.page(trunk);
            if (!page || trunk > count || !pages.insert(trunk).second)
                return false;
            const quint32 leaves = be32(page + 4);
            if (leaves > (m_file.usable() - 8) / 4)
                return false;
            for (quint32 i = 0; i < leaves; ++i) {
                const quint32 leaf = be32(page + 8 + 4 * i);
                if (leaf < 2 || leaf > count || !pages.insert(leaf).second)
                    return false;
            }
            trunk = be32(page);
        }
        if (pages.size() != total)
            return false;
        m_accounted.insert(pages.begin(), pages.end());
        return true;
    }

    // A page that no tree, free list or overflow chain accounts for, read as
    // a leaf of its own: its rows when it is one, nothing when it is some
    // other b-tree page. False when it does not read as a b-tree page at all.
    bool readStray(quint32 number, Table &rows)
    {
        const uchar *page = m_file.page(number);
        if (!page)
            return false;
        Tree tree;
        std::set<quint32> seen{number};
        // Its children, if it has any, are strays of their own.
        const bool read = visit(number, page, 0, tree, seen, true, false);
        rows = std::move(tree.table);
        return read;
    }

    bool accounted(quint32 number) const { return m_accounted.count(number) > 0; }
    void account(quint32 number) { m_accounted.insert(number); }

    static void sortRows(Table &table)
    {
        std::sort(table.rows.begin(), table.rows.end(), [](const Row &a, const Row &b) { return a.rowid < b.rowid; });
        // Two leaves that claim one rowid: the tree is not what it was; keep the first.
        table.rows.erase(std::unique(table.rows.begin(), table.rows.end(),
                                     [](const Row &a, const Row &b) { return a.rowid == b.rowid; }),
                         table.rows.end());
    }

private:
    void walk(quint32 number, int depth, Tree &tree, std::set<quint32> &seen, bool rows)
    {
        const uchar *page = m_file.page(number);
        if (depth > maxDepth || !seen.insert(number).second) {
            tree.table.whole = false;
            return;
        }
        if (!page || number > m_file.pageCount() || !visit(number, page, depth, tree, seen, rows, true)) {
            tree.table.whole = false;
            tree.failed.append({number, depth});
        }
    }

    // False, with nothing accounted for, when the page is not a b-tree page.
    bool visit(quint32 number, const uchar *page, int depth, Tree &tree, std::set<quint32> &seen, bool rows,
               bool children)
    {
        const quint32 usable = m_file.usable();
        const quint32 header = number == 1 ? 100 : 0;
        const uchar type = page[header];
        if (type != 0x0d && type != 0x05 && type != 0x0a && type != 0x02)
            return false;
        const bool leaf = type == 0x0d || type == 0x0a;
        const bool index = type == 0x0a || type == 0x02;
        const quint32 cells = be16(page + header + 3);
        const quint32 pointers = header + (leaf ? 8 : 12);
        if (pointers + 2 * cells > usable)
            return false;
        m_accounted.insert(number);
        if (leaf)
            tree.leafDepths.insert(depth);
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = be16(page + pointers + 2 * i);
            if (at < pointers + 2 * cells || at >= usable) {
                // A cell that cannot be found: a row (or a branch) lost.
                if (leaf && !index)
                    ++tree.table.unreadable;
                else
                    tree.table.whole = false;
                continue;
            }
            const uchar *p = page + at;
            const uchar *end = page + usable;
            if (!leaf) {
                if (end - p < 4) {
                    tree.table.whole = false;
                    continue;
                }
                if (children)
                    walk(be32(p), depth + 1, tree, seen, rows);
                p += 4;
                if (!index)
                    continue;
            }
            if (index) {
                qint64 size = 0;
                if (!varint(p, end, size) || !payload(p, end, size, true, nullptr))
                    tree.table.whole = false;
                continue;
            }
            Row row;
            qint64 size = 0;
            QByteArray bytes;
            if (varint(p, end, size) && varint(p, end, row.rowid)
                && payload(p, end, size, false, rows ? &bytes : nullptr)) {
                if (!rows)
                    continue;
                if (record(bytes, row.values)) {
                    tree.table.rows.append(std::move(row));
                    continue;
                }
            }
            ++tree.table.unreadable;
        }
        if (!leaf && children)
            walk(be32(page + header + 8), depth + 1, tree, seen, rows);
        return true;
    }

    // A cell's payload of size bytes starting at p, with its overflow pages,
    // which are accounted for as far as the chain reads. False when the
    // chain is broken or its last page names another.
    bool payload(const uchar *p, const uchar *end, qint64 size, bool index, QByteArray *out)
    {
        const qint64 usable = m_file.usable();
        if (size < 0 || size > (qint64(1) << 30))
            return false;
        const qint64 maxLocal = index ? (usable - 12) * 64 / 255 - 23 : usable - 35;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
            const qint64 k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (end - p < local + (local < size ? 4 : 0))
            return false;
        if (out)
            out->append(reinterpret_cast<const char *>(p), local);
        if (local == size)
            return true;
        quint32 next = be32(p + local);
        qint64 read = local;
        std::set<quint32> seen;
        while (read < size) {
            const uchar *overflow = next <= m_file.pageCount() ? m_file.page(next) : nullptr;
            if (next != 0 && next <= m_file.pageCount())
                m_accounted.insert(next);   // the cell's own, even when it did not read
            if (!overflow || !seen.insert(next).second || int(seen.size()) > maxOverflowPages)
                return false;
            const qint64 take = std::min<qint64>(usable - 4, size - read);
            if (out)
                out->append(reinterpret_cast<const char *>(overflow + 4), take);
            read += take;
            next = be32(overflow);
        }
        return next == 0;
    }

    const File &m_file;
    std::set<quint32> m_accounted;
};

// The outbox row's shape as the store wrote it: ten columns, or eleven since
// the owner column was added (older rows keep ten).
bool outboxShaped(const Row &row)
{
    return (row.values.size() == 10 || row.values.size() == 11) && row.values[1].typeId() == QMetaType::QString;
}

bool kvShaped(const Row &row)
{
    return row.values.size() == 2 && row.values[0].typeId() == QMetaType::QString
        && row.values[1].typeId() == QMetaType::QString;
}

// A table found at a guessed root counts only when its rows have the table's
// shape; an empty table there proves nothing and gives nothing.
Table checked(Table table, bool (*shaped)(const Row &))
{
    if (table.rows.isEmpty() || !std::all_of(table.rows.cbegin(), table.rows.cend(), shaped))
        return Table{};
    return table;
}

// Rows of a stray leaf that are not yet in the table join it; its cells
// that did not read count as rows of the table that did not read.
void join(Table &table, Table stray)
{
    std::set<qint64> present;
    for (const Row &row : table.rows)
        present.insert(row.rowid);
    for (Row &row : stray.rows) {
        if (present.insert(row.rowid).second)
            table.rows.append(std::move(row));
    }
    table.unreadable += stray.unreadable;
    TreeReader::sortRows(table);
}

// The outbox's and the kv table's leaves that their trees no longer reach,
// known by the shapes of their rows, join what the walk found; then what the
// outbox may still have lost is weighed. Nothing is taken while the free
// list is not known whole: a leaf on it may hold changes sent and deleted.
void carryStrays(const File &file, TreeReader &reader, const TreeReader::Tree &outbox,
                 const std::set<quint32> &othersFailed, Contents &contents)
{
    if (!reader.readFreeList())
        return;
    const quint32 count = file.pageCount();
    bool outboxStrays = false;
    std::set<quint32> unknown;   // pages that may have held anything, rows of the outbox included
    for (quint32 number = 2; number <= count; ++number) {
        if (reader.accounted(number))
            continue;
        Table stray;
        if (!reader.readStray(number, stray))
            continue;   // not a b-tree page: an overflow page, or one the damage took (see below)
        if (stray.rows.isEmpty()) {
            if (stray.unreadable > 0)
                unknown.insert(number);
            continue;
        }
        const auto outboxRows = std::count_if(stray.rows.cbegin(), stray.rows.cend(), outboxShaped);
        if (outboxRows > 0) {
            // A row of another shape among the outbox's own did not read as one.
            stray.unreadable += int(stray.rows.size() - outboxRows);
            stray.rows.removeIf([](const Row &row) { return !outboxShaped(row); });
            join(contents.outbox, std::move(stray));
            outboxStrays = true;
        } else if (std::all_of(stray.rows.cbegin(), stray.rows.cend(), kvShaped)) {
            join(contents.kv, std::move(stray));
        }
        // else: a leaf of another table
    }
    // Overflow pages are accounted for once the cells that own them were read.
    for (quint32 number = 2; number <= count; ++number) {
        if (!reader.accounted(number))
            unknown.insert(number);
    }
    if (contents.outbox.whole)
        return;
    // A page the outbox names that did not read held rows when the outbox's
    // leaves lie at its depth, and none when they lie deeper, or when the
    // outbox's strays show that its root was above leaves.
    const int deepestLeaf = outbox.leafDepths.empty() ? -1 : *outbox.leafDepths.rbegin();
    std::map<quint32, int> named;
    for (const auto &[page, depth] : outbox.failed) {
        named.emplace(page, depth);
        if (!reader.accounted(page))
            unknown.insert(page);   // also one beyond what the file holds
    }
    int lostLeaves = 0;
    bool unknownLeft = false;
    for (const quint32 page : unknown) {
        if (othersFailed.count(page))
            continue;   // another tree's page: no rows of the outbox
        const auto it = named.find(page);
        if (it == named.end() || page < 2 || page > count) {
            // Not known to be the outbox's, or a page the file does not hold:
            // cut off by truncation, or named by a damaged pointer whose
            // own page may be among the strays.
            unknownLeft = true;
        } else if (outbox.leafDepths.count(it->second)) {
            ++lostLeaves;   // a leaf holds one row at least
        } else if (!(it->second < deepestLeaf || (it->second == 0 && outboxStrays))) {
            unknownLeft = true;
        }
    }
    contents.outbox.unreadable += lostLeaves;
    contents.outbox.whole = !unknownLeft && lostLeaves == 0;
}

} // namespace

bool logDamaged(const QString &path)
{
    QFile wal(path + u"-wal"_s);
    if (!wal.open(QIODevice::ReadOnly) || wal.size() < 32)
        return false;
    return readLog(wal.readAll(), 0).damaged;
}

Contents read(const QString &path)
{
    Contents contents;
    const File file(path);
    if (!file.pageSize())
        return contents;
    TreeReader reader(file);

    struct Root {
        QString name;
        quint32 page;
    };
    QList<Root> roots;
    std::optional<quint32> outboxRoot, kvRoot, sequenceRoot;
    const TreeReader::Tree schema = reader.read(1);
    for (const Row &row : schema.table.rows) {
        // type, name, tbl_name, rootpage, sql
        if (row.values.size() != 5 || row.values[3].typeId() != QMetaType::LongLong || row.values[3].toLongLong() <= 0)
            continue;
        const QString type = row.values[0].toString();
        if (type != u"table"_s && type != u"index"_s)
            continue;
        const QString name = row.values[1].toString();
        const auto root = quint32(row.values[3].toLongLong());
        roots.append({type == u"table"_s ? name : QString(), root});
        if (type != u"table"_s)
            continue;
        if (name == u"outbox"_s)
            outboxRoot = root;
        else if (name == u"kv"_s)
            kvRoot = root;
        else if (name == u"sqlite_sequence"_s)
            sequenceRoot = root;
    }
    const bool schemaRead = schema.table.whole && outboxRoot && kvRoot;
    if (!schemaRead) {
        contents.outbox = outboxRoot ? reader.read(*outboxRoot).table
                                     : checked(reader.read(outboxRootAtCreation).table, outboxShaped);
        contents.kv = kvRoot ? reader.read(*kvRoot).table : checked(reader.read(kvRootAtCreation).table, kvShaped);
        contents.outbox.whole = false;   // what the lost schema named is not known
        contents.kv.whole = false;
        if (!sequenceRoot)
            sequenceRoot = sequenceRootAtCreation;
    } else {
        // Every tree is walked, so that the pages no tree reaches are known.
        TreeReader::Tree outbox, kv;
        std::set<quint32> othersFailed;   // pages another tree names: never the outbox's
        for (const Root &root : roots) {
            if (root.page == *outboxRoot) {
                outbox = reader.read(root.page);
            } else if (root.page == *kvRoot) {
                kv = reader.read(root.page);
            } else {
                for (const auto &failed : reader.read(root.page, false).failed)
                    othersFailed.insert(failed.first);
            }
        }
        for (const auto &failed : kv.failed)
            othersFailed.insert(failed.first);
        contents.outbox = outbox.table;
        contents.kv = kv.table;
        if (!contents.outbox.whole || !contents.kv.whole)
            carryStrays(file, reader, outbox, othersFailed, contents);
    }
    if (file.uncertain())
        contents.outbox.whole = false;
    if (sequenceRoot) {
        for (const Row &row : reader.read(*sequenceRoot).table.rows) {
            if (row.values.size() == 2 && row.values[0].toString() == u"outbox"_s
                && row.values[1].typeId() == QMetaType::LongLong)
                contents.outboxSequence = row.values[1].toLongLong();
        }
    }
    return contents;
}

} // namespace sqlite_salvage
