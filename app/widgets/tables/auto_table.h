#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "models/json.h"
#include "models/paged.h"

class ZvTable;

// A read-only table over rows whose shape the screen does not describe: up to
// eight columns chosen from the rows' own keys, Arabic headings, keys that must
// never show (passwords, tokens, bookkeeping) left out, cells formatted by type.
class AutoTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxColumns = 8;
    static constexpr int sampledRows = 5;

    explicit AutoTable(const Paged &paged, QWidget *parent = nullptr);

    void setPaged(const Paged &paged);
    ZvTable *table() const { return m_table; }

    // The keys shown, in column order: scalar keys of the first rows, "id" first.
    static QStringList chooseKeys(const QList<Json> &rows);
    static bool isHidden(const QString &key);
    // The Arabic heading, or the key with "_" as spaces.
    static QString heading(const QString &key);
    // One cell's text: "—", "نعم"/"لا", money for numbers, date-times shortened.
    static QString scalar(const Json &value);

private:
    ZvTable *m_table;
    // What the columns were made from: an answer of the same shape keeps them.
    QStringList m_keys;
    QList<bool> m_numeric;
};
