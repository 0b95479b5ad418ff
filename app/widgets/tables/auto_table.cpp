/*
 * Turns a page of JSON rows into a table without being told its columns. setPaged picks the keys
 * from the first rows, judges from the first row which of them are numeric, and rebuilds the
 * columns only when either list differs from the last one; the rows are handed over afterwards.
 * The column functions hold just a key name and read whatever row they are given, so they keep
 * working for later pages. m_keys and m_numeric must therefore describe the columns the table
 * holds at that moment.
 */
#include "widgets/tables/auto_table.h"

#include <QHash>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "widgets/controls/elided_label.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

namespace {

// Null counts as a scalar, so a key that is null in the sampled rows still gets a column.
bool isScalar(const Json &value)
{
    return !value.is_array() && !value.is_object();
}

// Built once, on first use. Different keys may share a heading, as "id" and "number" do.
const QHash<QString, QString> &headings()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("id"), QStringLiteral("الرقم")},
        {QStringLiteral("name"), QStringLiteral("الاسم")},
        {QStringLiteral("title"), QStringLiteral("العنوان")},
        {QStringLiteral("phone"), QStringLiteral("الهاتف")},
        {QStringLiteral("email"), QStringLiteral("البريد")},
        {QStringLiteral("code"), QStringLiteral("الرمز")},
        {QStringLiteral("status"), QStringLiteral("الحالة")},
        {QStringLiteral("type"), QStringLiteral("النوع")},
        {QStringLiteral("description"), QStringLiteral("الوصف")},
        {QStringLiteral("note"), QStringLiteral("ملاحظة")},
        {QStringLiteral("notes"), QStringLiteral("ملاحظات")},
        {QStringLiteral("amount"), QStringLiteral("المبلغ")},
        {QStringLiteral("total"), QStringLiteral("الإجمالي")},
        {QStringLiteral("balance"), QStringLiteral("الرصيد")},
        {QStringLiteral("quantity"), QStringLiteral("الكمية")},
        {QStringLiteral("price"), QStringLiteral("السعر")},
        {QStringLiteral("date"), QStringLiteral("التاريخ")},
        {QStringLiteral("is_active"), QStringLiteral("مفعّل")},
        {QStringLiteral("created_at"), QStringLiteral("تاريخ الإنشاء")},
        {QStringLiteral("updated_at"), QStringLiteral("آخر تعديل")},
        {QStringLiteral("start_date"), QStringLiteral("البداية")},
        {QStringLiteral("end_date"), QStringLiteral("النهاية")},
        {QStringLiteral("user"), QStringLiteral("المستخدم")},
        {QStringLiteral("action"), QStringLiteral("الإجراء")},
        {QStringLiteral("reference"), QStringLiteral("المرجع")},
        {QStringLiteral("debit"), QStringLiteral("مدين")},
        {QStringLiteral("credit"), QStringLiteral("دائن")},
        {QStringLiteral("number"), QStringLiteral("الرقم")},
        {QStringLiteral("warehouse"), QStringLiteral("المخزن")},
        {QStringLiteral("product"), QStringLiteral("المنتج")},
        {QStringLiteral("supplier"), QStringLiteral("المورد")},
        {QStringLiteral("company"), QStringLiteral("الشركة")},
    };
    return table;
}

} // namespace

