#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "services/query_string.h"
#include "widgets/frames/sub_page.h"

class PanelData;

class ApiView;
class ScrollBody;
class ZvCard;

// A page opened on top of another that shows one record of the server: its
// SubPage frame (title, back) is there from the start, while the record loads
// and when the load fails (the view's error state with its retry); the body is
// a scrolling column of the parts built from the answer, and the actions are
// put into the frame once the answer is there.
//
// Every later answer that differs from the one shown builds the parts and the
// actions again; the scroll position stays. An equal answer changes nothing.
//
// A page that keeps what the user typed in its parts gives `update`: the parts
// are then built once, from the first answer, and every answer, the first one
// right after its parts, is handed to update, which brings the parts up to date
// in place; the subtitle and the actions follow each answer that differs from
// the one shown.
class DetailPage : public SubPage {
    Q_OBJECT
public:
    using Parts = std::function<QList<QWidget *>(const Json &data, DetailPage &page)>;
    using Actions = std::function<QList<QWidget *>(const Json &data, DetailPage &page)>;
    using Update = std::function<void(const Json &data, DetailPage &page)>;

    struct Config {
        QString title;
        QString subtitle;
        QString path;
        Query query;
        Parts parts;       // the body's cards and rows, top to bottom
        Actions actions;   // optional: the frame's buttons for this answer
        // Optional: the subtitle read from the answer, replacing the fixed one.
        std::function<QString(const Json &data)> subtitleOf;
        // Optional: brings the parts up to date with an answer (see above).
        Update update{};
    };

    // The view loads from `data` from now on; `data` must outlive the page.
    DetailPage(PanelData &data, Config config, QWidget *parent = nullptr);

    // The gateway the page loads from, for the pages it opens.
    PanelData &gateway() const { return m_gateway; }

    ApiView *view() const { return m_view; }
    // Null until the first answer.
    ScrollBody *scrollBody() const { return m_scroll; }
    // Loads again; completes when the load has ended. Never throws.
    QCoro::Task<> reload();

    // A card with an optional heading above its rows.
    static ZvCard *card(const QString &heading, QList<QWidget *> rows);
    // A card of label and value rows (InfoRow), "—" for an empty value.
    static ZvCard *infoCard(const QString &heading, const QList<std::pair<QString, QString>> &rows);

private:
    void fill(const Json &data);

    PanelData &m_gateway;
    Config m_config;
    ApiView *m_view;
    ScrollBody *m_scroll = nullptr;
    std::optional<Json> m_shown;
};
