#pragma once

#include <optional>

#include <QString>

#include "models/json.h"
#include "screens/inventory/document_status.h"
#include "services/pdf_report.h"
#include "widgets/controls/tone.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"

class AppServices;

class QPushButton;
class ZvTable;

namespace inventory {

namespace document_pages {

// What a document type goes by on the server: its list path (also the base of
// its post action) and the permission that creates and posts it.
struct Routes {
    QString listPath;
    QString permission;
    QString postBase;
};

// "handover", "custody_return", else the receipts.
Routes _routes(const QString &type);

// The Arabic title of a document type; none for a type the panel does not name.
std::optional<QString> typeTitle(const QString &type);
// The title, or `fallback` for an unnamed type.
QString typeTitle(const QString &type, const QString &fallback);

// The status column of a list of documents or transfers: a chip of statusLabel,
// in `posted` for a posted one and `other` for the rest (each list stresses its
// own), as wide as the widest of statusChips.
ZvColumn statusColumn(Tone posted, Tone other);

// The quantity a line shows: the first present of entered_qty, qty, base_qty.
Json lineQty(const Json &line);

// The printout of one document; `companyTitle` goes above the title.
PdfReportData _report(const Json &document, const Json &listData, const std::optional<QString> &companyTitle);

} // namespace document_pages

// The documents of one type: export, create, post and reverse; a row opens
// its details.
class DocumentsPage : public ResourceList {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد مستندات بعد";
    static constexpr char16_t exportLabel[] = u"تصدير Excel";
    static constexpr char16_t exportPath[] = u"/admin/inventory/export/documents";

    DocumentsPage(AppServices &services, QString type, QWidget *parent = nullptr);

    const QString &type() const { return m_type; }
    // The list answer shown now (its "data" when that is an object); an empty
    // object before the first answer.
    Json listData() const;

private:
    QString m_type;
};

// One document with its lines, and its printout.
// Hand-built: it shows the row it was opened with and loads nothing, while
// DetailPage always loads its record.
class DocumentDetailsPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t printLabel[] = u"طباعة";

    DocumentDetailsPage(AppServices &services, Json document, Json listData, QWidget *parent = nullptr);

    const Json &document() const { return m_document; }
    QPushButton *printButton() const { return m_print; }
    ZvTable *linesTable() const { return m_lines; }

private:
    QCoro::Task<> print();

    Json m_document;
    Json m_listData;
    AppServices &m_services;
    QPushButton *m_print;
    ZvTable *m_lines;
};

} // namespace inventory
