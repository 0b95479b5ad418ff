#pragma once

#include <functional>

#include <QWidget>

class ElidedLabel;
class QToolButton;

// Previous and next page buttons around "صفحة N من M". It never changes the page
// itself: a button asks for the neighbouring page through onPage, and the owner
// answers with setPage once that page is shown. With one page or fewer the pager
// hides itself and takes no space.
class Pager : public QWidget {
    Q_OBJECT
public:
    using PageAction = std::function<void(int page)>;

    explicit Pager(int page = 1, int pages = 1, PageAction onPage = {}, QWidget *parent = nullptr);

    int page() const { return m_page; }
    int pages() const { return m_pages; }
    void setPage(int page, int pages);
    void setOnPage(PageAction onPage);

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QString text() const;

signals:
    void pageRequested(int page);

private:
    void request(int page);

    int m_page = 1;
    int m_pages = 1;
    PageAction m_onPage;
    QToolButton *m_previous;
    QToolButton *m_next;
    ElidedLabel *m_label;
};
