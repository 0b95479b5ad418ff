#pragma once

#include <optional>

#include <QDate>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/file_actions.h"

class AppServices;
class PanelData;

class ApiView;
class PageHeader;
class QComboBox;
class QPushButton;
class ZvTable;

namespace inventory {

// The inventory's audit trail, optionally limited to a period picked with the
// date picker. The dates live in the page and survive reloads.
// Hand-built: its header carries a date range that ResourceList has no slot for.
class AuditPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t fromLabel[] = u"من تاريخ";
    static constexpr char16_t toLabel[] = u"إلى تاريخ";
    static constexpr char16_t clearLabel[] = u"مسح";

    explicit AuditPage(PanelData &data, QWidget *parent = nullptr);

    // "yyyy-MM-dd"; empty for no date.
    static QString _fmt(const std::optional<QDate> &date);
    // The picker's days: 1 January 2024 to tomorrow, opening on today.
    static QDate firstDay();
    static QDate lastDay();

    void setDates(std::optional<QDate> from, std::optional<QDate> to);
    const std::optional<QDate> &fromDate() const { return m_from; }
    const std::optional<QDate> &toDate() const { return m_to; }
    ApiView *view() const { return m_view; }
    QPushButton *fromButton() const { return m_fromButton; }
    QPushButton *toButton() const { return m_toButton; }
    // Null while no date is set.
    QPushButton *clearButton() const { return m_clear; }
    // Null before the first answer.
    ZvTable *table() const { return m_table; }

private:
    QCoro::Task<> _pick(bool isFrom);
    void refreshHeader();

    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    PageHeader *m_header;
    QPushButton *m_fromButton;
    QPushButton *m_toButton;
    QPushButton *m_clear = nullptr;
    ApiView *m_view;
    ZvTable *m_table = nullptr;
};

// The stock held by each representative, with a filter by representative kept
// on the page (it sends nothing) and the export of the whole custody.
// Hand-built: its filter narrows the rows on the page without a request, and
// its columns follow the answer (the cost); ResourceList filters through the server.
class CustodyPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t allLabel[] = u"كل المناديب";
    static constexpr char16_t exportPath[] = u"/admin/inventory/export/custody";

    explicit CustodyPage(AppServices &services, QWidget *parent = nullptr);

    const QString &selectedRep() const { return m_selected; }
    ApiView *view() const { return m_view; }
    QPushButton *exportButton() const { return m_export; }
    // Null before the first answer; the selector is hidden for one representative or none.
    QComboBox *selector() const { return m_selector; }
    ZvTable *table() const { return m_table; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    void showRows();

    file_actions::FileServices m_files;
    QString m_selected;
    combo_choices::Choice m_selectedChoice{m_selected};
    Json m_data = Json::object();
    ApiView *m_view;
    QPushButton *m_export;
    QComboBox *m_selector = nullptr;
    QWidget *m_selectorBox = nullptr;
    ZvTable *m_table = nullptr;
    bool m_withCost = false;
};

} // namespace inventory
