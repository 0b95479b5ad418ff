#include "screens/analytics/kit/stat_wrap.h"

#include <algorithm>
#include <cmath>

#include "widgets/controls/flow_layout.h"

namespace analytics {

StatWrap::StatWrap(QList<QWidget *> tiles, double width, QWidget *parent)
    : QWidget(parent)
    , m_flow(new FlowLayout(this, spacing, spacing))
    , m_width(std::isfinite(width) ? std::max(1, int(std::lround(width))) : 1)
{
    setObjectName(QStringLiteral("statWrap"));
    m_flow->setContentsMargins(0, 0, 0, 0);
    // The tiles share the row's width, none narrower than the width given.
    m_flow->setFillRows(true);
    for (QWidget *tile : tiles) {
        if (!tile)
            continue;
        tile->setMinimumWidth(m_width);
        m_flow->addWidget(tile);
        m_tiles << tile;
    }
}

} // namespace analytics
