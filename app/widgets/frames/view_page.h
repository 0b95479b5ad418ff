#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

#include "widgets/frames/api_view.h"

class PageHeader;
class QIcon;
class QPushButton;
class QToolButton;

// A page opened from its sidebar entry: its heading over one server view,
// flush with the page's edges. The heading is there from the start, over the
// view's progress ring, error state and saved-copy strip; the page puts its
// own buttons into it (header()->setActions) whenever they change.
class ViewPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t refreshLabel[] = u"تحديث";

    // The view loads from `data` from now on; `data` must outlive the page.
    ViewPage(PanelData &data, const QString &title, const QString &subtitle, ApiView::Config view,
             QWidget *parent = nullptr);

    ApiView *view() const { return m_view; }
    PageHeader *header() const { return m_header; }

    // A new heading button that loads the view again; the caller owns it.
    QToolButton *makeRefreshButton() const;

protected:
    // Names `button`, gives it `icon` and makes a click open the page `make`
    // builds over this one (openPage: nothing escapes). Returns the button.
    QPushButton *opening(QPushButton *button, const QString &objectName, const QIcon &icon,
                         std::function<QWidget *()> make);

private:
    PageHeader *m_header;
    ApiView *m_view;
};
