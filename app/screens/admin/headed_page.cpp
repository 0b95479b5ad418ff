/*
 * Keeps a borderless column whose one view arrives through setView and takes the spare height; the
 * first show event asks the subclass for its heading and inserts it at index 0, above whatever the
 * column already holds.
 */
#include "screens/admin/headed_page.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"

namespace admin {

HeadedPage::HeadedPage(AppServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void HeadedPage::setView(ApiView *view)
{
    m_view = view;
    static_cast<QVBoxLayout *>(layout())->addWidget(view, 1);
}

QPushButton *HeadedPage::opening(QPushButton *button, const QString &objectName, const QIcon &icon,
                                 std::function<QWidget *()> make)
{
    button->setObjectName(objectName);
    button->setIcon(icon);
    QPointer<QWidget> self(this);
    connect(button, &QPushButton::clicked, this, [self, make = std::move(make)] { openPage(self, make); });
    return button;
}

void HeadedPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_headed)
        return;
    // Set before heading() runs, so a show event that arrives while the heading is being built, or
    // later, cannot insert a second header.
    m_headed = true;
    Heading made = heading();
    static_cast<QVBoxLayout *>(layout())->insertWidget(
        0, new PageHeader(made.title, made.subtitle, std::move(made.actions), this));
}

} // namespace admin
