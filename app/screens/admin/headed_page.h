#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

class ApiView;
class AppServices;
class QIcon;
class QPushButton;

namespace admin {

// A section's page over one ApiView under a heading that is made when the page
// is first shown: its buttons follow the administrator's permissions, which are
// reached through the window the page sits in and so are not known before.
class HeadedPage : public QWidget {
    Q_OBJECT
public:
    // Null until the page sets its view.
    ApiView *view() const { return m_view; }

protected:
    struct Heading {
        QString title;
        QString subtitle{};
        QList<QWidget *> actions{};   // owned by the heading once made
    };

    // The page's view loads from the services' gateway; `services` must outlive the page.
    explicit HeadedPage(AppServices &services, QWidget *parent = nullptr);
    AppServices &services() const { return m_services; }
    // Lays `view` out under the heading; the page owns it.
    void setView(ApiView *view);
    // What the heading shows; asked once, on the first show.
    virtual Heading heading() = 0;
    // Names `button`, gives it `icon` and makes a click open the page `make`
    // builds over this one (openPage: nothing escapes). Returns the button.
    QPushButton *opening(QPushButton *button, const QString &objectName, const QIcon &icon,
                         std::function<QWidget *()> make);

    void showEvent(QShowEvent *event) override;

private:
    AppServices &m_services;
    ApiView *m_view = nullptr;
    bool m_headed = false;
};

} // namespace admin
