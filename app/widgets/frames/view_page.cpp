/*
 * Stacks a heading over one server view in a column and supplies two kinds of heading button: one
 * reloads that view, the other opens a further page over this one. Both click handlers go through
 * guarded pointers instead of raw ones.
 */
#include "widgets/frames/view_page.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/controls/buttons.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"

ViewPage::ViewPage(PanelData &data, const QString &title, const QString &subtitle, ApiView::Config view,
                   QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = layouts::columnOf(this);
    m_header = new PageHeader(title, subtitle, {}, this);
    layout->addWidget(m_header);
    m_view = new ApiView(data, std::move(view), this);
    layout->addWidget(m_view, 1);
}

QToolButton *ViewPage::makeRefreshButton() const
{
    QToolButton *button = buttons::icon(QStringLiteral("refresh"), QString::fromUtf16(refreshLabel));
    QPointer<ApiView> target(m_view);
    // The button is the connection's context because the caller owns it and it may outlive the
    // page; the guard then turns a late click into nothing.
    connect(button, &QToolButton::clicked, button, [target] {
        if (target)
            target->reload();
    });
    return button;
}

QPushButton *ViewPage::opening(QPushButton *button, const QString &objectName, const QIcon &icon,
                               std::function<QWidget *()> make)
{
    button->setObjectName(objectName);
    button->setIcon(icon);
    QPointer<QWidget> self(this);
    connect(button, &QPushButton::clicked, this, [self, make = std::move(make)] { openPage(self, make); });
    return button;
}