AutoTable::AutoTable(const Paged &paged, QWidget *parent)
    : QWidget(parent)
    , m_table(new ZvTable({}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    setPaged(paged);
}

bool AutoTable::isHidden(const QString &key)
{
    // Names are compared whole and with their case, so a further key to keep out has to be listed
    // exactly as it is spelled in the rows.
    static const QStringList hidden{QStringLiteral("password"), QStringLiteral("remember_token"),
                                    QStringLiteral("updated_at"), QStringLiteral("deleted_at"),
                                    QStringLiteral("fcm_token"),  QStringLiteral("token"),
                                    QStringLiteral("guard_name"), QStringLiteral("pivot")};
    return hidden.contains(key);
}

QString AutoTable::heading(const QString &key)
{
    const auto found = headings().constFind(key);
    if (found != headings().cend())
        return *found;
    // replace() edits in place, hence the copy: a key "unit_price", which has no entry, becomes
    // "unit price".
    return QString(key).replace(u'_', u' ');
}

QStringList AutoTable::chooseKeys(const QList<Json> &rows)
{
    QStringList collected;
    // Only the first five rows are looked at, and a row that is no object still counts as one of
    // them. A key that first appears in the sixth row gets no column.
    for (qsizetype i = 0; i < rows.size() && i < sampledRows; ++i) {
        if (!rows[i].is_object())
            continue;
        for (const auto &item : rows[i].items()) {
            const QString key = QString::fromStdString(item.key());
            // One sampled row with a scalar under the key is enough, even if another row holds an
            // object there. Keys keep the order in which they were first met.
            if (isScalar(item.value()) && !isHidden(key) && !collected.contains(key))
                collected << key;
        }
    }
    // "id" first when there is one, then at most seven others: without an "id"
    // the table has seven columns, not eight.
    QStringList keys;
    if (collected.contains(u"id"))
        keys << QStringLiteral("id");
    qsizetype others = 0;
    for (const QString &key : std::as_const(collected)) {
        if (others >= maxColumns - 1)
            break;
        if (key != u"id") {
            keys << key;
            ++others;
        }
    }
    return keys;
}

QString AutoTable::scalar(const Json &value)
{
    if (value.is_null())
        return QStringLiteral("—");
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("نعم") : QStringLiteral("لا");
    if (value.is_number())
        return text_format::money(value);
    const QString text = JsonRead::shownText(value);
    // A text shaped YYYY-MM-DDTHH:MM:SS has 19 characters with the T at index 10. Its first 16 are
    // kept and the T becomes a space, giving YYYY-MM-DD HH:MM with no time zone conversion. The
    // length is tested first because at(10) needs a text that long; a date alone has 10 characters
    // and passes unchanged.
    if (text.size() >= 19 && text.at(10) == u'T')
        return text.left(16).replace(10, 1, u' ');
    return text;
}

void AutoTable::setPaged(const Paged &paged)
{
    // An empty page forgets the remembered shape along with the columns. If m_keys stayed, the
    // next page of the same shape would compare equal and its rows would go into a table with no
    // columns.
    if (paged.rows.isEmpty()) {
        m_keys.clear();
        m_numeric.clear();
        m_table->setColumns({});
        m_table->setRows({});
        return;
    }
    const QStringList keys = chooseKeys(paged.rows);
    const Json &first = paged.rows.first();
    QList<bool> numeric;
    // The first row alone decides: an amount that is null there leaves the column non-numeric for
    // this page, though later numbers are still formatted as numbers. "id" is never marked
    // numeric.
    for (const QString &key : keys)
        numeric << (key != u"id" && JsonRead::member(first, key.toStdString()).is_number());
    // Columns hold functions, which do not compare: an answer of the same shape
    // keeps the table's columns, so that equal rows leave the table as it is.
    if (keys != m_keys || numeric != m_numeric) {
        QList<ZvColumn> columns;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString &key = keys.at(i);
            // The key is copied into the function, since the local list is gone by the time the
            // cells are made. The number test runs per row, so a column of mixed values formats
            // each by its own type.
            auto text = [name = key.toStdString()](const Json &row) {
                const Json &value = JsonRead::member(row, name);
                // Isolated, a negative amount keeps its sign on the left inside Arabic lines.
                return value.is_number() ? text_format::ltr(scalar(value)) : scalar(value);
            };
            // One function serves both the cell and the text, so the two agree. The "id" column
            // takes half the share of width the others get.
            columns.append({
                .label = heading(key),
                .cell = [text](const Json &row) -> QWidget * { return widgets::cellText(text(row)); },
                .flex = key == u"id" ? 1 : 2,
                .numeric = numeric.at(i),
                .text = text,
            });
        }
        m_keys = keys;
        m_numeric = numeric;
        m_table->setColumns(std::move(columns));
    }
    // Rows are passed on every time, including when the columns were kept.
    m_table->setRows(paged.rows);
}
