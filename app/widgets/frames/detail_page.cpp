/*
 * Turns one server record, loaded through an ApiView, into a scrolling column of parts, a subtitle
 * and frame actions. The view's build and update callbacks both end in fill. There m_shown tells
 * the first answer from later ones, and changed data from equal data.
 */
#include "widgets/frames/detail_page.h"

#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"

// The base takes title and subtitle before config is moved from, and m_config is declared ahead of
// m_view, which reads it.
DetailPage::DetailPage(PanelData &data, Config config, QWidget *parent)
    : SubPage({.title = config.title, .subtitle = config.subtitle}, parent)
    , m_gateway(data)
    , m_config(std::move(config))
    , m_view(new ApiView(data, {
          .path = m_config.path,
          .query = m_config.query,
          .build =
              [this](const Json &data, ApiView &) -> QWidget * {
                  m_scroll = new ScrollBody;
                  fill(data);
                  return m_scroll;
              },
          .update = [this](QWidget *, const Json &data) { fill(data); },
      }))
{
    setBody(m_view);
}

QCoro::Task<> DetailPage::reload()
{
    return m_view->reload();
}

void DetailPage::fill(const Json &data)
{
    if (m_config.update) {
        // m_shown is set further down, so it is still empty for the first answer.
        if (!m_shown && m_config.parts) {
            for (QWidget *part : m_config.parts(data, *this))
                m_scroll->add(part);
        }
        m_config.update(data, *this);
    }
    // ApiView skips equal answers only when it has no update callback; this page gives it one, so
    // the comparison is made here.
    if (m_shown && *m_shown == data)
        return;
    m_shown = data;
    if (!m_config.update) {
        m_scroll->clear();
        if (m_config.parts) {
            for (QWidget *part : m_config.parts(data, *this))
                m_scroll->add(part);
        }
    }
    if (m_config.subtitleOf)
        setSubtitle(m_config.subtitleOf(data));
    if (m_config.actions)
        setActions(m_config.actions(data, *this));
}

ZvCard *DetailPage::card(const QString &heading, QList<QWidget *> rows)
{
    return layouts::card(heading, rows);
}

ZvCard *DetailPage::infoCard(const QString &heading, const QList<std::pair<QString, QString>> &rows)
{
    return layouts::infoCard(heading, rows);
}
