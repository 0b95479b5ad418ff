#pragma once

#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "models/ordered_set.h"
#include "services/query_string.h"

class PanelData;

class ApiView;
class PageHeader;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class ZvSwitch;

namespace admin {

// What the icons page holds between answers: the company asked for, the tiles
// switched on, and whether a save runs. Plain data, so its rules are tested
// without a window.
struct IconsState {
    // The tiles switched on: the seeded keys in the answer's order, then keys
    // switched on later in the order they were; none before the first seed.
    std::optional<OrderedSet<QString>> shown;
    // The company chosen in the drop-down (its id as text); empty lets the
    // server pick.
    QString company;
    bool saving = false;
    // The next answer seeds the switches: true from the start and after a choice.
    bool awaitingSeed = true;
    // The answer on screen.
    Json answer = Json::object();

    // An answer for the current company: shown, and seeding when one is awaited.
    // True when it seeded.
    bool receive(const Json &data);
    // Another company: its answer will seed; until then the old one stays.
    void choose(const QString &companyId);
    // Back to the company on screen (its load failed).
    void revertChoice();
    void toggle(const QString &key, bool on);

    // The tiles of the answer, key and label, in its order; none when "icons"
    // is not an object.
    QList<std::pair<QString, QString>> icons() const;
    bool hasIcons() const;
    // The drop-down's entries (id text, title), of the companies whose id is
    // a record id; empty: no drop-down.
    QList<std::pair<QString, QString>> companies() const;
    // The entry the drop-down shows: the choice, else the answer's company.
    QString selectedCompany() const;
    // The answer's company id as text; empty when it is no record id.
    QString shownCompany() const;
    Query query() const;
    // Saving is offered only for the switches of the company on screen.
    bool canSave() const;
    // {"company": the answer's company id as received, "shown": [keys]}.
    Json saveBody() const;
};

// "أيقونات التطبيق": which tiles the representatives' application shows on its
// home screen, per company. Hand-built: its heading carries a company
// drop-down filled from the answer, and its switches are seeded once per
// company and then kept, which neither ResourceList nor ServerForm holds.
class AppIconsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t saveLabel[] = u"حفظ الأيقونات الظاهرة";
    static constexpr char16_t loadFailedPrefix[] = u"تعذّر تحميل أيقونات الشركة المختارة: ";
    explicit AppIconsPage(PanelData &data, QWidget *parent = nullptr);

    const IconsState &state() const { return m_state; }
    ApiView *view() const { return m_view; }
    PageHeader *header() const { return m_header; }
    // Null while the answer offers no company choice.
    QComboBox *companyBox() const { return m_companies; }
    // Null until an answer with tiles is there.
    QPushButton *saveButton() const { return m_save; }
    ZvSwitch *tileSwitch(const QString &key) const;

private:
    QWidget *build(const Json &data);
    void show(const Json &data);
    void fillHeader();
    void fillTiles();
    void refreshSave();
    void choose(int index);
    void settled();
    void save();

    PanelData &m_gateway;
    IconsState m_state;
    PageHeader *m_header;
    ApiView *m_view;
    QPointer<QComboBox> m_companies;
    QPointer<QWidget> m_tiles;
    QPointer<QVBoxLayout> m_tileRows;
    QPointer<QPushButton> m_save;
};

} // namespace admin
