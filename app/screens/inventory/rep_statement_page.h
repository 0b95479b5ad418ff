#pragma once

#include <optional>

#include <QDate>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "services/pdf_report.h"
#include "services/query_string.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/zv_table.h"

class ApiView;
class AppServices;
class QPushButton;


namespace inventory {

namespace rep_statement {

// "from" and "to" when set, in this order; with `exporting`, "export" = "1" first.
Query query(const QString &from, const QString &to, bool exporting);
// The picker's days: 1 January 2020 to tomorrow.
QDate firstDay();
QDate lastDay();
// The statement as printed, from the answer on screen and the range.
PdfReportData report(const Json &data, const QString &name, const QString &from, const QString &to,
                     const std::optional<QString> &company);

} // namespace rep_statement

// "كشف " + the name: what the representative received, returned, holds and
// sold over an optional range of days, its spreadsheet and its printout. The
// frame, its title and its date buttons are there at once; "Excel" and
// "طباعة" once a statement is on screen.
// Hand-built: its frame carries a date range before the first answer and its
// table is updated in place; DetailPage builds its actions from an answer.
class RepStatementPage : public SubPage {
    Q_OBJECT
public:
    // Loads through `services` from now on; they must outlive the page.
    RepStatementPage(AppServices &services, qint64 representativeId, QString representativeName,
                     QWidget *parent = nullptr);

    qint64 representativeId() const { return m_id; }
    const QString &representativeName() const { return m_name; }
    const QString &fromDate() const { return m_from; }
    const QString &toDate() const { return m_to; }
    ApiView *view() const { return m_view; }
    QPushButton *fromButton() const { return m_fromButton; }
    QPushButton *toButton() const { return m_toButton; }
    QPushButton *excelButton() const { return m_excel; }
    QPushButton *printButton() const { return m_print; }
    // Null before the first answer.
    ZvTable *table() const { return m_table; }

    // Asks for one end of the range and loads the statement for it; never throws.
    QCoro::Task<> _pick(bool isFrom);
    // Prints the statement on screen; never throws.
    QCoro::Task<> print();
    // Saves the server's spreadsheet of the same range; never throws.
    QCoro::Task<> exportSheet();

private:
    void showRange();
    void loadedChanged();

    AppServices &m_services;
    qint64 m_id;
    QString m_name;
    QString m_path;
    QString m_from;
    QString m_to;
    ApiView *m_view;
    QPushButton *m_fromButton;
    QPushButton *m_toButton;
    QPushButton *m_excel;
    QPushButton *m_print;
    QPointer<ZvTable> m_table;
};

} // namespace inventory
