#include "widgets/tables/pager.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"

namespace {

QToolButton *pageButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, ZV::body));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(button, "variant", QStringLiteral("icon"));
    return button;
}

} // namespace

Pager::Pager(int page, int pages, PageAction onPage, QWidget *parent)
    : QWidget(parent),
      m_onPage(std::move(onPage)),
      // Icons as they are drawn, not mirrored: in a right-to-left row the
      // previous page lies to the right.
      m_previous(pageButton(QStringLiteral("chevron_right"), QStringLiteral("السابق"), this)),
      m_next(pageButton(QStringLiteral("chevron_left"), QStringLiteral("التالي"), this)),
      m_label(new ElidedLabel(QString(), ZV::bodyMd(), 1, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(m_previous);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_next);
    row->addStretch();
    connect(m_previous, &QToolButton::clicked, this, [this] { request(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { request(m_page + 1); });
    setPage(page, pages);
}

void Pager::setPage(int page, int pages)
{
    m_page = page;
    m_pages = pages;
    m_label->setText(text());
    m_previous->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < m_pages);
    setVisible(m_pages > 1);
}

void Pager::setOnPage(PageAction onPage)
{
    m_onPage = std::move(onPage);
}

QString Pager::text() const
{
    return QStringLiteral("صفحة ") + QString::number(m_page) + QStringLiteral(" من ") + QString::number(m_pages);
}

void Pager::request(int page)
{
    // A page past the last one (the rows went while it was open) leads back to
    // the last page, not to another page that does not exist.
    if (m_page > m_pages && page < m_page)
        page = m_pages;
    if (page < 1 || page > m_pages)
        return;
    emit pageRequested(page);
    if (m_onPage) {
        const auto onPage = m_onPage;
        onPage(page);
    }
}
